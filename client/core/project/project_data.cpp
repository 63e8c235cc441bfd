/*
 * Holds what the callers of one project share: the session record's folders and switches, caches
 * of texts, objects and lists, and services made on first use. The caches and registries are
 * worked on under the store's lock, and using a cache starts the cleaning thread whose pass later
 * takes that same lock. Subscribers and handlers are told with the lock let go, because entity and
 * factory locks come before it. Shutdown bars new threads, stops the running ones without the
 * lock, closes the folder trees and then empties the shared state.
 */
#include "client/core/project/project_data.h"

#include <cassert>
#include <chrono>
#include <string_view>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/module/module_settings.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/project/project_properties.h"
#include "client/core/values/variant_list.h"
#include "platform/errors/com_error.h"
#include "platform/system/clock.h"
#include "platform/text/case.h"

namespace {

// Drops one backslash at most: "C:\Repo\" becomes "C:\Repo". ToSharedPath relies on this form,
// since the rest of a path then begins with its separator and can be joined straight to another
// folder.
void DropTrailingBackslash(CBstr& folder) {
  if (!folder.IsEmpty() && folder.View().back() == u'\\') folder.DropRight(1);
}


// A folder prefix matches only whole folder names: "C:\Repo" is no prefix
// of "C:\RepoOld\x".
bool IsFolderPrefix(std::u16string_view path, std::u16string_view folder) {
  if (folder.empty() || !StartsWithNoCase(path, folder)) return false;
  if (path.size() == folder.size()) return true;
  const char16_t next = path[folder.size()];
  // The match is whole when a separator follows the folder in the path, or when the folder itself
  // ends in one, as "C:\" does.
  return next == u'\\' || next == u'/' || folder.back() == u'\\' || folder.back() == u'/';
}

// Seconds to milliseconds, 30 giving 30000; zero and negative settings both give 0.
DWORD PeriodMs(LONG seconds) { return seconds <= 0 ? 0 : static_cast<DWORD>(seconds) * 1000; }

// How many times the list age a kind of list may live.
LONG ListAgeFactor(const CBstr& table, const CBstr& key) {
  // The table outweighs the key: a "~~GROUPING" key in HOSTS gets 20, not 120. The key must be
  // longer than the prefix to count as a grouping. With a list age of 60 seconds, a HOSTS list may
  // thus live 1200 seconds and an ordinary one 60.
  constexpr std::u16string_view kGrouping = u"~~GROUPING";
  LONG factor = 1;
  if (key.View().size() > kGrouping.size() && StartsWithNoCase(key.View(), kGrouping)) factor = 120;
  for (std::u16string_view hostTable : {u"HOSTS", u"HOST_GROUP", u"CYCLE"}) {
    if (qv::text::EqualsNoCase(table.View(), hostTable)) return 20;
  }
  if (qv::text::EqualsNoCase(table.View(), u"BP_STEP_PARAM")) return 100;
  return factor;
}

constexpr LONG kInvalidListId = 1022;
constexpr LONG kUnexpected = 5000;
constexpr LONG kInvalidParam = 5100;
constexpr UINT kNoSuchSubtypeMessage = 457;
// The event that tells an entity's subscriber its cached object was dropped.
constexpr LONG kObjectDroppedEvent = 16;

void Trace(const char* name, const char16_t* text) {
  CLogRecord record(name, false, false, false, nullptr, g_pLogMQ.load());
  record.AddMsg(text);
}

}  // namespace

