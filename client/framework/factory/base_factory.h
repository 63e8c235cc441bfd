#pragma once
// CBaseFactory: the base of every entity factory. A factory stands for one
// server table: it makes and caches the table's entity objects and hands
// them their services and field groups, builds the list request the server
// answers with keys and field values, reads that answer into the list's
// keys and the project's data cache, keeps the table's lists in the
// project's list cache and removes items. The automation classes of the
// factories build on it and supply what differs per table: the entity
// object, the server calls, the automation item.
//
// Lock order: the factory's lock (re-entrant, held for a whole operation),
// then an entity's, then the project store's. Items are subscribed for
// project notifications after the factory's lock is left.
#include <array>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/project/subscription_registry.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "client/framework/factory/factory_entity.h"
#include "client/framework/factory/field_group_list.h"
#include "client/framework/factory/list_params.h"
#include "client/framework/filter_objects/filter_sources.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"
#include "platform/errors/com_error.h"
#include "platform/system/critical_section.h"
#include "platform/locks/ranked.h"

class CFactoryFilterSource;
class CFactoryGroupingSource;
class CFactoryListSource;
class CFactorySubscriber;

class CBaseFactory : public ISubscriber, public IFilterFactory {
 public:
  static constexpr int kFieldGroups = 4;
  static constexpr LONG kFactoryKindBit = 0x8000;

  CBaseFactory(LONG typeCode, const CBstr& tableName);
  ~CBaseFactory() override;
  CBaseFactory(const CBaseFactory&) = delete;
  CBaseFactory& operator=(const CBaseFactory&) = delete;

  // The type of a factory known only from its entity type's record.
  void SetFieldType(const EntityTypeInfo* typeInfo);
  const CBstr& TableName() const { return tableName_; }
  LONG TypeCode() const { return typeCode_; }

