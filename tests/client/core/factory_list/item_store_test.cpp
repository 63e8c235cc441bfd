// The item store of factory lists: eager items, identifiers fetched on
// demand into a ring of 10, refresh, post and fields.
#include "client/core/factories/factory_list_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"

namespace {

// What get_Fields answers while the store has no source or still holds eager items.
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x800403FD);

// An entity object whose only member is its "ID".
class FakeEntity final : public IDispatch {
 public:
  explicit FakeEntity(LONG id) : id(id) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    // The match is exact, unlike the case-blind names of many automation objects, and the 7 handed
    // out here is the one member Invoke accepts.
    if (std::u16string_view(names[0]) != u"ID") return DISP_E_UNKNOWNNAME;
    ids[0] = 7;
    return S_OK;
  }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (member != 7) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = id;
    return S_OK;
  }
  const LONG id;
  // Starts at a position none of these lists reaches, so an entity that was never placed differs
  // from one placed at 0.
  std::size_t placedAt = 999;

 private:
  // Starts at zero, so whoever creates an entity must call AddRef before passing it on. A Release
  // without that would wrap the unsigned count and the entity would never be deleted.
  ULONG count_ = 0;
};

// Gives -1 for a missing item or one that holds no object. The cast relies on the objects in these
// tests all being FakeEntity.
LONG IdOf(const VARIANT* item) {
  if (!item || item->vt != VT_DISPATCH || !item->pdispVal) return -1;
  return static_cast<FakeEntity*>(item->pdispVal)->id;
}

// SafeArrayPutElement copies each element into the new array, which then belongs to the caller
// through the returned VARIANT.
VARIANT IdArray(const std::vector<LONG>& ids) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_VARIANT;
  v.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size()));
  for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = ids[i];
    SafeArrayPutElement(v.parray, &i, &id);
  }
  return v;
}

// Answers the identifiers 1..n for any text and an entity per identifier.
class FakeSource final : public IFactoryListItemSource {
 public:
  HRESULT FetchIds(const CBstr& text, VARIANT* ids) override {
    asked.push_back(text.Str());
    // Thrown after the text is recorded but before the output is written, so the store gets no
    // identifiers from a failed fetch.
    if (throwOnFetch) throw qv::ComError(static_cast<HRESULT>(0x8004D001));
    *ids = IdArray(answer);
    return S_OK;
  }
  HRESULT FetchItem(const VARIANT& id, IDispatch** item) override {
    *item = new FakeEntity(id.lVal);
    (*item)->AddRef();
    return S_OK;
  }
  // Notes where the store says the item belongs and how many identifiers it passed along, for the
  // tests to compare.
  void PlaceItem(IDispatch* item, IListKeys& ids, std::size_t position) override {
    static_cast<FakeEntity*>(item)->placedAt = position;
    placedAmong = ids.Count();
  }
  HRESULT Post(const CBstr& text) override {
    posted.push_back(text.Str());
    return S_OK;
  }
  // Succeeds with a null list; the tests look only at the result and at the number of calls.
  HRESULT GetFields(IList** fields) override {
    *fields = nullptr;
    ++fieldsAsked;
    return S_OK;
  }

  std::vector<LONG> answer;
  std::vector<std::u16string> asked;
  std::vector<std::u16string> posted;
  std::size_t placedAmong = 0;
  int fieldsAsked = 0;
  bool throwOnFetch = false;
};

TEST(FactoryListItems, OnDemandReadsGoThroughARingOfTen) {
  FakeSource source;
  source.answer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  CFactoryListItemStore store(&source);
  // The identifiers asked for come from the eager items, not from the argument. With no items the
  // source sees an empty text and "filter" never reaches it.
  ASSERT_EQ(store.RefreshItems(CBstr(u"filter")), S_OK);  // an empty eager list goes on demand
  EXPECT_EQ(source.asked, std::vector<std::u16string>{u""});
  ASSERT_TRUE(store.OnDemand());
  ASSERT_EQ(store.Count(), 12u);

  std::vector<VARIANT*> read;
  for (std::size_t i = 0; i < 12; ++i) {
    read.push_back(store.GetItem(i));
    ASSERT_NE(read.back(), nullptr);
    EXPECT_EQ(IdOf(read.back()), static_cast<LONG>(i + 1));
    EXPECT_EQ(static_cast<FakeEntity*>(read.back()->pdispVal)->placedAt, i);
  }
  // The source is given the whole list of 12 identifiers, not just the ones whose items are in the
  // ring.
  EXPECT_EQ(source.placedAmong, 12u);
  // The 11th read reuses the first slot: the first address now holds it.
  EXPECT_EQ(read[10], read[0]);
  EXPECT_EQ(read[11], read[1]);
  EXPECT_EQ(IdOf(read[0]), 11);
  EXPECT_EQ(IdOf(read[2]), 3);
  // A read past the end must not use up a slot. If it did, the eight reads after the refresh below
  // would reach slot 0 and overwrite item 11.
  EXPECT_EQ(store.GetItem(12), nullptr);

  // A refresh replaces the identifiers; the ring goes on where it was, so
  // the items handed out last (11 and 12) are only written over by the
  // 10th read after each of them.
  source.answer = {40, 41};
  ASSERT_EQ(store.RefreshItems(CBstr(u"again")), S_OK);
  EXPECT_EQ(source.asked.back(), u"again");
  EXPECT_EQ(store.Count(), 2u);
  // Twelve reads left the ring at slot 12 % 10 = 2, so these eight fill slots 2 to 9. Slots 0 and
  // 1 still hold 11 and 12 until the next two reads, which put 40 and then 41 there.
  for (std::size_t i = 0; i < 8; ++i) ASSERT_NE(store.GetItem(i % 2), nullptr);
  EXPECT_EQ(IdOf(read[10]), 11);
  EXPECT_EQ(IdOf(read[11]), 12);
  EXPECT_EQ(store.GetItem(0), read[10]);
  EXPECT_EQ(IdOf(read[10]), 40);
  EXPECT_EQ(IdOf(read[11]), 12);
  EXPECT_EQ(store.GetItem(1), read[11]);
  EXPECT_EQ(IdOf(read[11]), 41);
}

