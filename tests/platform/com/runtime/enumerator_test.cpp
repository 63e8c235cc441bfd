// The collection enumerator: Next, Skip, Reset and Clone, and the
// reference that keeps the collection alive.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/enum_variant.h"
#include "platform/com/enumerator.h"
#include "tests/platform/com/runtime/calc_object.h"

namespace qv::com::testing {
namespace {

class EnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCalc>::CreateInstance(&calc_), S_OK);
    calc_->AddRef();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(calc_->get__NewEnum(&unknown), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items_)), S_OK);
    unknown->Release();
  }
  void TearDown() override {
    if (items_) items_->Release();
    if (calc_) calc_->Release();
  }
  // Values of the next n items, or the failure.
  std::vector<LONG> Next(ULONG n, HRESULT expected) {
    std::vector<VARIANT> got(n);
    ULONG fetched = 0;
    EXPECT_EQ(items_->Next(n, got.data(), &fetched), expected);
    std::vector<LONG> values;
    for (ULONG i = 0; i < fetched; ++i) values.push_back(got[i].lVal);
    return values;
  }

  CComObject<CCalc>* calc_ = nullptr;
  IEnumVARIANT* items_ = nullptr;
};

TEST_F(EnumeratorTest, NextSkipAndReset) {
  EXPECT_EQ(Next(2, S_OK), (std::vector<LONG>{10, 20}));
  EXPECT_EQ(Next(2, S_FALSE), std::vector<LONG>{30});
  EXPECT_EQ(Next(1, S_FALSE), std::vector<LONG>{});
  EXPECT_EQ(items_->Reset(), S_OK);
  EXPECT_EQ(items_->Skip(2), S_OK);
  EXPECT_EQ(Next(1, S_OK), std::vector<LONG>{30});
  EXPECT_EQ(items_->Reset(), S_OK);
  EXPECT_EQ(items_->Skip(5), S_FALSE);
  EXPECT_EQ(Next(1, S_FALSE), std::vector<LONG>{});
}

TEST_F(EnumeratorTest, PointerRules) {
  VARIANT one;
  EXPECT_EQ(items_->Next(1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(items_->Next(2, &one, nullptr), E_POINTER);  // more than one item needs a count
  EXPECT_EQ(items_->Next(1, &one, nullptr), S_OK);       // one item does not
  EXPECT_EQ(one.lVal, 10);
  EXPECT_EQ(items_->Clone(nullptr), E_POINTER);
}

TEST_F(EnumeratorTest, ACloneStartsWhereTheOriginalStands) {
  Next(1, S_OK);
  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(items_->Clone(&clone), S_OK);
  Next(1, S_OK);
  VARIANT v;
  ASSERT_EQ(clone->Next(1, &v, nullptr), S_OK);
  EXPECT_EQ(v.lVal, 20);
  clone->Release();
}

TEST_F(EnumeratorTest, KeepsTheCollectionAlive) {
  const LONG before = ModuleLockCount();
  calc_->Release();  // the enumerator's reference is now the only one
  calc_ = nullptr;
  EXPECT_EQ(ModuleLockCount(), before);
  EXPECT_EQ(Next(3, S_OK), (std::vector<LONG>{10, 20, 30}));
  items_->Release();
  items_ = nullptr;
  EXPECT_EQ(ModuleLockCount(), before - 2);  // the collection and its enumerator
}

// The enumerator walks the items as they were when it was made, whatever
// their owner does with them meanwhile; its clones walk the same items.
TEST(EnumeratorSnapshot, WalksTheItemsAsTheyWereWhenMade) {
  using Enum = CComEnumOnSTL<IEnumVARIANT, VARIANT, CopyVariant, std::vector<VARIANT>>;
  std::vector<VARIANT> items(2);
  for (VARIANT& v : items) VariantInit(&v);
  items[0].vt = VT_I4;
  items[0].lVal = 1;
  items[1].vt = VT_BSTR;
  items[1].bstrVal = AllocBstr(u"two");
  IEnumVARIANT* walker = nullptr;
  ASSERT_EQ(Enum::Create(nullptr, items, &walker), S_OK);

  // The owner drops its items and takes others, in storage of its own.
  for (VARIANT& v : items) VariantClear(&v);
  items.assign(5, VARIANT{});
  for (VARIANT& v : items) {
    v.vt = VT_I4;
    v.lVal = 99;
  }
  items.shrink_to_fit();

  VARIANT got[3];
  ULONG fetched = 0;
  EXPECT_EQ(walker->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0].lVal, 1);
  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(walker->Clone(&clone), S_OK);
  walker->Release();
  EXPECT_EQ(clone->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  ASSERT_EQ(got[0].vt, VT_BSTR);
  EXPECT_EQ(BstrView(got[0].bstrVal), u"two");
  VariantClear(&got[0]);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(got[0].lVal, 1);
  for (ULONG i = 0; i < fetched; ++i) VariantClear(&got[i]);
  clone->Release();
}

}  // namespace
}  // namespace qv::com::testing
