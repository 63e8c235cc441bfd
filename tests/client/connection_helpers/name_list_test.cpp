// Name lists built from a server's list answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/connection/helpers/connection_helpers_names.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/support/list_items.h"

namespace {

using qv::testing::Texts;

// Values are compared whole and with case, so excluding TEMPLATES drops item 2 but keeps Templates
// and TEMPLATES2. Repeated values stay, which is why Sample is expected twice.
TEST(NameList, ValuesInOrderWithoutTheExcludedNames) {
  struct Case {
    const char* name;
    const char16_t* answer;
    // A comma separates several names: A,C applied to the values A, B and C leaves only B.
    std::u16string excluded;
    std::vector<std::u16string> items;
  };
  const Case cases[] = {
      {"templates left out, exactly", u"{1: DEFAULT, 2: TEMPLATES, 3: Templates, 4: TEMPLATES2}", u"TEMPLATES",
       {u"DEFAULT", u"Templates", u"TEMPLATES2"}},
      {"nothing excluded", u"{a: Sample, b: \"Release 2.1\", c: Sample}", u"", {u"Sample", u"Release 2.1", u"Sample"}},
      {"several excluded", u"{1: A, 2: B, 3: C}", u"A,C", {u"B"}},
      {"item names mean nothing", u"{TEMPLATES: X}", u"TEMPLATES", {u"X"}},
      {"only the first record", u"{1: A}{1: B}", u"", {u"A"}},
      {"empty answer", u"", u"TEMPLATES", {}},
  };
  for (const Case& c : cases) {
    CComPtr<IList> list;
    ASSERT_EQ(qv::core::BuildNameList(CBstr(c.answer), c.excluded, &list), S_OK) << c.name;
    // Even an empty answer must yield a list object, so a caller gets a list with no items rather
    // than a null pointer.
    ASSERT_TRUE(list) << c.name;
    EXPECT_EQ(Texts(list.get()), c.items) << c.name;
  }
}

// The answer here is a good one, so the error can only come from the missing place for the list.
TEST(NameList, NullOutParameter) { EXPECT_EQ(qv::core::BuildNameList(CBstr(u"{1: A}"), u"", nullptr), E_POINTER); }

}  // namespace
