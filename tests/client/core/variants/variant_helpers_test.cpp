/*
 * Checks how VARIANTs, arrays of them and delimited texts are turned into plain numbers and texts,
 * and how results are handed out through pointers. An unsuitable VARIANT or a missing output gives
 * an error code, while a text that is no number falls back to 0 or -1, depending on the helper.
 * VariantArray owns the arrays used here; the VARIANTs that point at such an array only borrow it
 * and are not cleared.
 */
#include "client/core/values/variant_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/automation/bstr.h"
#include "tests/client/core/variants/scalar_variants.h"

namespace {

using qv::testing::Long;
using qv::testing::Short;

// An array of VARIANTs that frees itself.
class VariantArray {
 public:
  // SafeArrayPutElement stores a copy, for a text with a string of its own, so the caller keeps
  // what it passed in and still has to free it.
  explicit VariantArray(const std::vector<VARIANT>& values)
      : array_(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()))) {
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
      VARIANT value = values[static_cast<std::size_t>(i)];
      SafeArrayPutElement(array_, &i, &value);
    }
  }
  // Destroying the array also clears the VARIANTs in it, which frees the copied strings.
  ~VariantArray() { SafeArrayDestroy(array_); }
  SAFEARRAY* get() const { return array_; }

 private:
  SAFEARRAY* array_;
};

TEST(VariantHelpers, CommaList) {
  // The text already in the list shows that the numbers are appended and do not replace it.
  CBstr list(u"x:");
  {
    VariantArray numbers({Long(1), Short(2), Long(-3)});
    EXPECT_EQ(SafeArrayToCommaList(numbers.get(), list), S_OK);
    EXPECT_EQ(list.Str(), u"x:1,2,-3");
  }
  static const OLECHAR kSeven[] = u"7";
  BSTR seven = SysAllocString(kSeven);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = seven;
  VariantArray mixed({Long(1), text});
  // The array holds its own copy by now, so the original string can go before the array is read.
  SysFreeString(seven);
  CBstr mixedList;
  // An element that is no integer makes the call answer an error, but the list is still written to
  // its end.
  EXPECT_EQ(SafeArrayToCommaList(mixed.get(), mixedList), E_INVALIDARG);
  EXPECT_EQ(mixedList.Str(), u"1,7");  // still a number, never pointer bits
  CBstr none;
  EXPECT_TRUE(FAILED(SafeArrayToCommaList(nullptr, none)));
}

TEST(VariantHelpers, ArrayInsideVariants) {
  VariantArray array({Long(1)});
  SAFEARRAY* parray = array.get();
  VARIANT byValue;
  VariantInit(&byValue);
  byValue.vt = VT_ARRAY | VT_VARIANT;
  byValue.parray = parray;
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
  // The by-reference form holds the address of the pointer, so the local parray has to outlive it.
  byRef.pparray = &parray;
  VARIANT outer;
  VariantInit(&outer);
  outer.vt = VT_VARIANT | VT_BYREF;
  // Two steps lead to the array here: outer points at byRef, and byRef points at parray.
  outer.pvarVal = &byRef;
  VARIANT empty;
  VariantInit(&empty);
  VARIANT number = Long(3);
  struct Case {
    const VARIANT* value;
    HRESULT hr;
  };
  const Case cases[] = {{&byValue, S_OK}, {&byRef, S_OK}, {&outer, S_OK}, {&empty, E_INVALIDARG}, {&number, E_INVALIDARG}};
  for (const Case& c : cases) {
    SAFEARRAY* found = nullptr;
    EXPECT_EQ(GetVariantSafeArray(*c.value, &found), c.hr);
    // The very same array is expected, not a copy, so the caller gets nothing to destroy. After a
    // refusal the output is still null.
    EXPECT_EQ(found, c.hr == S_OK ? parray : nullptr);
  }
}

TEST(VariantHelpers, TildeTriple) {
  struct Case {
    const char16_t* text;
    LONG a, b, c;
  };
  // A part that is there but holds no number gives 0, and a second or third part that is absent
  // gives -1. So "x~" gives 0 for x, 0 for the empty part after the tilde and -1 for the third. A
  // number too large for a LONG stops at the largest one, 0x7FFFFFFF.
  const Case cases[] = {
      {u"5", 5, -1, -1}, {u"5~7", 5, 7, -1}, {u"5~7~9", 5, 7, 9}, {u"", 0, -1, -1}, {u"x~", 0, 0, -1},
      {u"99999999999", 0x7FFFFFFF, -1, -1},
  };
  for (const Case& c : cases) {
    LONG a = 0, b = 0, cc = 0;
    ParseTildeTriple(CBstr(c.text), a, b, cc);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, c.c);
  }
}

TEST(VariantHelpers, OutParametersAndErrors) {
  EXPECT_EQ(ReturnBstr(CBstr(u"t"), nullptr), E_POINTER);
  EXPECT_EQ(ReturnLong(1, nullptr), E_POINTER);
  EXPECT_EQ(ReturnShort(1, nullptr), E_POINTER);
  BSTR text = nullptr;
  ASSERT_EQ(ReturnBstr(CBstr(u"t"), &text), S_OK);
  EXPECT_EQ(CBstr(text, false).Str(), u"t");
  SHORT s = 0;
  EXPECT_EQ(ReturnShort(-2, &s), S_OK);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(MakeReadOnlyPropertyError(), static_cast<HRESULT>(0x80040518));
  IDispatch* object = nullptr;
  VARIANT null;
  VariantInit(&null);
  // An object VARIANT with a null pointer has the right type but no object, and is refused just
  // like a number.
  null.vt = VT_DISPATCH;
  null.pdispVal = nullptr;
  EXPECT_EQ(VariantToDispatch(null, &object), E_INVALIDARG);
  EXPECT_EQ(VariantToDispatch(Long(1), &object), E_INVALIDARG);
}

TEST(VariantHelpers, ExecutionStatusItem) {
  struct Case {
    const char16_t* first;
    const char16_t* fourth;
    const char16_t* fifth;
    bool stored;
    LONG firstNumber;
    LONG fifthNumber;
  };
  // Whether the item is stored depends on the first and fourth text being there, not on their
  // being numbers: "abc" is stored, with -1 as its number. When it is not stored, both numbers
  // stay -1, even with "3" as the fifth text.
  const Case cases[] = {
      {u"12", u"Passed", u"3", true, 12, 3},
      {u"abc", u"Passed", u"", true, -1, -1},
      {u"", u"Passed", u"3", false, -1, -1},
      {u"12", u"", u"3", false, -1, -1},
  };
  for (const Case& c : cases) {
    const CExecutionStatusItem item(CBstr(c.first), CBstr(u"b"), CBstr(u"c"), CBstr(c.fourth), CBstr(c.fifth));
    EXPECT_EQ(item.stored, c.stored);
    EXPECT_EQ(item.first, c.firstNumber);
    EXPECT_EQ(item.fifth, c.fifthNumber);
  }
}

}  // namespace
