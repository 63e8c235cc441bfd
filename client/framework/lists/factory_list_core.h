#pragma once
// CFactoryListCore: what every list a factory hands out does, whatever its
// automation face. It holds the keys of the items the server answered and
// asks its owner (the factory, through IFactoryListItemSource) for the
// object of a key when the item is read; the last 10 objects read are
// kept, so that a client walking the list does not have each one made
// twice. It can post every changed item in one request.
//
// Two ways to hold items, fixed when the list is made: by key (an owner
// that makes the objects, key mode) or the objects themselves (item mode:
// a list the caller fills). Either way only entity objects go in. In key
// mode an object that is added is kept as its ID, except a new entity not
// posted yet, which is kept as the object until a post gives it its ID:
// the factory may not be able to make it again from its temporary ID.
//
// Positions are 1-based; a bad position is 0x80070585 from get_Item and
// put_Item and E_INVALIDARG from every other member; a bad item (not an
// entity object, or a null one) is E_INVALIDARG everywhere; nothing
// changes on an error. The items are kept in a value list of the client core, whose own
// lock guards each operation (a bounds check and its change in one hold);
// the owner and the items' objects are called with no lock of the list
// held, since the factory's and the entities' locks come before it.
//
// The item operations (0-based) are virtual: a list that keeps something
// per item (the in-filter flags of a hierarchy list) keeps it in step in
// its overrides. The automation faces are the list classes'
// (base_factory_list.h), which hand every member to the members here.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "client/core/factories/factory_list_items.h"
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/variant_list.h"
#include "client/idl/list.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CFactoryListCore {
 public:
  // Win32 error 1413, "invalid index", as an HRESULT.
  static constexpr HRESULT kInvalidIndex = static_cast<HRESULT>(0x80070585);
  // What _AfterPost_ is told when the post released the item's lock.
  static constexpr const OLECHAR* kUnlockListEntities = u"UNLOCK_LIST_ENTITIES";
  // How many objects read are kept.
  static constexpr std::size_t kKeptObjects = 10;

  CFactoryListCore() = default;
  virtual ~CFactoryListCore();
  CFactoryListCore(const CFactoryListCore&) = delete;
  CFactoryListCore& operator=(const CFactoryListCore&) = delete;

  // ---- what a new list is handed, before it is handed out -------------------
  // The list's own face: what walkers and the cache's holder keep alive.
  virtual IFactoryList* FactoryFace() = 0;
  void SetSource(const CRemApiLinkXPtr& link, const CBstr& tableName, const CBstr& filterText);
  // Key mode asked with a null owner stays item mode: nobody could make
  // the object of a key. keeper: the owner's automation object, which the
  // list keeps alive while any caller holds it (null: nothing to keep).
  void SetOwner(const std::shared_ptr<IFactoryListItemSource>& owner, IUnknown* keeper, bool keyMode);
  // Replaces the items by copies of the keys, in order.
  HRESULT SetKeys(const std::vector<VARIANT>& keys);
  // The server's count of all matches; -1 when there is none.
  void SetTotalCount(LONG total);
  // What one record of a record stream gives the list (factory_list_records.cpp).
  enum class RecordKey {
    kNumber,  // the key field as a number (VT_I4); a record without it is an error
    kText,    // the key field's text (VT_BSTR); a record without it gives ""
  };
  // Replaces the items by the keys of the records of the text, in order,
  // and the ratios by the "Ratio" of each record that has one. A record
  // without a number key, or text that is not records, is error 1011
  // "Invalid key value." and leaves the list empty. An empty text empties
  // the list.
  HRESULT SetItemsFromRecords(const CBstr& records, const CBstr& keyField, RecordKey shape);
  // The ratios the items hold, in item order: those of the filled records
  // that had one, where the items stand now.
  std::vector<LONG> Ratios();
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

  // ---- IList ----------------------------------------------------------------
  HRESULT get_Count(LONG* count);
  // Key mode: the owner's object of the key.
  HRESULT get_Item(LONG index, VARIANT* item);
  // Walks the items' objects as they are now; keeps the list alive.
  HRESULT get__NewEnum(IUnknown** items);
  HRESULT Add(VARIANT item);
  HRESULT Remove(LONG index);
  // The position must name an existing item: appending is Add's.
  HRESULT Insert(LONG index, VARIANT item);
  HRESULT Swap(LONG first, LONG second);

  // ---- IFactoryList -----------------------------------------------------------
  HRESULT get_Fields(IList** fields);
  // Key mode: the owner's keys of the list's filter replace the keys; item
  // mode: each item reads itself again.
  HRESULT Refresh();
  // (factory_list_post.cpp)
  HRESULT Post();
  HRESULT get_Ratio(LONG index, LONG* ratio);
  // Key mode compares keys: an object by its ID.
  HRESULT IndexOfItem(VARIANT item, LONG* index);

  // ---- IList2 -----------------------------------------------------------------
  HRESULT put_Item(LONG index, VARIANT item);
  HRESULT Clear();
  HRESULT CopyFrom(IEnumVARIANT* source, LONG count);

  // ---- _IListEx, ISupportTotalCount -------------------------------------------
  HRESULT IsIdListSupported(VARIANT_BOOL* supported);
  HRESULT GetIdList(IList** ids);
  // The server's total, or the items held when there is none.
  HRESULT get_TotalCount(LONG* count);

  // ---- item operations (0-based) ------------------------------------------------
  // Only entity objects: VT_DISPATCH, also by reference.
  virtual bool IsValidItem(const VARIANT& item);
  virtual void ClearItems();
  virtual HRESULT ReserveItems(std::size_t count);
  virtual HRESULT AppendItem(const VARIANT& item);
  virtual HRESULT InsertItemAt(std::size_t slot, const VARIANT& item);
  virtual HRESULT RemoveItemAt(std::size_t slot);
  // put_Item's step: a slot that is gone is kInvalidIndex, what the item
  // answers (its ID) passes on as it is.
  virtual HRESULT ReplaceItemAt(std::size_t slot, const VARIANT& item);
  virtual HRESULT SwapItems(std::size_t first, std::size_t second);
  // Key mode: each key as it is held (an object kept for want of an ID:
  // its ID); item mode: each entity's ID.
  virtual HRESULT CopyIdsTo(IList* ids);
  virtual bool HoldsObjects() { return true; }

 protected:
  // The value store; the list classes make it as their object is built
  // (E_OUTOFMEMORY fails the creation).
  HRESULT MakeStore();
  // The owner lock, held by the list classes' release around the count's
  // fall; with it held: the automation object kept for the owner when
  // only the cache's holds are left, for the caller to let go after it.
  qv::locks::Mutex& OwnerLock() { return ownerLock_; }
  CComPtr<IUnknown> TakeKeeperIfOnlyCached(ULONG left);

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
  // The item stays where it is, with whatever the list keeps for it.
  HRESULT Rekey(const VARIANT& was, IDispatch* object);
  LONG ItemCount();
  // The owner as it is bound now; null when there is none.
  std::shared_ptr<IFactoryListItemSource> Owner();

  CRemApiLinkXPtr link_;
  CBstr tableName_;
  CBstr filterText_;
  bool keyMode_ = false;
  LONG totalCount_ = -1;

 private:
  void KeepRead(IDispatch* object);
  // Whether the ratios stand one slot per item, so that an item operation
  // moves them with the items; they do from a fill from records on.
  bool RatiosInStep();
  // Room for one more slot, taken before the item goes in, so that the
  // slot cannot fail to follow it.
  HRESULT RoomForOneMoreRatio();
  void GiveUpRatios();

  // One slot per item of a list filled from records: the record's ratio,
  // or none (a record without one, an item a client put in). The slots
  // move with the items (add, insert, remove, replace, swap), so a ratio
  // stays with its item; Ratio answers only while every item has one. A
  // leaf lock, never held while the store's is; like a hierarchy list's
  // flags, slots that fell out of step with the items are given up.
  qv::locks::Mutex ratiosLock_{qv::locks::Rank::kLeaf, "factory list ratios"};
  std::vector<std::optional<LONG>> ratios_;

  // The owner, its automation object and the cache's holds; a leaf lock.
  qv::locks::Mutex ownerLock_{qv::locks::Rank::kLeaf, "factory list owner"};
  std::shared_ptr<IFactoryListItemSource> owner_;
  CComPtr<IUnknown> keeper_;
  ULONG cacheHolds_ = 0;

  // The held values; made with the list.
  CVariantList* store_ = nullptr;
  CComPtr<IList> storeRef_;
  // The last objects read, a ring; its own leaf lock.
  qv::locks::Mutex keptLock_{qv::locks::Rank::kLeaf, "factory list ring"};
  std::array<CComPtr<IDispatch>, kKeptObjects> kept_;
  std::size_t nextKept_ = 0;
};