// Fills the fields from the session record. If the subscription registry cannot be made, the
// pointer stays null and the project still works: subscribing then does nothing, and the query and
// notify calls return fixed answers.
CProjectData::CProjectData(const CBstr& sessionRecord) : services_(ProjectServiceMaker()) {
  if (FAILED(services_->CreateSubscriptionRegistry(subscriptions_))) subscriptions_.reset();
  CFrec record(sessionRecord);
  record.ReadRecord();
  // Pairs each record name with the field it fills, so a new text setting needs one more line
  // here. A folder that ToSharedPath or path joining uses must be added to the trimming list below
  // as well.
  const struct {
    const char16_t* name;
    CBstr* text;
  } texts[] = {
      {u"DBName", &DBName},
      {u"DBType", &DBType},
      {u"DBPath", &DBPath},
      {u"SharedDBPath", &SharedDBPath},
      {u"BinDir", &BinDir},
      {u"SharedBinDir", &SharedBinDir},
      {u"TestRepository", &TestRepository},
      {u"RunRepository", &RunRepository},
      {u"ResourceRepository", &ResourceRepository},
      {u"ResultRepository", &ResultRepository},
      {u"BaselineRepository", &BaselineRepository},
      {u"HistRepository", &HistRepository},
      {u"CheckoutRepository", &CheckoutRepository},
      {u"ViewsRepository", &ViewsRepository},
      {u"VcsDbRepository", &VcsDbRepository},
      {u"SharedTestRepository", &SharedTestRepository},
      {u"SharedQvRepository", &SharedQvRepository},
      {u"SharedCheckoutRepository", &SharedCheckoutRepository},
      {u"SharedViewsRepository", &SharedViewsRepository},
      {u"SharedVcsDbRepository", &SharedVcsDbRepository},
      {u"AttachmentRepository", &AttachmentRepository},
      {u"SharedAttachmentRepository", &SharedAttachmentRepository},
      {u"CommonCFGPath", &CommonCFGPath},
      {u"DefaultCFGPath", &DefaultCFGPath},
      {u"ExtendedUDFSupport", &ExtendedUDFSupport},
      {u"DATACONST", &DATACONST},
      {u"VMRepository", &VMRepository},
      {u"TypesUnderVcs", &TypesUnderVcs},
      {u"ResourceTypesNotUnderVcs", &ResourceTypesNotUnderVcs},
      {u"ComponentRepository", &ComponentRepository},
      {u"StylesheetRepository", &StylesheetRepository},
      {u"OTHER_DIR", &OTHER_DIR},
      {u"OTHER_SHARE_DIR", &OTHER_SHARE_DIR},
  };
  for (const auto& [name, text] : texts) *text = record.Get(name);
  RepositoryInDB = record.Get(u"RepositoryInDB").EqualsNoCase(CBstr(u"Y")) ? 1 : 0;
  VCS = record.Get(u"VCS").EqualsNoCase(CBstr(u"Y"));
  // The presence of the name decides, not its value: even "N" switches this on, unlike the two "Y"
  // settings above.
  SKIP_DIR_PERM = record.Exists(u"SKIP_DIR_PERM");
  SubjectId = record.GetLong(u"SubjectId");
  for (CBstr* folder : {&DBPath, &SharedDBPath, &BinDir, &SharedBinDir, &TestRepository, &RunRepository,
                        &ResourceRepository, &BaselineRepository, &HistRepository, &CheckoutRepository,
                        &ViewsRepository, &VcsDbRepository, &SharedTestRepository, &SharedQvRepository,
                        &SharedCheckoutRepository, &SharedViewsRepository, &SharedVcsDbRepository,
                        &AttachmentRepository, &SharedAttachmentRepository, &ComponentRepository,
                        &StylesheetRepository}) {
    DropTrailingBackslash(*folder);
  }
}

// The cleaning threads run their passes on this object, so they must be stopped before its members
// are destroyed.
CProjectData::~CProjectData() { Shutdown(); }

CBstr CProjectData::GetDirectoryPath(LONG directoryType) const {
  const bool shared = (directoryType & QvOLE_SHARED_DIRECTORY) != 0;
  // The shared flag is masked off first, so a directory type and its shared form meet in the same
  // case.
  switch (directoryType & ~LONG{QvOLE_SHARED_DIRECTORY}) {
    case QvOLE_PROJECT_DIRECTORY: return shared ? SharedDBPath : DBPath;
    case QvOLE_BIN_DIRECTORY: return shared ? SharedBinDir : BinDir;
    case QvOLE_TEST_DIRECTORY: return shared ? SharedTestRepository : TestRepository;
    case QvOLE_ATTACH_DIRECTORY: return shared ? SharedAttachmentRepository : AttachmentRepository;
    case QvOLE_USER_DIRECTORIES: return shared ? OTHER_SHARE_DIR : OTHER_DIR;
    case QvOLE_CHECKOUT_DIRECTORY: return shared ? SharedCheckoutRepository : CheckoutRepository;
    case QvOLE_VIEW_DIRECTORY: return shared ? SharedViewsRepository : ViewsRepository;
    case QvOLE_VCSDB_DIRECTORY: return shared ? SharedVcsDbRepository : VcsDbRepository;
    // Answers with the shared folder whether or not the flag is given.
    case QvOLE_SITE_REPOS_DIRECTORY: return SharedQvRepository;
    // There is no shared counterpart to offer, so the shared form gets an empty text.
    case QvOLE_RESOURCE_DIRECTORY: return shared ? CBstr() : ResourceRepository;
    default: return CBstr();
  }
}

// Rewrites a path below a project folder to the same place below its shared folder. With DBPath
// "C:\Db" and SharedDBPath "\\srv\Db", "C:\Db\a\x" becomes "\\srv\Db\a\x". The order of the pairs
// matters: the first folder that matches decides, so a path in a test repository that lies below
// DBPath goes through DBPath's pair.
void CProjectData::ToSharedPath(CBstr& path) const {
  const std::pair<const CBstr*, const CBstr*> folders[] = {
      {&DBPath, &SharedDBPath},
      {&TestRepository, &SharedTestRepository},
      {&ViewsRepository, &SharedViewsRepository},
      {&VcsDbRepository, &SharedVcsDbRepository},
      {&CheckoutRepository, &SharedCheckoutRepository},
      {&AttachmentRepository, &SharedAttachmentRepository},
      {&BinDir, &SharedBinDir},
  };
  for (const auto& [folder, sharedFolder] : folders) {
    if (!IsFolderPrefix(path.View(), folder->View())) continue;
    // With no shared folder known the path stays as it is, and the search still ends: later pairs
    // are not tried.
    if (!sharedFolder->IsEmpty()) path = *sharedFolder + path.Mid(folder->GetLength());
    return;
  }
}

// Wall-clock seconds, the unit of the stamps that Put, Invalidate and the cleaning passes compare.
// This clock can be set back, which is why the object and list passes test for stamps later than
// now before they subtract.
LONGLONG CProjectData::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(qv::sys::SystemClock().WallNow().time_since_epoch())
      .count();
}

