// Multi-values, text maps and named value lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/helpers/bstr_map.h"
#include "client/core/helpers/multi_value.h"
#include "client/core/helpers/named_list_value.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "tests/client/support/list_items.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::testing::TextArg;
using qv::testing::Texts;

// Takes over the string and frees it, so a caller must not use it afterwards. A null result reads
// as "<null>", which keeps it apart from an empty text.
std::u16string Take(BSTR text) {
  std::u16string result = text ? std::u16string(qv::BstrView(text)) : u"<null>";
  SysFreeString(text);
  return result;
}

// The item is cleared once it is added, so the caller gives up its text here and the later checks
// rely on the list having its own copy.
void Add(IList* list, VARIANT item) {
  EXPECT_EQ(list->Add(item), S_OK);
  VariantClear(&item);
}

CComPtr<IMultiValue> NewMultiValue() {
  CComPtr<IMultiValue> value;
  EXPECT_EQ(CMultiValue::CreateInstance(nullptr, IID_IMultiValue, reinterpret_cast<void**>(&value)), S_OK);
  return value;
}

TEST(MultiValue, ValuesAreKeptSorted) {
  struct Case {
    std::u16string in;
    std::u16string out;
    std::vector<std::u16string> items;
  };
  // Texts sort by code unit, which puts "B" (0x42) before "a" (0x61) and empty texts first.
  // "B;a;;" splits into four items, two of them empty, yet an empty text gives no items at all.
  // Duplicates stay.
  const Case cases[] = {
      {u"b;a;b", u"a;b;b", {u"a", u"b", u"b"}},
      {u"", u"", {}},
      {u"B;a;;", u";;B;a", {u"", u"", u"B", u"a"}},
      {u"one", u"one", {u"one"}},
  };
  // One object serves all rows and its list is fetched once before them, so each put must replace
  // the old values inside that same list.
  CComPtr<IMultiValue> value = NewMultiValue();
  CComPtr<IList> list;
  ASSERT_EQ(value->get_List(&list), S_OK);
  for (const Case& c : cases) {
    const std::string what(c.in.begin(), c.in.end());
    BSTR in = qv::AllocBstr(c.in);
    ASSERT_EQ(value->put_Text(in), S_OK) << what;
    SysFreeString(in);
    BSTR out = nullptr;
    ASSERT_EQ(value->get_Text(&out), S_OK);
    EXPECT_EQ(Take(out), c.out) << what;
    EXPECT_EQ(Texts(list.get()), c.items) << what << ": the object's list itself follows";
  }
}

TEST(MultiValue, AListIsReadAsTexts) {
  CComPtr<IMultiValue> value = NewMultiValue();
  CComPtr<IList> given;
  ASSERT_EQ(CVariantList::CreateList(&given), S_OK);
  Add(given.get(), TextArg(u"z"));
  // The number is turned into the text "10" and sorted as text, where '1' comes before the
  // letters.
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 10;
  Add(given.get(), number);
  Add(given.get(), TextArg(u"a"));
  ASSERT_EQ(value->put_List(given.get()), S_OK);
  BSTR out = nullptr;
  ASSERT_EQ(value->get_Text(&out), S_OK);
  EXPECT_EQ(Take(out), u"10;a;z");

  // Its own list given back keeps the values.
  CComPtr<IList> own;
  ASSERT_EQ(value->get_List(&own), S_OK);
  // Source and target are the same list here, so emptying the target before reading the source
  // would lose all three values.
  ASSERT_EQ(value->put_List(own.get()), S_OK);
  EXPECT_EQ(Texts(own.get()), (std::vector<std::u16string>{u"10", u"a", u"z"}));

  EXPECT_EQ(value->put_List(nullptr), E_POINTER);
  EXPECT_EQ(value->get_List(nullptr), E_POINTER);
  EXPECT_EQ(value->get_Text(nullptr), E_POINTER);
}

TEST(BSTRMap, KeysAreExactAndOrderedByCodeUnit) {
  CComPtr<IBSTRMap> map;
  ASSERT_EQ(CBSTRMap::CreateBSTRMap(&map), S_OK);
  // "b" is put twice: the second value replaces the first, and the key list shows the key once.
  // "a" and "A" stay separate keys, with "A" first because 0x41 is below 0x61.
  const std::pair<const char16_t*, const char16_t*> puts[] = {{u"a", u"lower"}, {u"A", u"upper"}, {u"b", u"1"},
                                                              {u"b", u"2"}};
  for (const auto& [key, value] : puts) {
    BSTR k = qv::AllocBstr(key);
    BSTR v = qv::AllocBstr(value);
    EXPECT_EQ(map->Put(k, v), S_OK);
    SysFreeString(k);
    SysFreeString(v);
  }
  CComPtr<IList> keys;
  ASSERT_EQ(map->get_KeyList(&keys), S_OK);
  EXPECT_EQ(Texts(keys.get()), (std::vector<std::u16string>{u"A", u"a", u"b"}));

  const std::pair<const char16_t*, std::u16string> gets[] = {{u"A", u"upper"}, {u"a", u"lower"}, {u"b", u"2"}};
  for (const auto& [key, expected] : gets) {
    BSTR k = qv::AllocBstr(key);
    BSTR v = nullptr;
    EXPECT_EQ(map->Get(k, &v), S_OK);
    // Each successful Get hands over a string that the caller must free, which Take does.
    EXPECT_EQ(Take(v), expected);
    SysFreeString(k);
  }
  BSTR missing = qv::AllocBstr(u"B");
  BSTR v = qv::AllocBstr(u"stale");
  SysFreeString(v);
  v = nullptr;
  // "B" is missing although "b" exists. S_FALSE is a success code, so a caller that tests only for
  // failure would take the null text for a found value.
  EXPECT_EQ(map->Get(missing, &v), S_FALSE);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(map->Get(missing, nullptr), E_POINTER);
  SysFreeString(missing);
  EXPECT_EQ(map->get_KeyList(nullptr), E_POINTER);
}

TEST(NamedListValue, HandsOutItsNameAndList) {
  CComPtr<IList> values;
  ASSERT_EQ(CVariantList::CreateList(&values), S_OK);
  Add(values.get(), TextArg(u"x"));
  CComPtr<INamedListValue> named;
  ASSERT_EQ(CNamedListValue::CreateNamedListValue(u"BUG", values.get(), &named), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(named->get_Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"BUG");
  CComPtr<IList> got;
  ASSERT_EQ(named->get_Values(&got), S_OK);
  // The pointers are compared, not the contents: the object hands out the very list it was given,
  // so changes to that list show through both.
  EXPECT_EQ(got.get(), values.get());
  EXPECT_EQ(named->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(named->get_Values(nullptr), E_POINTER);
}

}  // namespace