TEST(FactoryListItems, EagerItemsStayWhereTheyWereHandedOut) {
  CFactoryListItemStore store;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 1;
  ASSERT_EQ(store.AddItem(value), S_OK);
  VARIANT* first = store.GetItem(0);
  // Adds 1998 more items, for 1999 in all. The address from the first read must survive that
  // growth, so storage that moves its elements when it grows would break callers holding an item.
  for (LONG i = 2; i < 2000; ++i) {
    value.lVal = i;
    store.AddItem(value);
  }
  EXPECT_EQ(store.GetItem(0), first);
  EXPECT_EQ(first->lVal, 1);
  EXPECT_EQ(store.GetItem(2000), nullptr);
  // Without a source nothing changes and there are no fields.
  EXPECT_EQ(store.RefreshItems(CBstr(u"x")), S_OK);
  EXPECT_FALSE(store.OnDemand());
  // A non-null start value shows that get_Fields clears the output even when it fails.
  IList* fields = reinterpret_cast<IList*>(1);
  EXPECT_EQ(store.get_Fields(&fields), kNotConnected);
  EXPECT_EQ(fields, nullptr);
  EXPECT_EQ(store.get_Fields(nullptr), E_POINTER);
}

TEST(FactoryListItems, AnEagerListRefreshesByItsItemsIdentifiers) {
  FakeSource source;
  CFactoryListItemStore store(&source);
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = new FakeEntity(5);
  item.pdispVal->AddRef();
  store.AddItem(item);
  // Releases the reference taken at creation. The entity lives on only through the store's own
  // reference, which the refresh needs to read its "ID".
  VariantClear(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = new FakeEntity(9);
  item.pdispVal->AddRef();
  store.AddItem(item);
  VariantClear(&item);
  item.vt = VT_BSTR;
  // A text item stands for its identifier directly, whereas an object is asked for its "ID".
  item.bstrVal = qv::AllocBstr(u"12");
  store.AddItem(item);
  VariantClear(&item);

  IList* fields = nullptr;
  EXPECT_EQ(store.get_Fields(&fields), kNotConnected);  // eager: no fields
  source.answer = {5, 9, 12};
  ASSERT_EQ(store.RefreshItems(CBstr(u"ignored")), S_OK);
  // The two objects and the text are joined with commas in list order, and the caller's "ignored"
  // is not used.
  EXPECT_EQ(source.asked, std::vector<std::u16string>{u"5,9,12"});
  EXPECT_TRUE(store.OnDemand());
  EXPECT_EQ(store.Count(), 3u);
  // This entity comes from FetchItem; the refresh has replaced the eager items with identifiers.
  EXPECT_EQ(IdOf(store.GetItem(1)), 9);
  EXPECT_EQ(store.get_Fields(&fields), S_OK);
  EXPECT_EQ(source.fieldsAsked, 1);
  EXPECT_EQ(store.PostItems(), S_OK);
  // After the switch to on demand the post carries this fixed text, even though three identifiers
  // are held.
  EXPECT_EQ(source.posted, std::vector<std::u16string>{u"[empty]"});
}

TEST(FactoryListItems, ASourceThatThrowsGivesItsError) {
  FakeSource source;
  source.throwOnFetch = true;
  CFactoryListItemStore store(&source);
  // The exception must not leave the store: its code becomes the return value, and the list stays
  // eager as it was.
  EXPECT_EQ(store.RefreshItems(CBstr(u"x")), static_cast<HRESULT>(0x8004D001));
  EXPECT_FALSE(store.OnDemand());
}

}  // namespace