  // ---- binding ------------------------------------------------------------
  // Binds the factory to the link's open project under the owner's key
  // (a number is made the key text of that id in the owner's table): 1021
  // without a connected project, 5010 when the project store is missing.
  // Subscribes the factory for project notifications below the owner's key
  // (leaving a registration it had) and fills the field groups.
  virtual HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                    const CRemApiLinkXPtr& link);
  HRESULT GetOwnerKeyText(CBstr& text);
  // The text the factory's lists are told apart by in the project's list
  // cache (their keys begin with it): the owner's key text once bound.
  virtual CBstr GetIdentityText();
  // Where the factory keeps its lists: its project (none while unbound),
  // the link's id, the table and the text the lists' keys begin with.
  void GetListCacheScope(RefPtr<CProjectData>& project, ULONG& linkId, CBstr& table, CBstr& keyText);
  // The owner's entity type code; -1 while the factory has no owner.
  LONG GetOwnerTypeCode();
  // Sends a notification to the subscriber of the owner's own key (a key
  // seen through a trace without its "~~TRACED_" part): its answer, or
  // S_FALSE when nobody listens.
  HRESULT NotifyOwner(LONG& code, CBstr& text);
  // 9: the owner was posted (text: its new key text): the factory takes
  // the owner's new key, its registration moves there and its new items
  // have a posted owner; 13: refresh, the table's lists go. S_OK.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  // Binding to a parent entity is for the factories that have one: the
  // base clears the owner key and answers E_NOTIMPL.
  virtual HRESULT InitializeForParent(const EntityTypeInfo* creator, LONG ownerTypeCode, VARIANT* ownerKey,
                                      bool ownerIsVirtual, const CRemApiLinkXPtr& link);
  // The column prefix of the table's version column ("TS_" for tests);
  // empty in the base.
  virtual HRESULT GetColumnPrefix(CBstr& prefix);
  // The id of the table's default subtype, from the project's
  // customization.
  HRESULT GetDefaultSubtypeId(CBstr& id);
  // The fields of a check-in or check-out answer into the data cache, under
  // each record's versioned key and its plain key.
  HRESULT StoreFetchedFields(const CBstr& answer);

  // ---- field groups -------------------------------------------------------
  virtual HRESULT FillQvFields();
  // Adds the fields of a table to the groups, by the rules FillQvFields
  // fills them with for the factory's own table.
  HRESULT FillQvFieldsOfTable(const CBstr& table);
  HRESULT FillQvFieldsAt(int group, const CBstr& selection);
  // The first of groups 0, 1, 2 holding the name; -1 and S_FALSE for none.
  // A view, not a WideArg: it travels in two registers, where a WideArg is
  // built on the stack and copied to the argument area, a stalled reload
  // that cost a late-bound FetchLevel a tenth of its time.
  HRESULT GetFieldGroupOfField(std::u16string_view name, short* group);
  // Moves the name into group 0, 1 or 2.
  HRESULT SetFieldGroupOfField(const CBstr& name, short group);
  // Adds names to the virtual fields (group 3), in order, once each.
  HRESULT AddVirtualFields(const std::vector<CBstr>& names);
  // Empties the virtual fields, to be filled again (FillQvFields).
  void ClearVirtualFields();
  // The virtual fields' names as now.
  std::vector<CBstr> VirtualFieldNames();
  // Group 0's names that group 3 lacks, joined by ",": the fields a list
  // asks for unless it names its own.
  virtual CBstr GetDefaultFieldsText();
  HRESULT GetFieldsText(BSTR* text);

  // ---- lists --------------------------------------------------------------
  // The table's list fetch: BuildListRequest, the server call, then
  // ReadListAnswer.
  virtual HRESULT FetchList(FetchListParams& params) = 0;
  // Writes GROUPING, FETCH_LIMIT, IDS, FIELDS and LIMIT into the request;
  // true when the filter asked for grouping.
  bool BuildListRequest(const CBstr& filter, const CBstr& fields, LONG limit, CFrec& request,
                        std::map<LONG, CBstr>& groupingFields);
  HRESULT ReadListAnswer(CFillFieldsParams& params);
  // The record names a TABLE_NAME other than the factory's.
  bool IsOtherTable(const CFrec& record) const;
  // A record without ID of another table.
  virtual HRESULT HandleOtherTableEntity(const CRemApiLinkXPtr& link, const CFrec& record);
  // What the factory's answer intake does with a text another factory's
  // list answer carried: read as a list answer of this table, the keys
  // dropped.
  HRESULT TakeAnswerText(const CBstr& text);
  // A record with ID of another table: handed to that table's factory.
  HRESULT ForwardRecordToFactory(const CRemApiLinkXPtr& link, const CFrec& record);
  // The keys of a filter straight from the server, the table's cached
  // lists and field values dropped first; the cached items of the keys are
  // told to refresh. "[empty]": S_FALSE and nothing sent.
  // The in-filter flags and the total are filled as a list fetch fills
  // them, when asked for.
  HRESULT FetchItemArray(const CBstr& filter, VARIANT* keys, std::vector<bool>* inFilter = nullptr,
                         LONG* total = nullptr, IGroupingItemReader* grouping = nullptr);

  // ---- list cache ---------------------------------------------------------
  HRESULT PutCachedList(const CBstr& filter, IList* list);
  // The list cached under the filter; S_FALSE and none on a miss.
  HRESULT GetCachedList(const CBstr& filter, IList** list);
  // "[empty]": every list of the factory's owner; else the filter's list.
  HRESULT RemoveCachedList(const CBstr& filter);
  // Drops the lists when the user may add items; the permission's answer.
  virtual HRESULT InvalidateListCache();
  // The keys of a filter's items read again from the server
  // (FetchItemArray: past the cache, the table's cached lists and values
  // dropped, the cached items told to refresh), as an array of VARIANTs.
  HRESULT ListRefresh(const CBstr& filter, VARIANT* keys);

  // ---- batch lock (factory_batch_lock.cpp) --------------------------------
  // Locks every entity of the list with one ObjectLock call
  // (LockEntitiesOfList, batch_lock.h); takes no lock of the factory.
  // 10750 when the server does not know an entity.
  HRESULT LockList(IList* entities);

  // What the factory's lists keep alive of it while a caller holds them:
  // its automation object; null for a factory that has none.
  virtual IUnknown* ListKeeper() { return nullptr; }

  // ---- items --------------------------------------------------------------
  // Makes a new, unbound entity object of the table (a CFactoryEntity
  // made on ItemBinding()).
  virtual HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) = 0;
  virtual HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link);
  virtual HRESULT KeyToText(const VARIANT& key, CBstr& text);
  // The id a new entity of the key is made with (InitializeEntity): the
  // key itself in the base. A class whose keys are not ids (a test
  // instance's test and instance number) gives the id they name, or -1.
  virtual HRESULT EntityIdOfKey(const VARIANT& key, VARIANT* id);
  HRESULT CacheItem(const RefPtr<ICachedEntity>& item);
  HRESULT UncacheItem(const VARIANT& key);
  HRESULT FindCachedItem(const VARIANT& key, RefPtr<ICachedEntity>& item);
  // The item of a key, made and cached on first use; VT_NULL: a new
  // virtual item every time. ref (optional) keeps it.
  HRESULT GetItem(const VARIANT& key, CQvBaseField** item, RefPtr<ICachedEntity>* ref = nullptr);
  // The automation item of a key (the automation class's Item).
  virtual HRESULT get_Item(const VARIANT& key, IDispatch** item) = 0;
  // The item's ID.
  virtual HRESULT GetItemId(IDispatch* item, VARIANT* id);

  // ---- removal ------------------------------------------------------------
  // Removes the items of a key, an array of keys, a list or an item: the
  // server's removal (BeforeRemoveItems) for the posted ones, then the
  // object cache. OnDeletingItem may refuse (1800). The sinks are called
  // with the factory's lock let go: not to be called under it.
  HRESULT RemoveItems(const VARIANT& keys, bool checkPermission);
  // 1 skips the per-item permission check.
  virtual LONG PrepareRemoveItems() { return 0; }
  virtual HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request);
  virtual HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request);
  virtual HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table);
  // S_OK allows; 1 when the table has no add mask.
  virtual HRESULT CheckCanAddItem();

  // ---- lists and filters --------------------------------------------------
  // The list of a filter text (NewListText tells how the text is read):
  // the list cache first, else the table's list fetch, the items in answer
  // order, and the new list kept in the cache unless the text passes it by.
  // "[Filter]" alone is fetched as no filter and kept under the empty text.
  // A text that starts with "[force_refresh]" fetches past the cache (the
  // table's cached lists go, the keys' cached items are told to refresh).
  // "[empty]": an empty list, sent nowhere and not cached. Never throws: an
  // exception on the way is its COM error's HRESULT, else error 5000.
  HRESULT NewList(const CBstr& filterText, IList** list) override;
  // NewList with the grouping manager (its IGroupingContext) that asked for
  // the list: the answer reader builds the groups through it and leaves
  // them in the list cache under "GROUPING" + the text without the
  // "[force_refresh]" marker. A cached list answers only while its groups
  // are cached too. Null grouping: NewList.
  HRESULT NewListInternal(const CBstr& filterText, IUnknown* grouping, IList** list);
  // Reads every item of a list again from the server.
  HRESULT RefreshList(IList* list) override;
  // The table's field objects, from the project's field metadata.
  HRESULT Fields(IList** fields) override;
  // A new filter of the table's lists bound to this factory (a hierarchy
  // filter for a table of tree-shaped entities).
  HRESULT NewFilter(IDispatch** filter) override;
  // The factory's answers about entity subtypes: the factory classes that
  // carry ISupportEntityTypes hand it out; the base has none.
  HRESULT EntityTypes(ISupportEntityTypes** types) override;

  // ---- grouping -----------------------------------------------------------
  HRESULT GetGroupingSupported(VARIANT_BOOL* supported) const;
  // A new grouping manager of the factory's lists; E_NOTIMPL for a table
  // whose lists the server does not group. The manager holds the factory
  // through a source the factory detaches when it goes.
  HRESULT GetGroupingManager(IDispatch** manager);

  // A new history object of the whole table (no item's key), bound to the
  // factory's link: the history subsystem's (entity_subsystems.h).
  HRESULT GetHistory(IDispatch** history);

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }
  // Holds the factory's lock for one block, also when an exception leaves
  // it. The lock is re-entrant: a guard may be built while the same thread
  // already holds it.
  class ScopedLock {
   public:
    explicit ScopedLock(CBaseFactory* factory) : factory_(factory) { factory_->Lock(); }
    ~ScopedLock() { factory_->Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

   private:
    CBaseFactory* const factory_;
  };

  // The entity type record SetFieldType gave; null for a factory of a
  // fixed table.
  const EntityTypeInfo* FieldType() const { return typeInfo_; }
  // Detaches what the project, the filters, the lists and the grouping
  // managers reach the factory through: a notification or a call under way
  // on another thread finishes first, later ones reach nothing. The
  // factory's automation object calls it before any part of the factory
  // goes, as they would call members of the classes derived from this one;
  // the destructor calls it again for a factory without one.
  void StopNotifications();
  bool OwnerIsVirtual() {
    const qv::sys::CriticalSectionLock guard(lock_);
    return ownerIsVirtual_;
  }
  // Marks the items made until it is cleared as new ones (AddItem).
  void SetItemNew(bool isNew) {
    const qv::sys::CriticalSectionLock guard(lock_);
    itemNew_ = isNew;
  }

  // What the operations every factory class shares (mail, the clipboard)
  // work with: the link and project the factory is bound to (empty before
  // InitializeFactory), its server calls and its errors.
  CRemApiLinkXPtr Link();
  RefPtr<CProjectData> Project();
  // The user session of that link (null without one), read in place: a
  // copy of the link would count the server and the context up and down
  // again only to reach it.
  std::shared_ptr<CQvUserSession> UserSession();
  // Sends a request with one of the server interface's members over the
  // factory's link; a server failure is the factory's error.
  HRESULT CallServer(CProjectEntityServer::FetchMember member, const CFrec& request, CBstr& answer);
  // An error of the factory, with its text.
  HRESULT Fail(LONG code, const OLECHAR* text) const;
  // A caught COM error as the factory's error.
  HRESULT Fail(const qv::ComError& error) const;
  // Inside a catch block of a COM entry: the exception being handled as
  // the factory's error, a COM error as its own HRESULT, anything else as
  // error 5000, so that no exception leaves the entry.
  HRESULT FailCaught() const;
  // Runs body so that no exception leaves it: a COM error is the
  // factory's error, a failed allocation E_OUTOFMEMORY, anything else
  // error 5000 "Unknown error".
  template <class Body>
  HRESULT FailOnThrow(Body body) const {
    try {
      return body();
    } catch (const qv::ComError& error) {
      return Fail(error);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return Fail(5000, u"Unknown error");
    }
  }
  // The list the factory hands out for the keys of a fetch (null: an empty
  // list its caller fills), made for the filter text given; the operations
  // that list the server's answers themselves (the text search) make
  // theirs here too, so that every list of the factory is one kind.
  // keepHierarchy: a list that keeps the parents of the matches, with the
  // fetch's in-filter flags (CreateList, client/framework/lists).
  HRESULT MakeList(const CBstr& filter, FetchListParams* fetched, IList** list, bool keepHierarchy = false);

 protected:
  // The owner key text a factory of the owned family starts with, before
  // it is bound ("-1"); also the key its own subscription starts with.
  void SetInitialOwnerKey(const CBstr& text);
  // What every item shares: the type and the services bound to the
  // project; null before InitializeFactory.
  std::shared_ptr<CItemBinding> ItemBinding();
  // The table's fetch and post calls; the items' services send through
  // them. Null post: the table's items are not posted.
  virtual CProjectEntityServer::FetchMember FetchCall() const = 0;
  virtual CProjectEntityServer::FetchMember PostCall() const { return nullptr; }
  // Whether the table's entities form a tree, whose filters keep the
  // ancestors of the rows they select.
  virtual bool IsHierarchical() const { return false; }
  // The connection's item events, when it has sinks to fire them on;
  // called with the factory's lock let go.
  bool FireDeletingItem(IDispatch* item);
  void FireDeleteItem();

  qv::locks::CriticalSection lock_{qv::locks::Rank::kFactory, "factory"};
  CRemApiLinkXPtr link_;
  RefPtr<CProjectData> project_;

 private:
  struct KeyRecord {
    LONG code = -1;
    CBstr text;
  };
  // The list cache's key of a filter.
  CBstr ListKey(const CBstr& filter);
  // Ends the factory's registration among its project's subscribers.
  void LeaveProject();
  HRESULT CollectRemoval(const VARIANT& key, bool checkPermission, std::u16string& ids);
  HRESULT RemoveOne(IDispatch* item, bool checkPermission, std::u16string& ids);
  // The server's and the object cache's removal of the ids (joined by ","),
  // under the factory's lock.
  HRESULT RemoveCollected(const CBstr& ids);
  // The link and table the item events name, read under the lock.
  void EventTarget(CRemApiLinkXPtr& link, CBstr& table);
  // The cache's answer, else the fetch (grouped through the manager's
  // context when one is given).
  HRESULT NewListRoads(NewListText request, IUnknown* grouping, IList** list);
  // Under the factory's lock: the empty list, the forced fetch or the
  // table's list fetch, the list made of it and kept in the cache.
  HRESULT FetchListOfItems(NewListText& request, IGroupingItemReader* grouping, IList** list);
  // FetchItemArray's keys, flags and total into the fetch's record.
  HRESULT FetchKeysPastCache(const CBstr& text, FetchListParams& params);
  HRESULT ListThroughGrouping(NewListText& request, IUnknown* grouping, IList** list);

  CBstr tableName_;
  LONG typeCode_;
  bool ownerIsVirtual_ = false;
  bool itemNew_ = false;
  const EntityTypeInfo* typeInfo_ = nullptr;
  std::array<std::shared_ptr<FieldGroupList>, kFieldGroups> groups_;
  KeyRecord ownerKey_;
  KeyRecord subscriptionKey_;
  std::shared_ptr<CItemBinding> binding_;
  // The owner's key parsed once for KeyToText, and the text it was parsed
  // from.
  std::unique_ptr<CExtensibleID> ownerKeyParsed_;
  CBstr ownerKeyParsedFrom_;
  // What the factory's filters hold; detached when the factory goes.
  const std::shared_ptr<CFactoryFilterSource> filterSource_;
  // What the factory's grouping managers hold; detached when it goes.
  const std::shared_ptr<CFactoryGroupingSource> groupingSource_;
  // What the factory's lists hold; detached when it goes.
  const std::shared_ptr<CFactoryListSource> listSource_;
  // What the project tells the factory's notifications through, under the
  // subscription key once bound; detached when the factory goes.
  const std::shared_ptr<CFactorySubscriber> subscriber_;
};
