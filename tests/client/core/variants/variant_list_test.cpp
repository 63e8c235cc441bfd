// The value list: positions counted from 1, the errors of bad positions,
// copies in and out, and enumerators that walk what was there when asked.
#include "client/core/values/variant_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/enum_variant.h"
#include "tests/client/support/list_items.h"
#include "tests/client/core/variants/scalar_variants.h"

namespace {

using qv::testing::Long;
using qv::testing::Numbers;

// The Win32 invalid index error, 1413 or hex 585, as an HRESULT. Only reading and replacing by
// position answer it; Insert, Remove and Swap answer E_INVALIDARG for the same bad positions.
constexpr HRESULT kInvalidIndex = static_cast<HRESULT>(0x80070585);

// The list's face for changes in place.
CComPtr<IList2> Second(IList* list) {
  CComPtr<IList2> second;
  // A check that ends the function cannot stand in one that returns a value, so a failed query is
  // recorded and the test goes on.
  EXPECT_EQ(list->QueryInterface(IID_IList2, reinterpret_cast<void**>(&second)), S_OK);
  return second;
}

// Builds the list through Add alone, so the positions follow the order of the values: {4, 5} puts
// 4 at position 1 and 5 at position 2.
CComPtr<IList> ListOf(const std::vector<LONG>& values) {
  CComPtr<IList> list;
  EXPECT_EQ(CVariantList::CreateList(&list), S_OK);
  for (LONG value : values) EXPECT_EQ(list->Add(Long(value)), S_OK);
  return list;
}

// Insert takes only the positions of items already there: with one item, position 2 is refused,
// and an empty list refuses even 1, so a new last item has to come through Add. Replacing follows
// the same range but answers another error.
TEST(VariantList, ChangesByPosition) {
  struct Case {
    const char* name;
    std::vector<LONG> start;
    // A plain function pointer is enough as the lambdas capture nothing; each gets its list as the
    // argument.
    HRESULT (*change)(IList*);
    HRESULT result;
    // Compared after refused changes too, so a call that fails must leave the items and their
    // order untouched.
    std::vector<LONG> after;
  } cases[] = {
      {"insert before the first", {1}, [](IList* l) { return l->Insert(1, Long(9)); }, S_OK, {9, 1}},
      {"insert before the last", {1, 2}, [](IList* l) { return l->Insert(2, Long(9)); }, S_OK, {1, 9, 2}},
      {"insert into an empty list", {}, [](IList* l) { return l->Insert(1, Long(9)); }, E_INVALIDARG, {}},
      {"insert past the end", {1}, [](IList* l) { return l->Insert(2, Long(9)); }, E_INVALIDARG, {1}},
      {"insert at 0", {1}, [](IList* l) { return l->Insert(0, Long(9)); }, E_INVALIDARG, {1}},
      {"remove the middle", {1, 2, 3}, [](IList* l) { return l->Remove(2); }, S_OK, {1, 3}},
      {"remove 0", {1}, [](IList* l) { return l->Remove(0); }, E_INVALIDARG, {1}},
      {"remove past the end", {1}, [](IList* l) { return l->Remove(2); }, E_INVALIDARG, {1}},
      {"swap the ends", {1, 2, 3}, [](IList* l) { return l->Swap(1, 3); }, S_OK, {3, 2, 1}},
      {"swap an item with itself", {1}, [](IList* l) { return l->Swap(1, 1); }, S_OK, {1}},
      {"swap with a bad second", {1, 2}, [](IList* l) { return l->Swap(1, 3); }, E_INVALIDARG, {1, 2}},
      {"swap with a bad first", {1, 2}, [](IList* l) { return l->Swap(-1, 2); }, E_INVALIDARG, {1, 2}},
      {"replace the middle", {1, 2, 3}, [](IList* l) { return Second(l)->put_Item(2, Long(9)); }, S_OK, {1, 9, 3}},
      {"replace the last", {1, 2}, [](IList* l) { return Second(l)->put_Item(2, Long(9)); }, S_OK, {1, 9}},
      {"replace at 0", {1}, [](IList* l) { return Second(l)->put_Item(0, Long(9)); }, kInvalidIndex, {1}},
      {"replace past the end", {1}, [](IList* l) { return Second(l)->put_Item(2, Long(9)); }, kInvalidIndex, {1}},
      {"replace in an empty list", {}, [](IList* l) { return Second(l)->put_Item(1, Long(9)); }, kInvalidIndex, {}},
      {"clear", {1, 2}, [](IList* l) { return Second(l)->Clear(); }, S_OK, {}},
      {"clear an empty list", {}, [](IList* l) { return Second(l)->Clear(); }, S_OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case keeps one change from moving the positions of the next.
    CComPtr<IList> list = ListOf(c.start);
    EXPECT_EQ(c.change(list.get()), c.result);
    EXPECT_EQ(Numbers(list.get()), c.after);
  }
}

TEST(VariantList, ReadingABadPositionIsTheInvalidIndexError) {
  CComPtr<IList> list = ListOf({4, 5});
  // With two items the valid positions are 1 and 2, so 0 and 3 are the nearest bad ones on either
  // side.
  for (LONG index : {0, 3, -1}) {
    // Starts as a number, so that VT_EMPTY afterwards can only come from the failed call itself.
    VARIANT item = Long(77);
    EXPECT_EQ(list->get_Item(index, &item), kInvalidIndex) << index;
    EXPECT_EQ(item.vt, VT_EMPTY) << "the out value is emptied";
  }
  // Position 1 is valid here, so the missing out pointer alone causes the error.
  EXPECT_EQ(list->get_Item(1, nullptr), E_POINTER);
  EXPECT_EQ(list->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(list->get__NewEnum(nullptr), E_POINTER);
}

TEST(VariantList, KeepsCopiesNotReferences) {
  CComPtr<IList> list;
  ASSERT_EQ(CVariantList::CreateList(&list), S_OK);
  // An item passed by reference is stored as its value, so the caller's
  // variable may go away or change.
  LONG target = 5;
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_I4 | VT_BYREF;
  byRef.plVal = &target;
  // The reference goes in by each of the three ways: Add gives 5, the next Add 5 0, Insert at 1
  // gives 5 5 0, and replacing position 3 gives 5 5 5.
  ASSERT_EQ(list->Add(byRef), S_OK);
  ASSERT_EQ(list->Add(Long(0)), S_OK);
  ASSERT_EQ(list->Insert(1, byRef), S_OK);
  ASSERT_EQ(Second(list.get())->put_Item(3, byRef), S_OK);
  // An entry that still pointed at the variable would read 6 from here on.
  target = 6;

  BSTR text = qv::AllocBstr(u"alpha");
  VARIANT textItem;
  VariantInit(&textItem);
  textItem.vt = VT_BSTR;
  textItem.bstrVal = text;
  ASSERT_EQ(list->Add(textItem), S_OK);
  // Freed before the item is read back, so the list must hold a text of its own.
  SysFreeString(text);

  VARIANT read;
  for (LONG at : {1, 2, 3}) {
    ASSERT_EQ(list->get_Item(at, &read), S_OK);
    EXPECT_EQ(read.vt, VT_I4) << at;
    EXPECT_EQ(read.lVal, 5) << at;
  }
  ASSERT_EQ(list->get_Item(4, &read), S_OK);
  ASSERT_EQ(read.vt, VT_BSTR);
  EXPECT_EQ(qv::BstrView(read.bstrVal), u"alpha");
  // The text read is the caller's to free; the numbers read before it own nothing and could be
  // overwritten.
  VariantClear(&read);
}

TEST(VariantList, EnumeratorWalksTheItemsOfItsTimeAndKeepsTheListAlive) {
  // Declared outside the block, so the enumerator outlives the test's only pointer to the list.
  CComPtr<IUnknown> unknown;
  {
    CComPtr<IList> list = ListOf({1, 2, 3});
    ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
    // The list now goes from 1 2 3 to 2 3 4, while the enumerator asked for earlier must still
    // give 1 2 3.
    EXPECT_EQ(list->Remove(1), S_OK);
    EXPECT_EQ(list->Add(Long(4)), S_OK);
  }
  CComPtr<IEnumVARIANT> walker;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walker)), S_OK);
  VARIANT items[4];
  ULONG fetched = 0;
  // One more than there is: S_FALSE tells that fewer came than were asked for, and fetched tells
  // how many entries are filled.
  EXPECT_EQ(walker->Next(4, items, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  for (ULONG i = 0; i < fetched; ++i) {
    EXPECT_EQ(items[i].lVal, static_cast<LONG>(i + 1));
    VariantClear(&items[i]);
  }
}

TEST(VariantList, LateBoundCallersReachItsMembers) {
  CComPtr<IList> list = ListOf({});
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  VARIANT ignored;
  VariantInit(&ignored);
  for (LONG value : {8, 9}) {
    const VARIANT args[] = {Long(value)};
    EXPECT_EQ(qv::com::CallMethod(dispatch.get(), u"Add", args, &ignored), S_OK);
  }
  VARIANT count;
  VariantInit(&count);
  // Members are found by name through IDispatch, without IList, and the values added that way are
  // counted.
  ASSERT_EQ(qv::com::GetProperty(dispatch.get(), u"Count", &count), S_OK);
  EXPECT_EQ(count.lVal, 2);
  VARIANT item;
  VariantInit(&item);
  const VARIANT second[] = {Long(2)};
  // Positions count from 1 here as well, so 2 gives the second value added, 9.
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"Item", second, &item), S_OK);
  EXPECT_EQ(item.lVal, 9);
}

}  // namespace
