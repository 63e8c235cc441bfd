// The execution status as a collection: positions from 1 to Count, a bad
// position refused before the caller's slot is touched, and an enumerator
// that walks the items as they were when it was made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/entities/test_lab/execution_status/execution_status.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/enum_variant.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

std::u16string TextOf(const VARIANT& v) {
  return v.vt == VT_BSTR ? std::u16string(qv::BstrView(v.bstrVal)) : u"<not text>";
}

// A collection of the texts, in order.
CComPtr<IExecutionStatus> StatusOf(std::vector<const char16_t*> texts) {
  CComPtr<IExecutionStatus> status;
  EXPECT_EQ(CExecutionStatus::Create(&status), S_OK);
  std::vector<CExecutionStatusItem> items;
  for (const char16_t* text : texts) {
    VARIANT value = TextArg(text);
    items.emplace_back(value);
    VariantClear(&value);
  }
  static_cast<CExecutionStatus*>(status.get())->SetItems(std::move(items));
  return status;
}

CComPtr<IEnumVARIANT> WalkerOf(IExecutionStatus* status) {
  CComPtr<IUnknown> made;
  EXPECT_EQ(status->get__NewEnum(&made), S_OK);
  CComPtr<IEnumVARIANT> walker;
  if (made) made->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walker));
  return walker;
}

TEST(ExecutionStatus, ItemsAreReadByPositionFromOneToCount) {
  CComPtr<IExecutionStatus> status = StatusOf({u"Passed", u"Failed", u"Not Completed"});
  LONG count = 0;
  ASSERT_EQ(status->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(status->get_Item(2, &item), S_OK);
  EXPECT_EQ(TextOf(item), u"Failed");
  VariantClear(&item);
  EXPECT_EQ(status->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(status->get_Item(1, nullptr), E_POINTER);
}

// Index 0, Count + 1, and any index of an empty collection: 0x80070585,
// with the caller's value still in the slot.
TEST(ExecutionStatus, ABadPositionIsRefusedAndLeavesTheSlotAsItWas) {
  struct Case {
    std::vector<const char16_t*> items;
    LONG index;
  };
  const Case cases[] = {{{u"a", u"b"}, 0}, {{u"a", u"b"}, 3}, {{}, 1}, {{u"a"}, -1}};
  for (const Case& c : cases) {
    CComPtr<IExecutionStatus> status = StatusOf(c.items);
    VARIANT slot;
    VariantInit(&slot);
    slot.vt = VT_I4;
    slot.lVal = 77;
    EXPECT_EQ(status->get_Item(c.index, &slot), static_cast<HRESULT>(0x80070585)) << c.index;
    EXPECT_EQ(slot.vt, VT_I4) << c.index;
    EXPECT_EQ(slot.lVal, 77) << c.index;
  }
}

TEST(ExecutionStatus, TheEnumeratorHandsOutWhatIsLeftAndSaysWhenItRanShort) {
  CComPtr<IExecutionStatus> status = StatusOf({u"1", u"2", u"3"});
  CComPtr<IEnumVARIANT> walker = WalkerOf(status.get());
  ASSERT_TRUE(walker);
  ASSERT_EQ(walker->Skip(1), S_OK);
  VARIANT got[5];
  for (VARIANT& v : got) VariantInit(&v);
  ULONG fetched = 9;
  EXPECT_EQ(walker->Next(5, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(TextOf(got[0]), u"2");
  EXPECT_EQ(TextOf(got[1]), u"3");
  EXPECT_EQ(got[2].vt, VT_EMPTY);
  for (VARIANT& v : got) VariantClear(&v);

  // More than one item needs a count to tell how many came; one does not.
  ASSERT_EQ(walker->Reset(), S_OK);
  EXPECT_EQ(walker->Next(2, got, nullptr), E_POINTER);
  EXPECT_EQ(walker->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(TextOf(got[0]), u"1");
  VariantClear(&got[0]);

  // A clone goes on from where the enumerator stands.
  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(walker->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(TextOf(got[0]), u"2");
  VariantClear(&got[0]);
  EXPECT_EQ(walker->Skip(5), S_FALSE);
}

// The enumerator keeps the collection alive and walks the items it was
// made over, whatever the collection holds later.
TEST(ExecutionStatus, AnEnumeratorWalksTheItemsAsTheyWereAndOutlivesItsCaller) {
  CComPtr<IExecutionStatus> status = StatusOf({u"before"});
  CComPtr<IEnumVARIANT> walker = WalkerOf(status.get());
  ASSERT_TRUE(walker);
  static_cast<CExecutionStatus*>(status.get())->SetItems({});
  status = CComPtr<IExecutionStatus>();
  VARIANT got;
  VariantInit(&got);
  ULONG fetched = 0;
  EXPECT_EQ(walker->Next(1, &got, &fetched), S_OK);
  EXPECT_EQ(TextOf(got), u"before");
  VariantClear(&got);
}

TEST(ExecutionStatus, AnswersItsOwnFacesOnly) {
  CComPtr<IExecutionStatus> status = StatusOf({});
  CComPtr<IUnknown> face;
  EXPECT_EQ(status->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&face)), S_OK);
  face = CComPtr<IUnknown>();
  EXPECT_EQ(status->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&face)), S_OK);
  face = CComPtr<IUnknown>();
  EXPECT_EQ(status->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&face)), E_NOINTERFACE);
  EXPECT_EQ(CExecutionStatus::GetObjectCLSID(), CLSID_ExecutionStatus);
}

}  // namespace
}  // namespace qv::testing
