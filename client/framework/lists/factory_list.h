#pragma once
// CBaseFactoryList: the list a factory hands out for a filter. It holds the
// keys of the items the server answered and asks its owner (the factory,
// through IFactoryListItemSource) for the object of a key when the item is
// read; the last 10 objects read are kept, so that a client walking the
// list does not have each one made twice. It can post every changed item
// in one request.
//
// Two ways to hold items, fixed when the list is made: by key (an owner
// that makes the objects, key mode) or the objects themselves (item mode:
// a list the caller fills). Either way only entity objects go in. In key
// mode an object that is added is kept as its ID, except a new entity not
// posted yet, which is kept as the object until a post gives it its ID:
// the factory may not be able to make it again from its temporary ID.
//
// Positions are 1-based; a bad position is 0x80070585 from get_Item and
// put_Item and E_INVALIDARG from every other member; nothing changes on an
// error. The items are kept in a value list of the client core, whose own
// lock guards each operation (a bounds check and its change in one hold);
// the owner and the items' objects are called with no lock of the list
// held, since the factory's and the entities' locks come before it.
//
// The item operations (0-based) are virtual: a list that keeps something
// per item (the in-filter flags of a hierarchy list) keeps it in step in
// its overrides.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "client/core/factories/factory_list_items.h"
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/variant_list.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/idl/list.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

// What a new factory list is made with.
struct FactoryListContents {
  CRemApiLinkXPtr link;
  CBstr tableName;
  CBstr filterText;
  // Null: the list has no owner and holds its items itself.
  std::shared_ptr<IFactoryListItemSource> owner;
  // The owner's automation object, which the list keeps alive while any
  // caller holds the list (null: nothing to keep).
  CComPtr<IUnknown> keeper;
  // With an owner: true holds keys (the keys below), false the objects a
  // caller adds.
  bool keyMode = false;
  std::vector<VARIANT> keys;
  // One per item when there are any.
  std::vector<LONG> ratios;
  // The server's count of all matches; -1 when there is none.
  LONG totalCount = -1;
};

