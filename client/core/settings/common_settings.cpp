/*
 * Gives scripts one open settings category at a time and decides, call by call, whether the cached
 * record can answer or the server must. Open and Refresh set current_; reads go through ReadItem,
 * which asks the server for what the record lacks; put_Value and DeleteValue change only the
 * record, and Close or Post turns its changed items into a request. Members take lock_ first and
 * the cache's lock after it, and release the cache's lock before a server call. Failed server
 * calls come back as HRESULTs with error information, not as exceptions.
 */
#include "client/core/settings/common_settings.h"

#include <utility>
#include <vector>

#include "client/core/errors/error_codes.h"
#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/settings/settings_caches.h"
#include "client/core/settings/settings_records.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/text/case.h"

namespace {

constexpr UINT kCannotDelete = 384;
constexpr UINT kCannotOpen = 386;
constexpr UINT kCannotRead = 387;
constexpr UINT kCannotWrite = 388;
// Counted in UTF-16 units after trimming, so 80 units pass and 81 do not.
constexpr std::size_t kMaxNameLength = 80;

#define QV_SETTINGS_TRACE(name) \
  CLogRecord trace("CQvCommonSettings::" name, true, true, true, this, g_pLogMQ)

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Moves both ends inward past spaces and tabs; blanks inside the text stay. For "  Font\t" begin
// stops at 2 and end at 6, giving "Font"; for blanks alone begin reaches end and the result is
// empty.
std::u16string Trimmed(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

// The value that stands for the item in a read request.
std::u16string ReadRequestItem(const std::u16string& name) {
  if (name == u"*") return u"*.*";
  if (name == u"_") return u"";
  return name;
}

// Every setting of a read answer; the server answers for the category it
// was asked about.
bool ReadAnswerSettings(const CBstr& answer, std::vector<SettingRecord>& settings) {
  std::vector<CategoryRecord> categories;
  if (!ParseCategoryRecords(answer, categories)) return false;
  for (CategoryRecord& category : categories) {
    for (SettingRecord& setting : category.settings) settings.push_back(std::move(setting));
  }
  return true;
}

HRESULT MalformedAnswer() {
  return Global::MakeQvError(QvOLE_DATA_CORRUPTION, u"The settings answer of the server is not a record sequence.",
                             CLSID_Settings, IID_ISettings);
}

}  // namespace

HRESULT ValidateSettingName(BSTR name, UINT messageId, bool allowStar, std::u16string* trimmed) {
  std::u16string text = Trimmed(qv::BstrView(name));
  bool valid = text.size() <= kMaxNameLength && text != u"." && text != u"..";
  // The star escapes the character check only when it is the whole name: with allowStar, "*"
  // passes and "Font*" fails.
  if (valid && !(allowStar && text == u"*")) {
    valid = text.find_first_of(u"\\/*?=<>|:\"") == std::u16string::npos;
  }
  if (!valid) return Global::MakeError(E_INVALIDARG, messageId, CLSID_Settings, IID_ISettings);
  *trimmed = std::move(text);
  return S_OK;
}

CQvCommonSettings::CQvCommonSettings() : cache_(std::make_shared<CSettingsCache>()) {}

void CQvCommonSettings::Init(const CRemApiLinkXPtr& link, const CBstr& userName,
                             std::shared_ptr<CSettingsCache> cache) {
  const std::lock_guard lock(lock_);
  link_ = link;
  userName_ = userName;
  private_ = !userName.IsEmpty();
  // Read before the next line moves the pointer out of cache. It later decides whether Open loads
  // the categories itself and whether Close may leave a user's changes in the cache.
  sharedCache_ = cache != nullptr;
  cache_ = cache ? std::move(cache) : std::make_shared<CSettingsCache>();
}

HRESULT CQvCommonSettings::Create(const CRemApiLinkXPtr& link, const CBstr& userName,
                                  std::shared_ptr<CSettingsCache> cache, ISettings2** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  CComObject<CQvCommonSettings>* object = nullptr;
  const HRESULT hr = CComObject<CQvCommonSettings>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // This is the reference the caller receives through *settings and has to release.
  object->AddRef();
  object->Init(link, userName, std::move(cache));
  *settings = object;
  return S_OK;
}

HRESULT CQvCommonSettings::NoOpenCategory() const {
  return Global::MakeQvError(QvOLE_CALL_ORDER, u"No settings category is open.", CLSID_Settings, IID_ISettings);
}

HRESULT CQvCommonSettings::ServerError(const qv::ComError& error) const {
  return Global::MakeQvError(error, CLSID_Settings, IID_ISettings);
}

// Must be called without the cache's lock, since it waits for the server. Items are appended to
// *settings, which both callers pass in empty.
HRESULT CQvCommonSettings::ReadSettings(const CBstr& request, std::vector<SettingRecord>* settings) const {
  CBstr answer;
  try {
    answer = CallGetCommonSetting(link_, request);
  } catch (const qv::ComError& error) {
    return ServerError(error);
  }
  return ReadAnswerSettings(answer, *settings) ? S_OK : MalformedAnswer();
}

// Runs CallPostCommonSetting or CallDeleteCommonSetting and turns the qv::ComError they throw into
// an HRESULT, because an exception must not leave a COM method.
HRESULT CQvCommonSettings::Write(void (*call)(const CRemApiLinkXPtr&, const CBstr&), const CBstr& request) const {
  try {
    call(link_, request);
  } catch (const qv::ComError& error) {
    return ServerError(error);
  }
  return S_OK;
}

// Lookup and insertion share one hold of the cache's lock; otherwise two objects opening the same
// category could each create a record and work on different ones.
SettingsCategoryPtr CQvCommonSettings::CachedCategory(const std::u16string& category) {
  const std::lock_guard lock(cache_->Mutex());
  SettingsCategoryPtr record = cache_->Find(category);
  if (!record) {
    record = std::make_shared<CSettingsCategory>(category);
    cache_->Insert(record);
  }
  return record;
}

HRESULT CQvCommonSettings::Open(BSTR category) {
  QV_SETTINGS_TRACE("Open");
  const std::lock_guard lock(lock_);
  std::u16string name;
  HRESULT hr = ValidateSettingName(category, kCannotOpen, false, &name);
  if (FAILED(hr)) return hr;
  categoryName_ = name;
  if (!sharedCache_) {
    // An object of its own reads its kind's categories each time it opens
    // one.
    hr = LoadCategories(link_, *cache_, private_);
    if (FAILED(hr)) return hr;
  }
  current_ = CachedCategory(name);
  return S_OK;
}

// Expects lock_ held and a category open. The first stage answers from the record if it can and
// otherwise notes in ask what is missing; the second, after a server call made without the cache's
// lock, stores the answer and reads the record again. S_OK with *result left empty means there is
// no value to give.
HRESULT CQvCommonSettings::ReadItem(const std::u16string& name, bool systemValue,
                                    std::optional<std::u16string>* result) {
  enum class Ask { kNothing, kMissing, kOne } ask = Ask::kNothing;
  {
    const std::lock_guard lock(cache_->Mutex());
    const CSettingItem* item = current_->Find(name);
    if (!item) {
      // Every name of the category is known here, so an absent one needs no server call.
      if (current_->complete) return S_OK;
      ask = Ask::kMissing;
    } else if (item->state == kSettingDeleted) {
      return S_OK;
    } else if (!item->valueKnown) {
      ask = Ask::kOne;
    } else {
      *result = systemValue ? item->systemValue : item->value;
      return S_OK;
    }
  }

  const std::u16string requestItem = ask == Ask::kMissing ? ReadRequestItem(name) : name;
  std::vector<SettingRecord> settings;
  const HRESULT hr = ReadSettings(MakeReadRequest(current_->name, private_, &requestItem), &settings);
  if (FAILED(hr)) return hr;

  const std::lock_guard lock(cache_->Mutex());
  if (ask == Ask::kMissing) {
    current_->Merge(settings);
    // Only the answer to "*" covers the whole category; the answer for one name says nothing of
    // the others.
    current_->complete = name == u"*";
    if (name == u"*") return S_OK;
    const CSettingItem* item = current_->Find(name);
    if (item && item->state != kSettingDeleted) *result = systemValue ? item->systemValue : item->value;
    return S_OK;
  }
  // Looked up again because the cache was unlocked during the call: another object sharing the
  // record may have erased the item, and a pointer kept from the first stage would dangle.
  CSettingItem* item = current_->Find(name);
  if (!item || item->state == kSettingDeleted) return S_OK;
  for (const SettingRecord& setting : settings) {
    if (!qv::text::EqualsNoCase(setting.name, name)) continue;
    // Taking the system value leaves valueKnown alone, so a later get_Value still asks for the
    // value.
    if (systemValue) {
      item->systemValue = setting.isSystem.value_or(u"N");
    } else if (setting.value && !item->valueKnown) {
      // A value the caller set meanwhile is newer than the server's.
      item->value = *setting.value;
      item->valueKnown = true;
    }
    break;
  }
  *result = systemValue ? item->systemValue : item->value;
  return S_OK;
}

HRESULT CQvCommonSettings::CurrentItemName(BSTR name, UINT messageId, bool allowStar, std::u16string* item) const {
  // The name is checked first, so a bad one is reported even when no category is open.
  const HRESULT hr = ValidateSettingName(name, messageId, allowStar, item);
  if (FAILED(hr)) return hr;
  return current_ ? S_OK : NoOpenCategory();
}

HRESULT CQvCommonSettings::ReadNamedItem(BSTR name, bool systemValue, std::optional<std::u16string>* result) {
  std::u16string item;
  const HRESULT hr = CurrentItemName(name, kCannotRead, true, &item);
  if (FAILED(hr)) return hr;
  return ReadItem(item, systemValue, result);
}

HRESULT CQvCommonSettings::get_Value(BSTR name, BSTR* value) {
  QV_SETTINGS_TRACE("get_Value");
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::lock_guard lock(lock_);
  std::optional<std::u16string> result;
  const HRESULT hr = ReadNamedItem(name, false, &result);
  if (FAILED(hr) || !result) return hr;
  *value = qv::AllocBstr(*result);
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQvCommonSettings::get_IsSystem(BSTR name, VARIANT_BOOL* isSystem) {
  QV_SETTINGS_TRACE("get_IsSystem");
  if (!isSystem) return E_POINTER;
  *isSystem = VARIANT_FALSE;
  const std::lock_guard lock(lock_);
  std::optional<std::u16string> result;
  const HRESULT hr = ReadNamedItem(name, true, &result);
  if (FAILED(hr)) return hr;
  if (result && qv::text::EqualsNoCase(*result, u"Y")) *isSystem = VARIANT_TRUE;
  return S_OK;
}

// Sends nothing itself. The item ends as new when the record lacked the name, as changed when it
// was deleted or its value was unknown or different, and as it was when the value is the same.
HRESULT CQvCommonSettings::put_Value(BSTR name, BSTR value) {
  QV_SETTINGS_TRACE("put_Value");
  const std::lock_guard lock(lock_);
  std::u16string itemName;
  const HRESULT hr = CurrentItemName(name, kCannotWrite, false, &itemName);
  if (FAILED(hr)) return hr;
  const std::u16string text(qv::BstrView(value));

  const std::lock_guard cacheLock(cache_->Mutex());
  CSettingItem* item = current_->Find(itemName);
  if (!item) {
    CSettingItem added;
    added.name = itemName;
    added.value = text;
    added.valueKnown = true;
    added.state = kSettingNew;
    current_->items.emplace(itemName, std::move(added));
    current_->state = kCategoryChanged;
    return S_OK;
  }
  // The server may still hold the item, so it comes back as changed rather than new, and the
  // pending deletion is dropped.
  if (item->state == kSettingDeleted) {
    item->state = kSettingChanged;
    item->value = text;
    item->valueKnown = true;
    current_->state = kCategoryChanged;
    return S_OK;
  }
  // Letter case counts: a value whose case alone changes is a change. A
  // value never read cannot be compared, so it is always taken.
  if (!item->valueKnown || item->value != text) {
    item->value = text;
    item->valueKnown = true;
    item->state = kSettingChanged;
    current_->state = kCategoryChanged;
  }
  return S_OK;
}

// Takes one of three ways, chosen under the cache's lock: a category marked for deletion is
// deleted on the server, a user's changes in a shared cache stay there without a call, and other
// changes are posted now. current_ stays set, so later calls still work on the same category.
HRESULT CQvCommonSettings::Close() {
  QV_SETTINGS_TRACE("Close");
  const std::lock_guard lock(lock_);
  if (!current_) return NoOpenCategory();

  CFrec records;
  // Its category stays null on the deletion path, which is how the code after the block tells a
  // delete from a post.
  WrittenItems written;
  {
    const std::lock_guard cacheLock(cache_->Mutex());
    if (current_->state == kCategoryMarkedForDeletion) {
      records.SetText(MakeDeleteRequest(current_->name, private_));
    } else if (private_ && sharedCache_ && current_->HasChanges()) {
      // The user's changes wait in the cache for the batch written when
      // the project closes.
      cache_->Replace(current_);
      return S_OK;
    } else {
      // The records are built from the item states, so they must be appended before MarkWritten
      // resets those states.
      if (AppendCloseRecords(records, *current_) == 0) return S_OK;
      // Unchanged before the write goes out: a write that fails is the
      // caller's to repeat, never sent again later under a new request.
      MarkWritten(SnapshotChanges(current_), false);
      written.category = current_;
    }
  }

  const HRESULT hr = Write(written.category ? CallPostCommonSetting : CallDeleteCommonSetting, records.GetText());
  if (FAILED(hr)) return hr;
  if (written.category) return S_OK;

  const std::lock_guard cacheLock(cache_->Mutex());
  // The server holds nothing of the category now; every object that
  // shares the record sees that, and a later Close does not delete again
  // what was written after it.
  current_->items.clear();
  current_->state = kCategoryUnchanged;
  // With complete set and no items, a read of any name is answered as missing without a server
  // call.
  current_->complete = true;
  return S_OK;
}

// The open category is only marked, and Close sends the deletion; any other category is deleted on
// the server at once.
HRESULT CQvCommonSettings::DeleteCategory(BSTR category) {
  QV_SETTINGS_TRACE("DeleteCategory");
  const std::lock_guard lock(lock_);
  std::u16string name;
  HRESULT hr = ValidateSettingName(category, kCannotDelete, false, &name);
  if (FAILED(hr)) return hr;
  if (current_ && qv::text::EqualsNoCase(name, categoryName_)) {
    const std::lock_guard cacheLock(cache_->Mutex());
    current_->state = kCategoryMarkedForDeletion;
    return S_OK;
  }
  hr = Write(CallDeleteCommonSetting, MakeDeleteRequest(name, private_));
  if (FAILED(hr)) return hr;
  // Reached only once the server call has succeeded, so a failure leaves the cached record in
  // place. An object that has the record open keeps it through its shared pointer.
  const std::lock_guard cacheLock(cache_->Mutex());
  cache_->Remove(name);
  return S_OK;
}

// The item stays in the record in the deleted state instead of being erased, so that a later write
// can send the deletion.
HRESULT CQvCommonSettings::DeleteValue(BSTR name) {
  QV_SETTINGS_TRACE("DeleteValue");
  const std::lock_guard lock(lock_);
  std::u16string itemName;
  const HRESULT hr = CurrentItemName(name, kCannotDelete, false, &itemName);
  if (FAILED(hr)) return hr;
  const std::lock_guard cacheLock(cache_->Mutex());
  current_->state = kCategoryChanged;
  if (CSettingItem* item = current_->Find(itemName)) {
    item->state = kSettingDeleted;
    return S_OK;
  }
  // A name the record lacks may still exist on the server, so a deleted item is added to carry the
  // deletion there.
  CSettingItem deleted;
  deleted.name = itemName;
  deleted.state = kSettingDeleted;
  current_->items.emplace(itemName, std::move(deleted));
  return S_FALSE;
}

// Lists what the record holds without asking the server, so names not read yet are absent.
HRESULT CQvCommonSettings::get_EnumItems(IList** names) {
  QV_SETTINGS_TRACE("get_EnumItems");
  if (!names) return E_POINTER;
  *names = nullptr;
  const std::lock_guard lock(lock_);
  if (!current_) return NoOpenCategory();
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  const std::lock_guard cacheLock(cache_->Mutex());
  for (const auto& [key, item] : current_->items) {
    if (item.state == kSettingDeleted) continue;
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = qv::AllocBstr(item.name);
    if (!name.bstrVal) return E_OUTOFMEMORY;
    hr = list->Add(name);
    // Frees the local string before the result of Add is checked, so a failed Add does not leak
    // it.
    VariantClear(&name);
    if (FAILED(hr)) return hr;
  }
  *names = list.Detach();
  return S_OK;
}

// Unlike Close, sends a user's changes at once even with a shared cache. A category marked for
// deletion does not count as changed, so Post returns S_OK and leaves the deletion to Close.
HRESULT CQvCommonSettings::Post() {
  QV_SETTINGS_TRACE("Post");
  const std::lock_guard lock(lock_);
  if (!current_) return NoOpenCategory();
  CFrec records;
  {
    const std::lock_guard cacheLock(cache_->Mutex());
    // The cache may have been emptied, or may hold another record under this name, since Open; the
    // changed record takes that place so that the cache and this object agree.
    if (private_ && sharedCache_ && current_->HasChanges()) cache_->Replace(current_);
    if (!current_->HasChanges()) return S_OK;
    // Gives 0 after a Close that posted: put_Value sets item and category to changed, Close resets
    // only the item, and a Post that follows has nothing to send and just resets the category.
    if (AppendPostRecords(records, *current_, private_) == 0) {
      current_->state = kCategoryUnchanged;
      return S_OK;
    }
    // Unchanged before the write goes out: a Post that fails returns its
    // error, and neither Close nor the write when the project closes sends
    // the change again under a new request (the server might carry out a
    // write its caller was told had failed, or carry it out twice).
    MarkWritten(SnapshotChanges(current_), true);
    if (private_) {
      if (SettingsCategoryPtr cached = cache_->Find(current_->name)) cached->state = kCategoryUnchanged;
    }
  }
  return Write(CallPostCommonSetting, records.GetText());
}

// Makes the category current before reading, so it stays open even when the read fails.
HRESULT CQvCommonSettings::Refresh(BSTR category) {
  QV_SETTINGS_TRACE("Refresh");
  const std::lock_guard lock(lock_);
  std::u16string name;
  HRESULT hr = ValidateSettingName(category, kCannotOpen, false, &name);
  if (FAILED(hr)) return hr;
  categoryName_ = name;
  current_ = CachedCategory(name);
  std::vector<SettingRecord> settings;
  hr = ReadSettings(MakeReadRequest(name, private_, nullptr), &settings);
  if (FAILED(hr)) return hr;
  const std::lock_guard cacheLock(cache_->Mutex());
  current_->Merge(settings);
  // Values the caller changed and has not written yet stay known, or the
  // next read or write would drop them.
  for (auto& [key, item] : current_->items) {
    // An unchanged item's value counts as unknown from here on, so its next get_Value asks the
    // server again.
    if (item.state == kSettingUnchanged) item.valueKnown = false;
  }
  return S_OK;
}

HRESULT CQvCommonSettings::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_ISettings || riid == IID_ISettings2 ? S_OK : S_FALSE;
}