// Starts a cleaning thread at the first use of its cache. The caller must hold the store's lock,
// which guards stopped_ and keeps two callers from both starting the thread. The period is
// captured by reference and read anew each time the thread asks, so periodSeconds must be a
// setting that outlives the thread, not a temporary.
void CProjectData::StartThread(CCleaningThread& thread, void (CProjectData::*pass)(), const LONG& periodSeconds) {
  // After Shutdown has set stopped_, a late cache call may still store something but must not
  // bring a thread back to life.
  if (stopped_ || thread.Started()) return;
  thread.Start([this, pass] { (this->*pass)(); }, [&periodSeconds] { return PeriodMs(periodSeconds); });
}

int CProjectData::PutDataCacheEntry(const CBstr& table, const CBstr& key, const CBstr& text) {
  const auto lock = Lock();
  dataCache_.Put(table, key, text, Now());
  StartThread(dataThread_, &CProjectData::CleanDataCache, qv::core::Settings().dataCacheClean);
  return 0;
}

int CProjectData::TakeDataCacheEntry(const CBstr& table, const CBstr& key, CBstr& text) {
  const auto lock = Lock();
  return dataCache_.Take(table, key, text);
}

HRESULT CProjectData::GetDataCacheText(const CBstr& table, const CBstr& key, CBstr& text) {
  const auto lock = Lock();
  // An entry with an empty text reads as S_FALSE, just like a missing one.
  return dataCache_.Get(table, key, text) == 0 ? S_OK : S_FALSE;
}

int CProjectData::InvalidateDataCache(const CBstr& table, const CBstr& key, LONGLONG maxAge) {
  const auto lock = Lock();
  return dataCache_.Invalidate(table, key, maxAge, Now());
}

void CProjectData::PutRelatedData(const CBstr& key, const CBstr& relatedText) {
  const auto lock = Lock();
  relatedData_.PutAnswer(key, relatedText);
}

void CProjectData::SetCachedValue(const CBstr& key, LONG code, const CBstr& text) {
  const auto lock = Lock();
  relatedData_.Set(key, code, text);
}

void CProjectData::SetCachedValue(const CBstr& key, LONG code, LONG index, const CBstr& text) {
  const auto lock = Lock();
  relatedData_.SetAt(key, code, index, text);
}

int CProjectData::GetCachedText(const CBstr& key, LONG code, CBstr& text) {
  const auto lock = Lock();
  return relatedData_.Get(key, code, text);
}

int CProjectData::GetCachedText2(const CBstr& key, LONG code, LONG index, CBstr& text) {
  const auto lock = Lock();
  return relatedData_.GetAt(key, code, index, text);
}

// Makes the table's cache on first request. The reference stays good after the lock is let go,
// because each cache has its own heap object and Shutdown empties the caches without destroying
// them.
CDispCache& CProjectData::GetObjectCacheForTable(const CBstr& table) {
  const auto lock = Lock();
  auto& slot = objectCaches_[table];
  if (!slot) {
    slot = std::make_unique<CDispCache>();
    // Without a capacity, as for CONDITION, none of the three settings is touched.
    if (const auto capacity = ObjectCacheCapacity(table)) {
      slot->SetCapacity(*capacity);
      slot->SetLimit(true);
      slot->SetTouch(true);
    }
    // With object caching switched off no cleaning thread is started from here.
    if (qv::core::Settings().enableObjectCache != 0) {
      StartThread(objectThread_, &CProjectData::CleanObjectCaches, qv::core::Settings().objectCacheClean);
    }
  }
  return *slot;
}

std::size_t CProjectData::CachedListCount(ULONG linkId, const CBstr& table) const {
  const std::lock_guard lock(lock_);
  const auto link = listCaches_.find(linkId);
  // Looks without creating, unlike ListCacheLocked, so asking for a count leaves no empty cache
  // behind.
  if (link == listCaches_.end()) return 0;
  const auto found = link->second.find(table);
  return found == link->second.end() || !found->second ? 0 : found->second->Count();
}

// Finds or makes the list cache of a link and table. The caller must hold the store's lock and
// must not keep the reference beyond it: RemoveLinkLists destroys a link's caches outright.
CListCache& CProjectData::ListCacheLocked(ULONG linkId, const CBstr& table) {
  auto& tables = listCaches_[linkId];
  auto& slot = tables[table];
  if (!slot) slot = std::make_unique<CListCache>();
  StartThread(listThread_, &CProjectData::CleanListCaches, qv::core::Settings().listCacheClean);
  return *slot;
}

bool CProjectData::GetCachedList(ULONG linkId, const CBstr& table, const CBstr& listKey, CComPtr<IUnknown>& list) {
  // With object caching off the answer is true at once and list is left untouched, so the caller
  // has to fetch the list itself.
  if (qv::core::Settings().enableObjectCache == 0) return true;
  const auto lock = Lock();
  return ListCacheLocked(linkId, table).Find(listKey, list) != 0;
}

void CProjectData::PutCachedList(ULONG linkId, const CBstr& table, const CBstr& listKey, IUnknown* list) {
  const auto lock = Lock();
  ListCacheLocked(linkId, table).Insert(listKey, CComPtr<IUnknown>(list));
}

