// A list's post gives a new item its real ID and the list holds the item by
// that ID from then on, where the item is now: the client (another thread)
// may move items around while the post is under way.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/framework/lists/create_list.h"
#include "client/idl/entity_base.h"
#include "client/idl/hierarchy_list.h"
#include "client/idl/list.h"
#include "platform/automation/bstr.h"
#include "tests/client/framework/lists/list_fakes.h"
#include "tests/client/support/fake_entity.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

// An entity as a list meets it: its ID, whether it is new, and its part in
// the list's post. A changed new one posts a record and takes ID 70 from
// the answer; the others have nothing to post. The first item of the list
// sends the request. A hook, once armed, runs the next time the entity is
// asked who it is (for IUnknown).
class ListEntity final : public UnusedEntityMembers<CountedObject<IBaseField, _IBaseFieldPost>> {
 public:
  explicit ListEntity(LONG id, bool isNew = false, bool changed = false) : id_(id), new_(isNew), changed_(changed) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown && onIdentity) std::exchange(onIdentity, nullptr)();
    if (riid != IID_IDispatch) return CountedObject::QueryInterface(riid, ppv);
    *ppv = static_cast<IBaseField*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT get_ID(VARIANT* id) override {
    VariantInit(id);
    id->vt = VT_I4;
    id->lVal = id_;
    return S_OK;
  }
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual) override {
    *isVirtual = new_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT _BeforePost_(BSTR, BSTR* record, IDispatch*, LONG) override {
    *record = nullptr;
    return changed_ ? S_OK : S_FALSE;
  }
  HRESULT BuildPostRecord(BSTR records, BSTR* appended) override {
    *appended = SysAllocString((std::u16string(qv::BstrView(records)) + u"{METHOD:CREATE}").c_str());
    return S_OK;
  }
  HRESULT _DoPost_(BSTR, BSTR* answer, LONG) override {
    *answer = SysAllocString(u"{ID:70}");
    if (onSent) std::exchange(onSent, nullptr)();
    return S_OK;
  }
  HRESULT _AfterPost_(BSTR, IDispatch*, LONG) override {
    if (new_ && changed_) {
      new_ = false;
      id_ = 70;
    }
    return S_OK;
  }

  // Run once each: when the entity is next asked for IUnknown; after it
  // sent a request.
  std::function<void()> onIdentity;
  std::function<void()> onSent;

 private:
  LONG id_;
  bool new_;
  bool changed_;
};

// The owner of the lists: the object of a key is a saved entity of that ID.
class EntitySource final : public IFactoryListItemSource {
 public:
  HRESULT FetchIds(const CBstr&, VARIANT* ids) override {
    VariantInit(ids);
    return E_NOTIMPL;
  }
  HRESULT FetchItem(const VARIANT& key, IDispatch** item) override {
    auto* made = new ListEntity(key.lVal);
    made->AddRef();
    *item = static_cast<IBaseField*>(made);
    return S_OK;
  }
  void PlaceItem(IDispatch*, IListKeys&, std::size_t) override {}
  HRESULT Post(const CBstr&) override { return S_OK; }
  HRESULT GetFields(IList**) override { return E_NOTIMPL; }
};

// The IDs of the items in order: a key's, or the ID an object held gives.
std::vector<LONG> IdsOf(IList* list) {
  CComPtr<_IListEx> ex;
  CComPtr<IList> ids;
  std::vector<LONG> held;
  if (FAILED(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex))) || FAILED(ex->GetIdList(&ids))) {
    return held;
  }
  for (LONG i = 1; i <= CountOf(ids.get()); ++i) {
    VARIANT id;
    VariantInit(&id);
    ids->get_Item(i, &id);
    held.push_back(id.vt == VT_I4 ? id.lVal : -1);
    VariantClear(&id);
  }
  return held;
}

std::vector<int> InFilterFlagsOf(IList* list) {
  std::vector<int> flags;
  CComPtr<IHierarchySupportList> hierarchy;
  if (FAILED(list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy)))) return flags;
  for (LONG i = 1; i <= CountOf(list); ++i) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    flags.push_back(hierarchy->get_IsInFilter(i, &flag) == S_OK ? (flag == VARIANT_TRUE ? 1 : 0) : -1);
  }
  return flags;
}

// The list holds, in order: a new item with nothing to post yet (held as
// its object, ID -5), the keys 1 (a parent kept for the hierarchy, in a
// hierarchy list) and 2, and a new item to create (ID -7 until its post).
// While the post re-keys the new item, the client swaps it with key 1. The
// swap is made the moment the list asks an item who it is after the
// request went out: where a re-keying that looked for its item first and
// replaced it after had its gap. A re-keying that asks nobody meets the
// swap after the post. Either way the new item must end up held by its ID
// where the swap put it, with its flag, and key 1 kept.
TEST(FactoryListRekey, AnItemMovedWhileThePostReKeysItKeepsItsPlaceAndNothingIsOverwritten) {
  struct Case {
    const char* what;
    bool keepHierarchy;
    std::vector<int> flags;
  };
  const Case cases[] = {
      {"flat", false, {}},
      {"hierarchy", true, {1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = std::make_shared<EntitySource>();
    const std::vector<VARIANT> keys = {NumberArg(1), NumberArg(2)};
    CComPtr<IList> list;
    ASSERT_EQ(CreateList(FactoryListSite{{}, u"REQ"}, CBstr(), FactoryListOwner{source, nullptr}, keys, {false, true},
                         c.keepHierarchy, true, &list, -1),
              S_OK);
    CComPtr<ListEntity> added(new ListEntity(-5, true));
    CComPtr<ListEntity> made(new ListEntity(-7, true, true));
    ASSERT_EQ(list->Insert(1, ObjectValue(static_cast<IBaseField*>(added.get()))), S_OK);
    ASSERT_EQ(list->Add(ObjectValue(static_cast<IBaseField*>(made.get()))), S_OK);
    ASSERT_EQ(IdsOf(list.get()), (std::vector<LONG>{-5, 1, 2, -7}));

    bool swapped = false;
    const auto swap = [&] {
      swapped = true;
      EXPECT_EQ(list->Swap(2, 4), S_OK);
    };
    added->onSent = [&] { added->onIdentity = swap; };

    CComPtr<IFactoryList> factoryList;
    ASSERT_EQ(list->QueryInterface(IID_IFactoryList, reinterpret_cast<void**>(&factoryList)), S_OK);
    EXPECT_EQ(factoryList->Post(), S_OK);
    added->onIdentity = nullptr;
    if (!swapped) swap();

    EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{-5, 70, 2, 1}));
    EXPECT_EQ(InFilterFlagsOf(list.get()), c.flags);
  }
}

}  // namespace
}  // namespace qv::testing
