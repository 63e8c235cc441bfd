#pragma once
// The process-wide store of one open project: its folders and constants as
// the server announced them, and its caches with their cleaning threads.
// Shared by the connections of one server, domain, project and user.
//
// Lock order: the project map's lock, then this store's lock, then a tree
// manager's lock; never the reverse. The folder texts are fixed at
// construction and read without the lock.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "client/core/project/cached_entity.h"
#include "client/core/text/cbstr.h"
#include "client/core/project/cleaning_thread.h"
#include "client/core/project/com_cache.h"
#include "client/core/project/data_cache.h"
#include "client/core/project/disp_cache.h"
#include "client/core/project/hierarchy_tree_manager.h"
#include "client/core/project/project_lock.h"
#include "client/core/project/project_services.h"
#include "client/core/project/related_data_cache.h"
#include "client/core/values/ref_ptr.h"
#include "client/core/project/subscription_registry.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

using CDispCache = CDispCacheOf<ICachedEntity>;
using CListCache = CComCache<CBstr, IUnknown, CComPtr<IUnknown>>;

// Values of the directory type: the folder kinds, and the flag that asks
// for the shared form.
enum tagQvAPI_DIRECTORY : LONG {
  QvOLE_PROJECT_DIRECTORY = 0,
  QvOLE_PROGECT_DIRECTORY = 0,
  QvOLE_BIN_DIRECTORY = 1,
  QvOLE_TEST_DIRECTORY = 2,
  QvOLE_ATTACH_DIRECTORY = 3,
  QvOLE_USER_DIRECTORIES = 4,
  QvOLE_CHECKOUT_DIRECTORY = 8,
  QvOLE_VIEW_DIRECTORY = 16,
  QvOLE_VCSDB_DIRECTORY = 32,
  QvOLE_SITE_REPOS_DIRECTORY = 64,
  QvOLE_SHARED_DIRECTORY = 128,
  QvOLE_RESOURCE_DIRECTORY = 256,
};

class CRemApiLinkXPtr;

class CProjectData {
 public:
  // sessionRecord: the project's session record text. The neighbouring
  // services come from the process's maker as it is now.
  explicit CProjectData(const CBstr& sessionRecord);
  virtual ~CProjectData();
  CProjectData(const CProjectData&) = delete;
  CProjectData& operator=(const CProjectData&) = delete;

  // Empty for a type that names no folder.
  CBstr GetDirectoryPath(LONG directoryType) const;
  // A path below a server-side folder becomes the same path below that
  // folder's shared form (when it has one).
  void ToSharedPath(CBstr& path) const;

  // Data cache.
  int PutDataCacheEntry(const CBstr& table, const CBstr& key, const CBstr& text);
  int TakeDataCacheEntry(const CBstr& table, const CBstr& key, CBstr& text);
  // S_FALSE and an empty text when the entry is missing or empty; the
  // entry stays.
  HRESULT GetDataCacheText(const CBstr& table, const CBstr& key, CBstr& text);
  int InvalidateDataCache(const CBstr& table, const CBstr& key, LONGLONG maxAge);

  // The related-data cache, by entity key text (CRelatedDataCache).
  // An answer's RELATED_DATA value replaces the key's entry.
  void PutRelatedData(const CBstr& key, const CBstr& relatedText);
  void SetCachedValue(const CBstr& key, LONG code, const CBstr& text);
  void SetCachedValue(const CBstr& key, LONG code, LONG index, const CBstr& text);
  // 1 when the key has no entry; else 0 and the code's text (empty when
  // it has none).
  int GetCachedText(const CBstr& key, LONG code, CBstr& text);
  // The same for an index of the code; CRelatedDataCache::kAllIndexes
  // joins all of them in index order.
  int GetCachedText2(const CBstr& key, LONG code, LONG index, CBstr& text);

  // Object caches. The cache stays valid until Shutdown; use it under
  // Lock().
  CDispCache& GetObjectCacheForTable(const CBstr& table);