// Mode 0 removes one list by its exact key. Mode 1 with an empty key empties the table's cache,
// and with a key it removes the lists derived from that key. Other modes remove nothing.
void CProjectData::RemoveCachedLists(ULONG linkId, const CBstr& table, const CBstr& listKey, LONG mode) {
  const auto lock = Lock();
  CListCache& cache = ListCacheLocked(linkId, table);
  const bool enabled = qv::core::Settings().enableObjectCache != 0;
  if (mode == 0) {
    if (enabled) cache.Remove(listKey);
  } else if (mode == 1 && listKey.IsEmpty()) {
    // Emptying works even when object caching is off; the two other removals are skipped then.
    cache.Clear();
  } else if (mode == 1 && enabled) {
    // The "~~" keeps the match to whole key parts: for "A" the key "A~~1" goes, while "AB~~1" and
    // "A" itself stay. The comparison is exact in case.
    const std::u16string prefix = listKey.Str() + u"~~";
    std::vector<CBstr> keys;
    cache.ForEach([&](const CBstr& key, const CComPtr<IUnknown>&, LONGLONG) {
      if (key.View().substr(0, prefix.size()) == prefix) keys.push_back(key);
    });
    // Removed in a second step, so that the cache is not changed while ForEach walks it.
    for (const CBstr& key : keys) cache.Remove(key);
  }
}

void CProjectData::RemoveLinkLists(ULONG linkId) {
  const auto lock = Lock();
  listCaches_.erase(linkId);
}

// The flags are bits and may be combined: 1 for the table's objects, 2 for the link's lists, 4 for
// the data texts, so 5 clears objects and texts. The calls below take the lock again while it is
// held here, so it has to be re-entrant.
void CProjectData::ClearCaches(ULONG linkId, const CBstr& table, LONG flags) {
  const auto lock = Lock();
  if (flags & 1) GetObjectCacheForTable(table).Clear();
  // The empty key with mode 1 empties the whole list cache of the table.
  if (flags & 2) RemoveCachedLists(linkId, table, CBstr(), 1);
  if (flags & 4) InvalidateDataCache(table, CBstr(), 0);
}

void CProjectData::SetNamedValue(const CBstr& name, const CBstr& value) {
  const auto lock = Lock();
  namedValues_[name] = value;
}

void CProjectData::RemoveNamedValue(const CBstr& name) {
  const auto lock = Lock();
  namedValues_.erase(name);
}

void CProjectData::RemoveNamedValueByValue(const CBstr& value) {
  const auto lock = Lock();
  for (auto entry = namedValues_.begin(); entry != namedValues_.end(); ++entry) {
    if (entry->second == value) {
      namedValues_.erase(entry);
      // Leaves at once, since the erase ended the iterator. If several names hold this value, the
      // others stay.
      return;
    }
  }
}

CBstr CProjectData::GetNamedValue(const CBstr& name) {
  const auto lock = Lock();
  const auto found = namedValues_.find(name);
  // "-1" stands for an unknown name, so a caller cannot tell it from a stored "-1".
  return found == namedValues_.end() ? CBstr(u"-1") : found->second;
}

HRESULT CProjectData::GetProjectProperties(IDispatch** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  const auto lock = Lock();
  if (!properties_) {
    CComObject<CProjectProperties>* created = nullptr;
    const HRESULT hr = CComObject<CProjectProperties>::CreateInstance(&created);
    if (FAILED(hr)) return hr;
    // An ATL object comes from CreateInstance without a reference. This one keeps it alive during
    // Load and until properties_ holds its own; the Release below then gives it back.
    created->AddRef();
    created->Load(DATACONST);
    properties_ = static_cast<IDispatch*>(static_cast<IProjectProperties*>(created));
    created->Release();
  }
  *properties = properties_.get();
  (*properties)->AddRef();
  return S_OK;
}

// One registry per kind, made on first request and shared by later callers. Shutdown closes the
// registries but leaves them in the map, so a kind asked for again afterwards yields the closed
// one.
RefPtr<CBaseHierarchyTreeManager> CProjectData::GetHierarchyTreeManager(LONG kind) {
  const auto lock = Lock();
  auto [entry, created] = treeManagers_.try_emplace(kind);
  if (created) entry->second = RefPtr<CBaseHierarchyTreeManager>(new CBaseHierarchyTreeManager());
  return entry->second;
}

// Returns the project's one customization, made by the first caller. The pointer is read without
// the store's lock, as making and initialising may call the server. On failure the out parameter
// is not changed.
HRESULT CProjectData::GetCustomizationService(const CRemApiLinkXPtr& link,
                                              std::shared_ptr<ICustomizationService>& customization) {
  std::shared_ptr<ICustomizationService> current = customization_.load();
  if (!current) {
    // One maker at a time; the others wait here and take what it made.
    const std::lock_guard making(customizationMaking_);
    // Looked at again because another thread may have made it while this one waited; without this
    // a second customization would replace the first.
    current = customization_.load();
    if (!current) {
      const HRESULT hr = services_->CreateCustomization(link, current);
      if (FAILED(hr)) return hr;
      if (!current) return E_FAIL;
      customization_.store(current);
    }
  }
  // Runs on every call, with the caller's link and outside the making lock. If it fails, the
  // object stays kept and the next call tries to initialise it again.
  const HRESULT hr = current->Initialize(link);
  if (FAILED(hr)) return hr;
  customization = std::move(current);
  return S_OK;
}