class CBaseFactoryList : public CComObjectRootEx<CComMultiThreadModel>,
                         public IDispatchImpl<IFactoryList>,
                         public IDispatchImpl<IList2>,
                         public IDispatchImpl<_IListEx>,
                         public ISupportErrorInfoImpl<&IID_IFactoryList>,
                         public ISupportTotalCount {
 public:
  QV_INTERFACE_MAP_BEGIN(CBaseFactoryList)
    QV_INTERFACE(IFactoryList)
    QV_INTERFACE_AS(IList, IFactoryList)
    QV_INTERFACE_AS(IDispatch, IFactoryList)
    QV_INTERFACE(IList2)
    QV_INTERFACE(_IListEx)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(ISupportTotalCount)
  QV_INTERFACE_MAP_END()

  // Win32 error 1413, "invalid index", as an HRESULT.
  static constexpr HRESULT kInvalidIndex = static_cast<HRESULT>(0x80070585);
  // What _AfterPost_ is told when the post released the item's lock.
  static constexpr const OLECHAR* kUnlockListEntities = u"UNLOCK_LIST_ENTITIES";
  // How many objects read are kept.
  static constexpr std::size_t kKeptObjects = 10;

  CBaseFactoryList();
  virtual ~CBaseFactoryList();

  // Fills a new list; before it is handed out.
  HRESULT Initialize(const FactoryListContents& contents);
  bool KeyMode() const { return keyMode_; }

  // ---- the owner's lifetime -------------------------------------------------
  // A list keeps its owner's automation object alive while somebody holds
  // the list, so that a script may drop the factory and go on reading the
  // list. The project's list cache is no such holder: it holds a list
  // through CCachedFactoryList, and a list held only there lets its owner
  // go, or the cache would keep every factory that filled it alive.
  // A factory that hands a cached list out again binds it to itself first
  // (the list's first owner may be gone). The object kept before is handed
  // back for the caller to let go once it holds no lock: it may be the last
  // hold on another factory.
  CComPtr<IUnknown> BindOwner(const std::shared_ptr<IFactoryListItemSource>& owner, IUnknown* keeper);
  void AddCacheHold();
  void RemoveCacheHold();
  // CComObject's Release goes through here: the count falling to the
  // cache's holds lets the owner go.
  ULONG InternalRelease();

  // ---- IList ----------------------------------------------------------------
  HRESULT get_Count(LONG* count) override;
  // Key mode: the owner's object of the key.
  HRESULT get_Item(LONG index, VARIANT* item) override;
  // Walks the items' objects as they are now; keeps the list alive.
  HRESULT get__NewEnum(IUnknown** items) override;
  HRESULT Add(VARIANT item) override;
  HRESULT Remove(LONG index) override;
  // The position must name an existing item: appending is Add's.
  HRESULT Insert(LONG index, VARIANT item) override;
  HRESULT Swap(LONG first, LONG second) override;

  // ---- IFactoryList -----------------------------------------------------------
  HRESULT get_Fields(IList** fields) override;
  // Key mode: the owner's keys of the list's filter replace the keys; item
  // mode: each item reads itself again.
  HRESULT Refresh() override;
  // (factory_list_post.cpp)
  HRESULT Post() override;
  HRESULT get_Ratio(LONG index, LONG* ratio) override;
  // Key mode compares keys: an object by its ID.
  HRESULT IndexOfItem(VARIANT item, LONG* index) override;

  // ---- IList2 -----------------------------------------------------------------
  HRESULT put_Item(LONG index, VARIANT item) override;
  HRESULT Clear() override;
  HRESULT CopyFrom(IEnumVARIANT* source, LONG count) override;

  // ---- _IListEx, ISupportTotalCount -------------------------------------------
  HRESULT IsIdListSupported(VARIANT_BOOL* supported) override;
  HRESULT GetIdList(IList** ids) override;
  // The server's total, or the items held when there is none.
  HRESULT get_TotalCount(LONG* count) override;

  // ---- item operations (0-based) ------------------------------------------------
  // Only entity objects: VT_DISPATCH, also by reference.
  virtual bool IsValidItem(const VARIANT& item);
  virtual void ClearItems();
  virtual HRESULT ReserveItems(std::size_t count);
  virtual HRESULT AppendItem(const VARIANT& item);
  virtual HRESULT InsertItemAt(std::size_t slot, const VARIANT& item);
  virtual HRESULT RemoveItemAt(std::size_t slot);
  virtual HRESULT ReplaceItemAt(std::size_t slot, const VARIANT& item);
  virtual HRESULT SwapItems(std::size_t first, std::size_t second);
  // Key mode: each key as it is held (an object kept for want of an ID:
  // its ID); item mode: each entity's ID.
  virtual HRESULT CopyIdsTo(IList* ids);
  virtual bool HoldsObjects() { return true; }

 protected:
  // The object of the item at a 0-based slot; a walk over the list hands
  // in the keys it took once, for the objects' neighbourhood. A slot past
  // the end (the list got shorter meanwhile) is kInvalidIndex.
  HRESULT ObjectAt(std::size_t slot, IDispatch** object, const std::vector<VARIANT>* keys = nullptr);
  // Copies of what is held for every item, in order.
  std::vector<VARIANT> KeySnapshot();
  // What is held for an item: in key mode its key (see above).
  HRESULT HeldValueOf(const VARIANT& item, VARIANT* held);
  // After a post: the item held as `was` is held by its object's ID (a
  // created item's real one); the failure of an object that cannot say.
  HRESULT Rekey(const VARIANT& was, IDispatch* object);
  LONG ItemCount();
  // The owner as it is bound now; null when there is none.
  std::shared_ptr<IFactoryListItemSource> Owner();

  CRemApiLinkXPtr link_;
  CBstr tableName_;
  CBstr filterText_;
  bool keyMode_ = false;
  std::vector<LONG> ratios_;
  LONG totalCount_ = -1;

 private:
  void KeepRead(IDispatch* object);

  // The owner, its automation object and the cache's holds; a leaf lock.
  std::mutex ownerLock_;
  std::shared_ptr<IFactoryListItemSource> owner_;
  CComPtr<IUnknown> keeper_;
  ULONG cacheHolds_ = 0;

  // The held values; made with the list.
  CVariantList* store_ = nullptr;
  CComPtr<IList> storeRef_;
  // The last objects read, a ring; its own leaf lock.
  std::mutex keptLock_;
  std::array<CComPtr<IDispatch>, kKeptObjects> kept_;
  std::size_t nextKept_ = 0;
};

// What the project's list cache holds of a factory list: its queries
// answer the list's faces, but the hold does not count as a caller's, so
// the list does not keep its owner alive for the cache.
class CCachedFactoryList final : public IUnknown {
 public:
  // A new holder of the list, with one reference.
  static HRESULT Create(CBaseFactoryList* list, IUnknown** holder);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

 private:
  explicit CCachedFactoryList(CBaseFactoryList* list);
  ~CCachedFactoryList();

  std::atomic<ULONG> count_{1};
  CBaseFactoryList* const list_;
  CComPtr<IFactoryList> listRef_;
};

// The list of a factory: the object handed to clients. Late-bound
// clients reach its faces through XMultiDualImpl: the list's own face (it
// stands twice, so that IList2's names come third) and IList2, whose
// Clear and CopyFrom carry 2 in the high word of their ids.
class CFactoryList : public XMultiDualImpl,
                     public CBaseFactoryList,
                     public CComCoClass<CFactoryList, &CLSID_FactoryList> {
 public:
  QV_INTERFACE_MAP_BEGIN(CFactoryList)
    QV_INTERFACE(IFactoryList)
    QV_INTERFACE_AS(IList, IFactoryList)
    QV_INTERFACE(IList2)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(_IListEx)
    QV_INTERFACE(ISupportTotalCount)
  QV_INTERFACE_MAP_END()

  CFactoryList();

  // A new list filled with the contents, asked for IList.
  static HRESULT Create(const FactoryListContents& contents, IList** list);
};
