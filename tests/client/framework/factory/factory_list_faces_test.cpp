// The list faces of a factory over a connected user's project without a
// server: which key a filter finds its list under, what a caller that finds
// a cached list holds, the refresh of a filter's items from the server past
// the cache, and what the batch lock decides before it would send (the
// lock itself is tested against the gateway).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "client/framework/factory/factory_list_faces.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/safearray.h"
#include "tests/client/framework/factory/factory_fixture.h"

namespace qv::testing {
namespace {

// A factory class's COM object as far as its list faces go.
class FacedFactory final : public TableFactory,
                           public CBaseFactoryListCacheFace<FacedFactory>,
                           public CFactoryBatchLockFace<FacedFactory> {
 public:
  using TableFactory::TableFactory;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID__IFactorySupportBatchLock) {
      *ppv = static_cast<_IFactorySupportBatchLock*>(this);
    } else if (riid == IID_IUnknown || riid == IID__IBaseFactory) {
      *ppv = static_cast<_IBaseFactory*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~FacedFactory() override = default;
  std::atomic<ULONG> count_{0};
};

class FactoryListFacesTest : public ::testing::Test {
 protected:
  FactoryListFacesTest() {
    customization->rows = BugFieldRows();
    session.maker->customization = customization;
    session.link.Context()->projectUser = u"ann";
    previousTypes = SetObjectTypeTable(&CObjectTypeManager::Instance());
  }
  ~FactoryListFacesTest() override {
    session.link.ReleaseFactoryCache();
    SetObjectTypeTable(previousTypes);
  }

  // A BUG factory owned by the id given (-1: the connection's own).
  CComPtr<FacedFactory> Bound(LONG owner = -1) {
    CComPtr<FacedFactory> factory(new FacedFactory(2, u"BUG"));
    EXPECT_EQ(factory->InitializeFactory(2, Key(owner), false, session.link), S_OK);
    return factory;
  }
  static CComPtr<IList> NewList() {
    CComPtr<IList> list;
    EXPECT_EQ(CVariantList::CreateList(&list), S_OK);
    return list;
  }
  static _IBaseFactory* Face(const CComPtr<FacedFactory>& factory) {
    return static_cast<_IBaseFactory*>(factory.get());
  }
  // What the face finds under a filter; null on a miss.
  static CComPtr<IList> Found(const CComPtr<FacedFactory>& factory, const OLECHAR* filter, HRESULT expected) {
    CComPtr<IList> list;
    CBstr text(filter);
    EXPECT_EQ(Face(factory)->GetCachedList(filter ? static_cast<BSTR>(text) : nullptr, &list), expected);
    return list;
  }