  // List caches, per link (its serial id) and table. The caches themselves
  // stay inside: RemoveLinkLists may destroy one at any time.
  // The number of lists kept for a link and table; 0 when it has none.
  std::size_t CachedListCount(ULONG linkId, const CBstr& table) const;
  // True on a miss.
  bool GetCachedList(ULONG linkId, const CBstr& table, const CBstr& listKey, CComPtr<IUnknown>& list);
  void PutCachedList(ULONG linkId, const CBstr& table, const CBstr& listKey, IUnknown* list);
  // Mode 0: the key; mode 1: every key beginning with key + "~~", or all
  // with an empty key.
  void RemoveCachedLists(ULONG linkId, const CBstr& table, const CBstr& listKey, LONG mode);
  // A disconnecting link's lists go.
  void RemoveLinkLists(ULONG linkId);
  // Bit 1 objects, bit 2 lists, bit 4 data, of one table.
  void ClearCaches(ULONG linkId, const CBstr& table, LONG flags);

  // Named values.
  void SetNamedValue(const CBstr& name, const CBstr& value);
  void RemoveNamedValue(const CBstr& name);
  void RemoveNamedValueByValue(const CBstr& value);
  // "-1" when absent.
  CBstr GetNamedValue(const CBstr& name);

  // The project's constants object, made on first use; a new reference.
  HRESULT GetProjectProperties(IDispatch** properties);

  // The folder-tree manager of a kind, made on first use.
  RefPtr<CBaseHierarchyTreeManager> GetHierarchyTreeManager(LONG kind);

  // The customization, made and loaded on first use; every call binds it to
  // the caller's link.
  HRESULT GetCustomization(const CRemApiLinkXPtr& link, IDispatch** customization);
  HRESULT GetCustomizationService(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& customization);
  // Without the lock: E_FAIL while none has been made.
  HRESULT GetCustomizationObject(std::shared_ptr<ICustomizationService>* customization) const;
  // Error 1022 when the customization refuses the id.
  HRESULT GetCustomizationList(const CRemApiLinkXPtr& link, LONG listId, IDispatch** list);
  HRESULT GetPermissions(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationPermissions>& permissions);
  // Every subtype object of the table's entity types; E_FAIL when an item
  // is no object (the others are still listed).
  HRESULT GetSubtypeList(const CRemApiLinkXPtr& link, const CBstr& table, IList** list);
  // Error 5100 when no subtype has the name (any case).
  HRESULT GetSubtypeInfo(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& subtype, IDispatch** info);

  // The field metadata, made on first use; null when it cannot be made.
  std::shared_ptr<ISystemFields> SystemFields(const CRemApiLinkXPtr& link);
  void ClearSystemFields();

  HRESULT GetAlertManager(const CRemApiLinkXPtr& link, IDispatch** manager);
  void ReleaseAlertManager();

  // Subscriptions, forwarded to the registry under the lock. A failure of
  // the registry is swallowed; the answering forms then give E_FAIL.
  // Subscribers are told with the lock let go (never call the answering
  // forms, NotifyHandlers or DropCachedObject holding it: debug builds stop
  // at such a call): each is kept alive by a counted reference while it is
  // told, and one that left or went away before its turn is not told.
  void Subscribe(const std::shared_ptr<ISubscriber>& subscriber, const CKeyedText& key, const CKeyedText& targetKey);
  void Unsubscribe(const ISubscriber* subscriber, const CKeyedText& key);
  void MoveSubscriptions(const CKeyedText& oldKey, const CKeyedText& newKey);
  // 1 when the key has no subscriber.
  LONG QuerySubscriber(LONG kind, const CBstr& keyText, LONG& eventValue, CBstr& text, void* argument);
  LONG QuerySubscriberOf(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument);
  LONG NotifyAll(const CKeyedText& key, LONG eventValue, CBstr& text, void* argument);
  LONG NotifyKind(const CKeyedText& key, LONG eventValue, LONG kind, CBstr& text, void* argument);
  void RemoveSubscription(const CKeyedText& key, const ISubscriber* subscriber);

