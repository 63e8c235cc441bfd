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

#include "client/core/cached_entity.h"
#include "client/core/cbstr.h"
#include "client/core/cleaning_thread.h"
#include "client/core/com_cache.h"
#include "client/core/data_cache.h"
#include "client/core/disp_cache.h"
#include "client/core/hierarchy_tree_manager.h"
#include "client/core/ref_ptr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"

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

class CProjectData {
 public:
  // sessionRecord: the project's session record text.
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
  int InvalidateDataCache(const CBstr& table, const CBstr& key, LONGLONG maxAge);

  // Object caches. The cache stays valid until Shutdown; use it under
  // Lock().
  CDispCache& GetObjectCacheForTable(const CBstr& table);

  // List caches, per link (its serial id) and table.
  CListCache& GetListCache(ULONG linkId, const CBstr& table);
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

  // One cleaning pass of each kind; the threads run them.
  void CleanObjectCaches();
  void CleanDataCache();
  void CleanListCaches();
  bool ThreadsStarted(bool* objects, bool* data, bool* lists) const;

  // Stops the threads and empties every cache; final.
  void Shutdown();

  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(lock_); }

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
  void StartThread(CCleaningThread& thread, void (CProjectData::*pass)(), const LONG& periodSeconds);

  using TableMap = std::unordered_map<CBstr, std::unique_ptr<CDispCache>, cbstr_hash, cbstr_is_equal>;
  using ListTables = std::unordered_map<CBstr, std::unique_ptr<CListCache>, cbstr_hash, cbstr_is_equal>;

  mutable std::recursive_mutex lock_;
  CDataCache dataCache_;
  TableMap objectCaches_;
  std::map<ULONG, ListTables> listCaches_;
  std::unordered_map<CBstr, CBstr, cbstr_hash, cbstr_is_equal> namedValues_;
  std::map<LONG, RefPtr<CBaseHierarchyTreeManager>> treeManagers_;
  CComPtr<IDispatch> properties_;
  CCleaningThread objectThread_;
  CCleaningThread dataThread_;
  CCleaningThread listThread_;
  bool stopped_ = false;
};