  FieldsSession session;
  std::shared_ptr<FactoryCustomization> customization = std::make_shared<FactoryCustomization>();
  IObjectTypeTable* previousTypes = nullptr;
};

TEST_F(FactoryListFacesTest, AListIsFoundUnderItsOwnersKeyAndTheFilterAsGiven) {
  const CComPtr<FacedFactory> factory = Bound();
  const CComPtr<IList> all = NewList();
  const CComPtr<IList> none = NewList();
  ASSERT_EQ(Face(factory)->PutCachedList(CBstr(u"[Filter]"), all.get()), S_OK);
  // A null filter reads as the empty one, which is not "[Filter]".
  ASSERT_EQ(Face(factory)->PutCachedList(nullptr, none.get()), S_OK);
  EXPECT_EQ(Found(factory, u"[Filter]", S_OK).get(), all.get());
  EXPECT_EQ(Found(factory, u"", S_OK).get(), none.get());
  EXPECT_EQ(Found(factory, nullptr, S_OK).get(), none.get());

  // A list already held under the key stays.
  ASSERT_EQ(Face(factory)->PutCachedList(CBstr(u"[Filter]"), NewList().get()), S_OK);
  EXPECT_EQ(Found(factory, u"[Filter]", S_OK).get(), all.get());

  // A factory of the same table owned by another entity has lists of its own.
  const CComPtr<FacedFactory> owned = Bound(5);
  EXPECT_FALSE(Found(owned, u"[Filter]", S_FALSE));
  ASSERT_EQ(Face(owned)->PutCachedList(CBstr(u"[Filter]"), NewList().get()), S_OK);

  // One filter's list goes alone; "[empty]" takes every list of the owner.
  ASSERT_EQ(Face(factory)->RemoveCachedList(CBstr(u"[Filter]")), S_OK);
  EXPECT_FALSE(Found(factory, u"[Filter]", S_FALSE));
  EXPECT_EQ(Found(factory, u"", S_OK).get(), none.get());
  ASSERT_EQ(Face(factory)->PutCachedList(CBstr(u"[Filter]"), all.get()), S_OK);
  ASSERT_EQ(Face(factory)->RemoveCachedList(CBstr(u"[empty]")), S_OK);
  EXPECT_FALSE(Found(factory, u"[Filter]", S_FALSE));
  EXPECT_FALSE(Found(factory, u"", S_FALSE));
  EXPECT_TRUE(Found(owned, u"[Filter]", S_OK));

  EXPECT_EQ(Face(factory)->GetCachedList(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Face(factory)->PutCachedList(nullptr, nullptr), E_POINTER);
}

TEST_F(FactoryListFacesTest, EveryCallerThatFindsAListHoldsTheSameList) {
  const CComPtr<FacedFactory> factory = Bound();
  ASSERT_EQ(Face(factory)->PutCachedList(nullptr, NewList().get()), S_OK);
  const CComPtr<IList> first = Found(factory, u"", S_OK);
  const CComPtr<IList> second = Found(factory, u"", S_OK);
  ASSERT_TRUE(first);
  ASSERT_EQ(first.get(), second.get());
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_I4;
  item.lVal = 7;
  ASSERT_EQ(first->Add(item), S_OK);
  LONG count = 0;
  ASSERT_EQ(second->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(FactoryListFacesTest, ARefreshAsksTheServerPastTheCache) {
  const CComPtr<FacedFactory> factory = Bound();
  ASSERT_EQ(Face(factory)->PutCachedList(CBstr(u"[Filter]"), NewList().get()), S_OK);
  factory->answers.push_back(u"{ID:9}{ID:4}");
  VARIANT keys;
  keys.vt = VT_I4;  // an out argument: whatever it held is not the caller's
  ASSERT_EQ(Face(factory)->ListRefresh(CBstr(u"[Filter]"), &keys), S_OK);
  ASSERT_EQ(factory->requests.size(), 1u);
  ASSERT_EQ(keys.vt, VT_ARRAY | VT_VARIANT);
  std::vector<LONG> ids;
  for (LONG i = 0; i < 2; ++i) {
    VARIANT key;
    VariantInit(&key);
    ASSERT_EQ(SafeArrayGetElement(keys.parray, &i, &key), S_OK);
    ids.push_back(key.lVal);
    VariantClear(&key);
  }
  VariantClear(&keys);
  EXPECT_EQ(ids, (std::vector<LONG>{9, 4}));
  // The table's lists were dropped before the fetch.
  EXPECT_FALSE(Found(factory, u"[Filter]", S_FALSE));

  // "[empty]" asks nothing.
  EXPECT_EQ(Face(factory)->ListRefresh(CBstr(u"[empty]"), &keys), S_FALSE);
  EXPECT_EQ(keys.vt, VT_EMPTY);
  EXPECT_EQ(factory->requests.size(), 1u);
  EXPECT_EQ(Face(factory)->ListRefresh(nullptr, nullptr), E_POINTER);
}

TEST_F(FactoryListFacesTest, TheBatchLockFaceChecksItsItemsBeforeSending) {
  const CComPtr<FacedFactory> factory = Bound();
  _IFactorySupportBatchLock* face = static_cast<_IFactorySupportBatchLock*>(factory.get());
  CComPtr<IList> list = NewList();
  EXPECT_EQ(face->LockList(list.get()), S_FALSE);
  // A number is no entity.
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_I4;
  item.lVal = 3;
  ASSERT_EQ(list->Add(item), S_OK);
  EXPECT_EQ(face->LockList(list.get()), E_NOINTERFACE);
  EXPECT_EQ(face->LockList(nullptr), E_POINTER);
}

}  // namespace
}  // namespace qv::testing