  // Handlers called by NotifyHandlers for their kind, in the order added;
  // called with the lock let go.
  void AddKindHandler(LONG kind, std::shared_ptr<IKindHandler> handler);
  void RemoveKindHandler(LONG kind, const IKindHandler* handler);
  // The last negative answer of the kind's handlers, else 0.
  LONG NotifyHandlers(LONG kind, LONG eventValue, void* argument);

  // Drops the entity of the type and key from its table's object cache and
  // tells its subscriber (event 16), after the lock is let go; the
  // subscriber's answer.
  LONG DropCachedObject(LONG typeId, const CBstr& key, void* argument);

  // One cleaning pass of each kind; the threads run them.
  void CleanObjectCaches();
  void CleanDataCache();
  void CleanListCaches();
  bool ThreadsStarted(bool* objects, bool* data, bool* lists) const;

  // Stops the threads and empties every cache; final.
  void Shutdown();

  std::unique_lock<CProjectLock> Lock() { return std::unique_lock(lock_); }

  // Connections counted in the store (changed under the project map's lock).
  std::atomic<LONG> connectionCount{1};

  // Folders and values of the session record.
  CBstr VMRepository, DBType, DBPath, SharedDBPath, TestRepository, RunRepository, ResourceRepository,
      ResultRepository, BaselineRepository, HistRepository, CheckoutRepository, ViewsRepository, VcsDbRepository,
      SharedTestRepository, SharedViewsRepository, SharedVcsDbRepository, SharedQvRepository,
      SharedCheckoutRepository, AttachmentRepository, SharedAttachmentRepository, BinDir, SharedBinDir,
      ExtendedUDFSupport, OTHER_DIR, OTHER_SHARE_DIR, TypesUnderVcs, ResourceTypesNotUnderVcs, ComponentRepository,
      StylesheetRepository, CommonCFGPath, DefaultCFGPath, DBName, DATACONST;
  LONG RepositoryInDB = 0;
  bool SKIP_DIR_PERM = false;
  bool VCS = false;
  LONG SubjectId = 0;

 private:
  static LONGLONG Now();
  // The subtype collection of a table's entity types and its size; the
  // store's lock is held only while the customization is found.
  HRESULT SubtypesOf(const CRemApiLinkXPtr& link, const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes,
                     LONG* count);
  void StartThread(CCleaningThread& thread, void (CProjectData::*pass)(), const LONG& periodSeconds);
  // The list cache of a link and table, made when missing. The caller holds
  // the lock for as long as it uses the cache.
  CListCache& ListCacheLocked(ULONG linkId, const CBstr& table);

  using TableMap = std::unordered_map<CBstr, std::unique_ptr<CDispCache>, cbstr_key_hash, cbstr_is_equal>;
  using ListTables = std::unordered_map<CBstr, std::unique_ptr<CListCache>, cbstr_key_hash, cbstr_is_equal>;

  // Stops a debug build when the calling thread holds the lock: the
  // members that tell could let go of only their own level of it.
  void ExpectLockNotHeld() const;

  mutable CProjectLock lock_{qv::locks::Rank::kProjectStore, "project store"};
  CDataCache dataCache_;
  CRelatedDataCache relatedData_;
  TableMap objectCaches_;
  std::map<ULONG, ListTables> listCaches_;
  std::unordered_map<CBstr, CBstr, cbstr_key_hash, cbstr_is_equal> namedValues_;
  std::map<LONG, RefPtr<CBaseHierarchyTreeManager>> treeManagers_;
  CComPtr<IDispatch> properties_;
  const std::shared_ptr<IProjectServiceMaker> services_;
  std::atomic<std::shared_ptr<ICustomizationService>> customization_;
  std::shared_ptr<ISystemFields> systemFields_;
  std::shared_ptr<IAlertManagerService> alertManager_;
  std::unique_ptr<ISubscriptionRegistry> subscriptions_;
  std::multimap<LONG, std::shared_ptr<IKindHandler>> kindHandlers_;
  CCleaningThread objectThread_;
  CCleaningThread dataThread_;
  CCleaningThread listThread_;
  bool stopped_ = false;
};