HRESULT CProjectData::GetCustomization(const CRemApiLinkXPtr& link, IDispatch** customization) {
  if (!customization) return E_POINTER;
  *customization = nullptr;
  std::shared_ptr<ICustomizationService> service;
  const HRESULT hr = GetCustomizationService(link, service);
  if (FAILED(hr)) return hr;
  return service->QueryDispatch(customization);
}

// Hands out the customization if there is one already and gives E_FAIL otherwise; unlike
// GetCustomizationService it neither makes nor initialises anything.
HRESULT CProjectData::GetCustomizationObject(std::shared_ptr<ICustomizationService>* customization) const {
  if (!customization) return E_POINTER;
  *customization = customization_.load();
  return *customization ? S_OK : E_FAIL;
}

HRESULT CProjectData::GetCustomizationList(const CRemApiLinkXPtr& link, LONG listId, IDispatch** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  std::shared_ptr<ICustomizationService> service;
  const HRESULT hr = GetCustomizationService(link, service);
  if (FAILED(hr)) return hr;
  // Whatever went wrong, a failure or a success without a list, the caller sees error 1022 and
  // null. A pointer set despite a failure is released first so that its reference is not lost.
  if (FAILED(service->List(listId, list)) || !*list) {
    if (*list) (*list)->Release();
    *list = nullptr;
    return Global::MakeQvError(kInvalidListId, IID_NULL, IID_NULL);
  }
  return S_OK;
}

HRESULT CProjectData::GetPermissions(const CRemApiLinkXPtr& link,
                                     std::shared_ptr<ICustomizationPermissions>& permissions) {
  std::shared_ptr<ICustomizationService> service;
  HRESULT hr = GetCustomizationService(link, service);
  if (FAILED(hr)) return hr;
  hr = service->Permissions(permissions);
  // Success without an object is turned into a failure, so callers may use permissions after any
  // success code.
  if (SUCCEEDED(hr) && !permissions) return E_FAIL;
  return hr;
}

// The shared first step of GetSubtypeList and GetSubtypeInfo: the customization, then the table's
// collection, then its count. On success subtypes is not null.
HRESULT CProjectData::SubtypesOf(const CRemApiLinkXPtr& link, const CBstr& table,
                                 std::shared_ptr<ISubtypeCollection>& subtypes, LONG* count) {
  std::shared_ptr<ICustomizationService> service;
  HRESULT hr = GetCustomizationService(link, service);
  if (SUCCEEDED(hr)) hr = service->Subtypes(table, subtypes);
  if (FAILED(hr)) return hr;
  if (!subtypes) return E_FAIL;
  return subtypes->Count(count);
}

HRESULT CProjectData::GetSubtypeList(const CRemApiLinkXPtr& link, const CBstr& table, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  // The collection is asked with the store's lock let go: its items bind
  // entity subtype objects, whose locks come before the store's.
  try {
    std::shared_ptr<ISubtypeCollection> subtypes;
    LONG count = 0;
    HRESULT hr = SubtypesOf(link, table, subtypes, &count);
    if (FAILED(hr)) return hr;
    CComPtr<IList> result;
    hr = CVariantList::CreateList(&result);
    if (FAILED(hr)) return hr;
    HRESULT outcome = S_OK;
    // The collection counts from 1, so the last item is at count itself.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      if (SUCCEEDED(subtypes->Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
        hr = result->Add(item);
        // A bad item does not end the loop. With three items of which the second fails, the caller
        // gets a list of two together with a failure code, so the list has to be released even
        // then. The last failure is the one returned.
        if (FAILED(hr)) outcome = hr;
      } else {
        outcome = E_FAIL;
      }
      VariantClear(&item);
    }
    *list = result.Detach();
    return outcome;
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
}

