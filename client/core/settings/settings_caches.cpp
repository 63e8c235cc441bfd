/*
 * Moves whole caches of categories between client and server. LoadCategories and the connect
 * answer both end in FillCache, which parses an answer and inserts only categories not cached yet;
 * PutCategories gathers the changed records into one post and empties the cache when it succeeds.
 * CSettingsCaches applies these to its common and private caches, loading only an empty one.
 * Server calls run without a cache lock held.
 */
#include "client/core/settings/settings_caches.h"

#include <utility>
#include <vector>

#include "client/core/errors/error_codes.h"
#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_link.h"
#include "client/core/settings/settings_records.h"
#include "client/idl/settings.h"
#include "platform/errors/com_error.h"
#include "platform/system/debug_output.h"

namespace {

HRESULT RaiseMalformed() {
  return Global::MakeQvError(QvOLE_DATA_CORRUPTION, u"The settings answer of the server is not a record sequence.",
                             CLSID_Settings, IID_NULL);
}


// Fills the cache from a read answer; a category already cached keeps the
// client's record.
HRESULT FillCache(const CBstr& answer, CSettingsCache& cache) {
  std::vector<CategoryRecord> categories;
  // Parsing comes first, so a malformed answer leaves the cache as it was.
  if (!ParseCategoryRecords(answer, categories)) return RaiseMalformed();
  const std::lock_guard lock(cache.Mutex());
  for (const CategoryRecord& record : categories) {
    auto category = std::make_shared<CSettingsCategory>(record.category);
    category->Merge(record.settings);
    // If a value was left out of the answer, the category is not complete, and a name it lacks is
    // still asked for by a later read.
    category->complete = record.allValuesSent;
    cache.Insert(category);
  }
  return S_OK;
}

}  // namespace

HRESULT LoadCategories(const CRemApiLinkXPtr& link, CSettingsCache& cache, bool isPrivate) {
  CBstr answer;
  try {
    answer = CallGetCommonSetting(link, MakeReadRequest(u"", isPrivate, nullptr));
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_Settings, IID_NULL);
  }
  OutputDebugStringA("GetCategories\n");
  return FillCache(answer, cache);
}

HRESULT PutCategories(const CRemApiLinkXPtr& link, CSettingsCache& cache, bool isPrivate) {
  OutputDebugStringA("PutCategories\n");
  CFrec records;
  std::vector<WrittenItems> written;
  {
    // Records and snapshots are taken under one hold of the lock, so both describe the same state.
    // The lock is free during the post, and the snapshot lets MarkWritten skip an item changed
    // meanwhile.
    const std::lock_guard lock(cache.Mutex());
    for (const SettingsCategoryPtr& category : cache.Categories()) {
      if (!category->HasChanges()) continue;
      AppendPostRecords(records, *category, isPrivate);
      written.push_back(SnapshotChanges(category));
    }
  }
  if (written.empty()) return S_OK;
  try {
    CallPostCommonSetting(link, records.GetText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_Settings, IID_NULL);
  }
  const std::lock_guard lock(cache.Mutex());
  // Settings objects may still hold these records as their current ones.
  for (const WrittenItems& category : written) MarkWritten(category, true);
  cache.Clear();
  return S_OK;
}

CSettingsCaches::CSettingsCaches()
    : public_(std::make_shared<CSettingsCache>()), private_(std::make_shared<CSettingsCache>()) {}

HRESULT CSettingsCaches::EnsureSettingsCaches(const CRemApiLinkXPtr& link) {
  if (!HasUserSession(link)) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, CLSID_Settings, IID_NULL);
  bool empty;
  {
    // The lock covers only the check, because LoadCategories takes it again to insert.
    const std::lock_guard lock(public_->Mutex());
    empty = public_->Empty();
  }
  if (empty) {
    const HRESULT hr = LoadCategories(link, *public_, false);
    if (FAILED(hr)) return hr;
  }
  if (PrivateEmpty()) return LoadCategories(link, *private_, true);
  return S_OK;
}

HRESULT CSettingsCaches::PreloadSettingsCaches(const CRemApiLinkXPtr& link, const CBstr& connectAnswer) {
  if (!HasUserSession(link)) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, CLSID_Settings, IID_NULL);
  CFrec answer(connectAnswer);
  if (answer.ReadRecord() < 0) return RaiseMalformed();
  const std::pair<const OLECHAR*, CSettingsCache*> parts[] = {
      {u"GetCommonSettingsPublic", public_.get()},
      {u"GetCommonSettingsPrivate", private_.get()},
  };
  for (const auto& [key, cache] : parts) {
    bool empty;
    {
      const std::lock_guard lock(cache->Mutex());
      empty = cache->Empty();
    }
    // A cache that already has categories may hold unwritten changes, so the connect answer does
    // not touch it.
    if (!empty) continue;
    const HRESULT hr = FillCache(answer.Get(key), *cache);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Without the leading :: the name would find this member, not the free function.
HRESULT CSettingsCaches::PutCategories(const CRemApiLinkXPtr& link) { return ::PutCategories(link, *private_, true); }

bool CSettingsCaches::PrivateEmpty() const {
  const std::lock_guard lock(private_->Mutex());
  return private_->Empty();
}

void CSettingsCaches::ClearPrivate() {
  const std::lock_guard lock(private_->Mutex());
  private_->Clear();
}

// ClearPrivate has released its lock before the public one is taken, so the two are not held
// together. Settings objects keep a record they have open through their own pointer.
void CSettingsCaches::Clear() {
  ClearPrivate();
  const std::lock_guard lock(public_->Mutex());
  public_->Clear();
}
