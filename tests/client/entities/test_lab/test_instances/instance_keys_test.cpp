// The texts a test-instance factory looks keys up by: the array forms in a
// factory of a test set and in one without, the text forms, and the keys
// it refuses.
#include "client/entities/test_lab/test_instances/instance_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/automation/safearray.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

// Copies the text into a fresh variant. The caller owns what the variant then holds and has to
// clear it, as the loop over the cases does.
VARIANT TextOf(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  CBstr(text).CopyToVariant(&value);
  return value;
}

TEST(InstanceKeys, EveryFormReadsTestSetTestAndNumber) {
  struct Case {
    const char* name;
    VARIANT key;
    // The value -1 stands for a factory without a test set, which gives a lookup text with no test
    // set in front.
    LONG testSet;
    const char16_t* lookup;
  };
  // The array {12, 3} in test set 7 becomes "7~12~3". The array {12, 3, 7} gives the same text,
  // because its last element moves to the front and no second prefix is added.
  std::vector<Case> cases{
      {"pair in a test set", NumbersArg({12, 3}), 7, u"7~12~3"},
      {"triple names its own test set last", NumbersArg({12, 3, 7}), 7, u"7~12~3"},
      {"pair without a test set", NumbersArg({12, 3}), -1, u"12~3"},
      {"one element is prefixed once only", NumbersArg({4}), 7, u"7~4"},
      {"text in a test set", TextOf(u"12~3"), 7, u"7~12~3"},
      {"text without a test set", TextOf(u"12~3"), -1, u"12~3"},
      {"full text stays", TextOf(u"7~12~3"), 7, u"7~12~3"},
  };
  // The cases are taken by reference so that clearing a key resets the variant held in the vector
  // and not a copy of it.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBstr lookup;
    bool formed = false;
    EXPECT_EQ(qv::test_lab::LookupTextOfKey(c.key, c.testSet, lookup, formed), S_OK);
    EXPECT_TRUE(formed);
    EXPECT_EQ(lookup, CBstr(c.lookup));
    VariantClear(&c.key);
  }
}

TEST(InstanceKeys, OtherCountsAndNegativeIdsAreRefused) {
  // The first array has one element too many, the second a negative test id. Both have to fail and
  // leave the lookup text empty.
  for (const std::vector<LONG>& numbers : {std::vector<LONG>{1, 2, 3, 4}, std::vector<LONG>{-12, 3}}) {
    VARIANT key = NumbersArg(numbers);
    CBstr lookup;
    bool formed = false;
    EXPECT_TRUE(FAILED(qv::test_lab::LookupTextOfKey(key, 7, lookup, formed)));
    EXPECT_TRUE(lookup.IsEmpty());
    VariantClear(&key);
  }
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 40;
  CBstr lookup;
  // The flag starts as true to show that the call itself writes false. A plain number is no error:
  // S_OK with the flag false means that no lookup text applies to this key.
  bool formed = true;
  EXPECT_EQ(qv::test_lab::LookupTextOfKey(number, 7, lookup, formed), S_OK);
  EXPECT_FALSE(formed);
}

TEST(InstanceKeys, CompositeTextsSplitIntoTheirParts) {
  const qv::test_lab::CompositeKey two = qv::test_lab::ReadCompositeKey(CBstr(u"12~3"));
  EXPECT_EQ(two.parts, 2);
  EXPECT_EQ(two.first, 12);
  EXPECT_EQ(two.second, 3);
  // A part the text does not have reads as -1.
  EXPECT_EQ(two.third, -1);
  const qv::test_lab::CompositeKey three = qv::test_lab::ReadCompositeKey(CBstr(u"5~12~40"));
  EXPECT_EQ(three.parts, 3);
  EXPECT_EQ(three.third, 40);
  EXPECT_FALSE(qv::test_lab::IsCompositeKeyText(CBstr(u"40")));
  EXPECT_TRUE(qv::test_lab::IsCompositeKeyText(CBstr(u"12~3")));
}

}  // namespace
}  // namespace qv::testing