// Finds a subtype by name, without regard to case, and returns its info object. Here an item that
// cannot be read ends the search with its error, whereas GetSubtypeList goes on past it.
HRESULT CProjectData::GetSubtypeInfo(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& subtype,
                                     IDispatch** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // As GetSubtypeList: the store's lock let go.
  try {
    std::shared_ptr<ISubtypeCollection> subtypes;
    LONG count = 0;
    HRESULT hr = SubtypesOf(link, table, subtypes, &count);
    if (FAILED(hr)) return hr;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      hr = subtypes->Item(i, &item);
      if (FAILED(hr)) return hr;
      CComPtr<IDispatch> object;
      // The smart pointer takes its own reference, so the object outlives the clearing of the
      // variant on the next line.
      if (item.vt == VT_DISPATCH) object = item.pdispVal;
      VariantClear(&item);
      if (!object) continue;
      CBstr name;
      hr = subtypes->Name(object.get(), name);
      if (FAILED(hr)) return hr;
      if (name.EqualsNoCase(subtype)) return subtypes->Info(object.get(), info);
    }
    // Reached when the whole collection holds no such name: error 5100 with its own message.
    return Global::MakeQvError(kInvalidParam, kNoSuchSubtypeMessage, IID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
}

// Returns the project's field metadata, made on first use. The lock is taken twice, once to look
// and once to keep the result, and the generation number read in between tells whether
// ClearSystemFields ran meanwhile. The answer can be null when making it failed.
std::shared_ptr<ISystemFields> CProjectData::SystemFields(const CRemApiLinkXPtr& link) {
  Trace("CProjectData::SystemFields", u"CProjectData::SystemFields begin");
  unsigned generation = 0;
  {
    const auto lock = Lock();
    if (systemFields_) {
      // Metadata kept from an earlier call may have no link; it then takes this caller's.
      if (!systemFields_->HasLink()) systemFields_->SetLink(link);
      Trace("CProjectData::SystemFields", u"CProjectData::SystemFields end");
      return systemFields_;
    }
    generation = systemFieldsGeneration_;
  }
  // Made with the lock let go: the metadata asks the customization for its
  // rows, and the customization's first load calls the server. Two threads
  // may both make it; the first kept wins.
  std::shared_ptr<ISystemFields> made;
  try {
    if (FAILED(services_->CreateSystemFields(link, *this, made))) made.reset();
  } catch (const qv::ComError&) {
    // A COM error here counts as no metadata. Exceptions of other types pass on to the caller.
    made.reset();
  }
  const auto lock = Lock();
  // Kept only if no other thread was first and nothing was cleared. If the number was 3 at the
  // start and is 4 now, the new object is out of date and must not be stored.
  if (!systemFields_ && made && generation == systemFieldsGeneration_) systemFields_ = std::move(made);
  Trace("CProjectData::SystemFields", u"CProjectData::SystemFields end");
  // Metadata made from a customization cleared meanwhile serves this
  // caller only.
  return systemFields_ ? systemFields_ : made;
}

void CProjectData::ClearSystemFields() {
  const auto lock = Lock();
  systemFields_.reset();
  // Raised even when nothing was kept, because another thread may be making metadata at this
  // moment and must learn that it is outdated.
  ++systemFieldsGeneration_;
}

// Made once, then asked for its dispatch face on each call. Unlike the metadata, the manager is
// made with the store's lock held, so its maker must not wait for a thread that needs the store.
HRESULT CProjectData::GetAlertManager(const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  const auto lock = Lock();
  if (!alertManager_) {
    std::shared_ptr<IAlertManagerService> made;
    const HRESULT hr = services_->CreateAlertManager(link, made);
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    alertManager_ = std::move(made);
  }
  return alertManager_->QueryDispatch(manager);
}

void CProjectData::ReleaseAlertManager() {
  const auto lock = Lock();
  alertManager_.reset();
}

// A failure inside the registry is traced and goes no further: the caller is not told that the
// subscription is missing.
void CProjectData::Subscribe(const std::shared_ptr<ISubscriber>& subscriber, const CKeyedText& key,
                             const CKeyedText& targetKey) {
  Trace("CProjectData::Subscribe", u"CProjectData::Subscribe begin");
  const auto lock = Lock();
  try {
    if (subscriptions_) subscriptions_->Subscribe(subscriber, key, targetKey);
  } catch (...) {
    Trace("CProjectData::Subscribe", u"CProjectData::Subscribe EXCEPTION");
  }
  Trace("CProjectData::Subscribe", u"CProjectData::Subscribe end");
}

void CProjectData::Unsubscribe(const ISubscriber* subscriber, const CKeyedText& key) {
  const auto lock = Lock();
  try {
    if (subscriptions_) subscriptions_->Unsubscribe(subscriber, key);
  } catch (...) {
  }
}

void CProjectData::MoveSubscriptions(const CKeyedText& oldKey, const CKeyedText& newKey) {
  const auto lock = Lock();
  try {
    if (subscriptions_) subscriptions_->MoveSubscriptions(oldKey, newKey);
  } catch (...) {
  }
}

namespace {

// Tells one subscriber with the store's lock let go: an entity's or a
// factory's lock, which come before the store's, may be taken in OnNotify,
// and a thread holding one of those may be waiting for the store. The
// counted reference keeps the subscriber alive for the call; when it was
// the last one, the subscriber goes here, before the lock is taken again.
class UnlockedTeller final : public ISubscriberTeller {
 public:
  // Must be given a lock that is held, and held once by this thread: a single unlock in Tell has
  // to free the store entirely.
  explicit UnlockedTeller(std::unique_lock<CProjectLock>& lock) : lock_(lock) {}

  bool Tell(const std::weak_ptr<ISubscriber>& subscriber, LONG& eventValue, CBstr& text, void* argument,
            LONG& answer) override {
    std::shared_ptr<ISubscriber> alive = subscriber.lock();
    // The subscriber is gone already; false tells the registry so, and the lock has not been let
    // go.
    if (!alive) return false;
    // From here until the lock is taken again other threads may subscribe and unsubscribe, so the
    // registry cannot count on its entries being unchanged after Tell.
    lock_.unlock();
    try {
      answer = alive->OnNotify(eventValue, text, argument);
    } catch (...) {
      alive.reset();
      // The registry and the caller's unique_lock both expect the lock to be held, so it is taken
      // back before the exception goes on.
      lock_.lock();
      throw;
    }
    alive.reset();
    lock_.lock();
    return true;
  }

 private:
  std::unique_lock<CProjectLock>& lock_;
};

}  // namespace

LONG CProjectData::QuerySubscriber(LONG kind, const CBstr& keyText, LONG& eventValue, CBstr& text, void* argument) {
  return QuerySubscriberOf(CKeyedText{kind, keyText}, eventValue, text, argument);
}

void CProjectData::ExpectLockNotHeld() const {
  // The lock is re-entrant, so with an outer hold the unlock in UnlockedTeller would leave the
  // store locked while a subscriber runs, which can end in a deadlock. The check is an assert and
  // is absent from builds with NDEBUG.
  assert(!lock_.HeldByThisThread() && "subscribers are never told under a hold of the project store's lock");
}

// Puts a question to the subscriber of a key. Without a registry the answer is 1; an exception
// from the registry or the subscriber becomes E_FAIL.
LONG CProjectData::QuerySubscriberOf(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument) {
  ExpectLockNotHeld();
  auto lock = Lock();
  if (!subscriptions_) return 1;
  UnlockedTeller teller(lock);
  // The subscriber works on a copy, so a failure leaves the caller's text.
  CBstr working = text;
  try {
    const LONG answer = subscriptions_->Query(key, eventValue, working, argument, teller);
    // Reached only when the query returned normally, so text changes in full or not at all.
    text = working;
    return answer;
  } catch (...) {
    return E_FAIL;
  }
}

LONG CProjectData::NotifyAll(const CKeyedText& key, LONG eventValue, CBstr& text, void* argument) {
  // Passes -1 as the kind, where NotifyKind's own callers name one.
  return NotifyKind(key, eventValue, -1, text, argument);
}

LONG CProjectData::NotifyKind(const CKeyedText& key, LONG eventValue, LONG kind, CBstr& text, void* argument) {
  ExpectLockNotHeld();
  auto lock = Lock();
  // Nobody can have subscribed, which counts as success here, whereas QuerySubscriberOf answers 1.
  if (!subscriptions_) return 0;
  UnlockedTeller teller(lock);
  CBstr working = text;
  try {
    const LONG answer = subscriptions_->Notify(key, eventValue, kind, working, argument, teller);
    text = working;
    return answer;
  } catch (...) {
    return E_FAIL;
  }
}

void CProjectData::RemoveSubscription(const CKeyedText& key, const ISubscriber* subscriber) {
  const auto lock = Lock();
  try {
    if (subscriptions_) subscriptions_->RemoveSubscription(key, subscriber);
  } catch (...) {
  }
}

void CProjectData::AddKindHandler(LONG kind, std::shared_ptr<IKindHandler> handler) {
  if (!handler) return;
  const auto lock = Lock();
  kindHandlers_.emplace(kind, std::move(handler));
}

// Matches by address and removes one registration, then leaves because the erase ended the
// iterator. A NotifyHandlers call in progress may still reach the handler through its copy.
void CProjectData::RemoveKindHandler(LONG kind, const IKindHandler* handler) {
  const auto lock = Lock();
  const auto [first, last] = kindHandlers_.equal_range(kind);
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second.get() == handler) {
      kindHandlers_.erase(entry);
      return;
    }
  }
}

LONG CProjectData::NotifyHandlers(LONG kind, LONG eventValue, void* argument) {
  // A copy, told with the lock let go as subscribers are: a handler may
  // add or remove handlers, or take locks that come before the store's.
  ExpectLockNotHeld();
  // The copies hold counted references, so a handler removed during the round stays alive until
  // the round is over.
  std::vector<std::shared_ptr<IKindHandler>> handlers;
  {
    const auto lock = Lock();
    const auto [first, last] = kindHandlers_.equal_range(kind);
    for (auto entry = first; entry != last; ++entry) handlers.push_back(entry->second);
  }
  LONG result = 0;
  for (const auto& handler : handlers) {
    const LONG answer = handler->Handle(eventValue, argument);
    // Each handler is told even after a failure. The last negative answer is returned: 0, -5, 3,
    // -2 give -2. Positive answers are dropped, and without a negative one the result is 0.
    if (answer < 0) result = answer;
  }
  return result;
}

// Takes an entity out of its table's cache, then tells the entity's subscriber. The two steps are
// apart because the first needs the store's lock and the second must run without it.
LONG CProjectData::DropCachedObject(LONG typeId, const CBstr& key, void* argument) {
  ExpectLockNotHeld();
  {
    // Let go after the store's lock: it may be the entity's last reference.
    RefPtr<ICachedEntity> dropped;
    const auto lock = Lock();
    const IObjectTypeTable* types = ObjectTypeTable();
    const EntityTypeInfo* type = types ? types->FindByNumber(typeId) : nullptr;
    // An unknown type number, or a type without a table, skips the removal; the subscriber is told
    // all the same.
    if (type && !type->tableName.IsEmpty()) GetObjectCacheForTable(type->tableName).Remove(key, dropped);
  }
  LONG eventValue = kObjectDroppedEvent;
  CBstr text;
  return QuerySubscriber(typeId, key, eventValue, text, argument);
}

void CProjectData::CleanObjectCaches() {
  const LONGLONG now = Now();
  const auto lock = Lock();
  const LONG rate = qv::core::Settings().objectCacheRate;
  for (auto& [table, cache] : objectCaches_) {
    std::vector<CBstr> keys;
    cache->ForEach([&](const CBstr& key, const RefPtr<ICachedEntity>& entity, LONGLONG stamp) {
      // With a rate of 300, an entity stamped 1000 may go from 1300 on. One that somebody else
      // holds or that has unsaved changes stays whatever its age, and so does one stamped later
      // than now.
      if (stamp <= now && now - stamp >= rate && CDispCache::IsFree(entity)) keys.push_back(key);
    });
    for (const CBstr& key : keys) cache->Remove(key);
  }
}

void CProjectData::CleanDataCache() {
  const LONGLONG now = Now();
  const auto lock = Lock();
  // Nothing else depends on a removed text, so the callback has nothing to do.
  dataCache_.RemoveAged(qv::core::Settings().dataCacheRate, now, [](const CBstr&, const CBstr&) {});
}

// Ages out cached lists link by link and table by table. The age allowed is the list rate times
// the factor of the table and key, so it is worked out for each list.
void CProjectData::CleanListCaches() {
  const LONGLONG now = Now();
  const auto lock = Lock();
  const LONG rate = qv::core::Settings().listCacheRate;
  for (auto& [link, tables] : listCaches_) {
    for (auto& [table, cache] : tables) {
      const bool stepTable = qv::text::EqualsNoCase(table.View(), u"STEP");
      // A lambda may not capture a structured binding under every compiler.
      const CBstr& tableName = table;
      std::vector<CBstr> keys;
      cache->ForEach([&](const CBstr& key, const CComPtr<IUnknown>&, LONGLONG stamp) {
        const auto maxAge = static_cast<std::int32_t>(static_cast<std::uint32_t>(rate) *
                                                      static_cast<std::uint32_t>(ListAgeFactor(tableName, key)));
        // STEP lists go at every pass, however young. For others, with a rate of 60 and the
        // BP_STEP_PARAM factor of 100, a list goes once it is 6000 seconds old.
        if (stepTable || (stamp <= now && now - stamp >= maxAge)) keys.push_back(key);
      });
      // ForEach has ended by now, so removing entries cannot disturb its walk.
      for (const CBstr& key : keys) cache->Remove(key);
    }
  }
}

bool CProjectData::ThreadsStarted(bool* objects, bool* data, bool* lists) const {
  const std::lock_guard lock(lock_);
  *objects = objectThread_.Started();
  *data = dataThread_.Started();
  *lists = listThread_.Started();
  return *objects || *data || *lists;
}

void CProjectData::Shutdown() {
  {
    const auto lock = Lock();
    // Set under the lock that StartThread's callers hold, so once this block ends no cleaning
    // thread can be started any more and the stops below are final.
    stopped_ = true;
  }
  // Without the lock: a pass in progress finishes and lets go of it.
  objectThread_.Stop();
  dataThread_.Stop();
  listThread_.Stop();
  // The folder nodes hold the store (their entity part is bound to it):
  // dropping them ends that cycle. Let go without the lock, as a node's
  // last release leaves the store's subscriptions.
  std::vector<RefPtr<CBaseHierarchyTreeManager>> trees;
  {
    const auto lock = Lock();
    // Copied so that RemoveAllNodes can run without the store's lock; the references keep the
    // registries alive meanwhile.
    for (const auto& [kind, tree] : treeManagers_) trees.push_back(tree);
  }
  for (const RefPtr<CBaseHierarchyTreeManager>& tree : trees) tree->RemoveAllNodes();
  // The cached objects go once the lock is let go: the last reference may
  // run an entity's destructor, which lets go of what it kept (a factory,
  // whose lock comes before the store's).
  std::vector<RefPtr<ICachedEntity>> dropped;
  std::vector<CComPtr<IUnknown>> droppedLists;
  // Declared after the two vectors on purpose: locals are destroyed in reverse order, so the lock
  // is let go before the vectors release what they hold. Moving this line above them would run
  // entity destructors under the lock.
  const auto lock = Lock();
  systemFields_.reset();
  properties_ = nullptr;
  namedValues_.clear();
  dataCache_.Clear();
  relatedData_.Clear();
  // Emptied, not destroyed: callers may still hold a reference to a cache.
  for (auto& [table, cache] : objectCaches_) {
    // The vector takes a reference of its own first, so the Clear that follows cannot be the last
    // release of an entity.
    cache->ForEach([&dropped](const CBstr&, const RefPtr<ICachedEntity>& held, auto) { dropped.push_back(held); });
    cache->Clear();
  }
  for (auto& [link, tables] : listCaches_) {
    for (auto& [table, cache] : tables) {
      cache->ForEach([&droppedLists](const CBstr&, const CComPtr<IUnknown>& held, auto) {
        droppedLists.push_back(held);
      });
      cache->Clear();
    }
  }
  try {
    // An exception here is swallowed so that the alert manager below is still stopped, and because
    // the destructor runs this code too.
    if (subscriptions_) subscriptions_->Clear();
  } catch (...) {
  }
  if (alertManager_) {
    // Stopped before the reference is dropped, since others may hold the manager and keep it alive
    // after the reset.
    alertManager_->Stop();
    alertManager_.reset();
  }
}
