/*
 * Keeps a list of alerts and follow-ups, for one entity or for a user across entities, and serves
 * reads and changes from it. A typical call takes Hold(), has the list loaded, then works on
 * items_. Creations, follow-up edits and deletions by id go to the server first and reach items_
 * once it has accepted them. A negative key1_ marks a list without one owning entity, whose rows
 * bring their own keys. Server failures travel as exceptions until AlertFailure turns them into
 * HRESULTs. The project's kept manager is released after the list's lock is let go.
 */
#include "client/entities/defects/alerts/alert_list.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/defects/alerts/alert_calls.h"
#include "client/entities/defects/alerts/alert_object.h"
#include "platform/automation/oledate.h"
#include "platform/errors/com_error.h"
#include "platform/system/local_time.h"
#include "platform/text/utf.h"

namespace qv::alerts {
namespace {

// The LONG values are error codes and the UINT values ids of their texts. They are paired where
// the error is made: 1690 with 477, 1691 with 478 and 1692 with 479.
constexpr LONG kUnexpected = 5000;
constexpr LONG kInvalidParamType = 5101;
constexpr LONG kNoneCleared = 1690;
constexpr LONG kSomeNotCleared = 1691;
constexpr LONG kOneNotCleared = 1692;
constexpr UINT kUnknownErrorText = 140;
constexpr UINT kCorruptionText = 220;
constexpr UINT kInvalidEntityTypeText = 322;
constexpr UINT kNoneClearedText = 477;
constexpr UINT kSomeNotClearedText = 478;
constexpr UINT kOneNotClearedText = 479;

CBstr Decimal(LONG value) { return CBstr(qv::text::Utf8ToUtf16(std::to_string(value))); }

// Follow-ups share items_ with the alerts but are kept out of the alert lists and of the tests for
// alerts.
bool Listed(const AlertItem& item) { return item.type != kFollowUp; }

DATE LocalNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  DATE date = 0;
  SystemTimeToVariantTime(&now, &date);
  return date;
}

// The entries of a deletion's id text: an entity type in brackets, "[ALL]"
// (or nothing) for all, else ids separated by commas.
class IdSelection {
 public:
  // Settles once which of three forms the text has: everything, one entity type or a list of ids.
  // The call operator then tests each item against that form.
  explicit IdSelection(const VARIANT& ids) {
    std::u16string text = CBstr::FromVariant(ids);
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!text.empty() && blank(text.front())) text.erase(text.begin());
    while (!text.empty() && blank(text.back())) text.pop_back();
    const CBstr trimmed(text);
    if (text.empty() || trimmed.EqualsNoCase(CBstr(u"[ALL]"))) {
      all_ = true;
      return;
    }
    // "[bug]" selects all items of type BUG. Without the brackets the text would be taken as an id
    // list.
    for (const char16_t* type : {u"BUG", u"REQ", u"TEST", u"TESTCYCL"}) {
      if (trimmed.EqualsNoCase(CBstr(u"[" + std::u16string(type) + u"]"))) {
        type_ = CBstr(type);
        return;
      }
    }
    // With a comma at both ends each id is enclosed by commas, the first and last included.
    ids_ = u"," + text + u",";
  }
  bool operator()(const AlertItem& item) const {
    if (all_) return true;
    if (!type_.IsEmpty()) return item.entityType.EqualsNoCase(type_);
    // The commas keep an id from matching inside a longer one: in ",15,27," the search for ",5,"
    // finds nothing, while ",15," is found.
    return ids_.find(u"," + Decimal(item.id).Str() + u",") != std::u16string::npos;
  }

 private:
  bool all_ = false;
  CBstr type_;
  std::u16string ids_;
};

}  // namespace

// Compares the items selected with those deleted. Equal counts, 0 and 0 included, are a success; 1
// and 0 give 1692, 3 and 0 give 1690, and 3 and 1 give 1691. More deleted than selected can't come
// from a sound count and is reported as corruption.
HRESULT ReportClearResult(int visited, int deleted) {
  if (visited == deleted) return S_OK;
  if (visited < deleted) return Global::MakeQvError(kUnexpected, kCorruptionText, GUID_NULL, IID_NULL);
  if (visited == 1) return Global::MakeQvError(kOneNotCleared, kOneNotClearedText, GUID_NULL, IID_NULL);
  if (deleted == 0) return Global::MakeQvError(kNoneCleared, kNoneClearedText, GUID_NULL, IID_NULL);
  return Global::MakeQvError(kSomeNotCleared, kSomeNotClearedText, GUID_NULL, IID_NULL);
}

// Must be called from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and with none in flight it would end the program.
HRESULT AlertFailure() {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, GUID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, kUnknownErrorText, GUID_NULL, IID_NULL);
  }
}

// ---- Loading

HRESULT CBaseAlertAndFollowUpManager::LoadAlerts(const CBstr& entityType, LONG key1, LONG key2, LONG key3,
                                                 const CBstr& answer) {
  // Callers such as GetAlertList already hold the lock here, so Hold() has to let the same thread
  // in again.
  const Lock lock = Hold();
  // The first load settles which entity the list belongs to. A later one replaces the items and
  // ignores the entity passed in, until ResetAlerts clears the flag.
  if (loaded_) {
    items_.clear();
  } else {
    entityType_ = entityType;
    key1_ = key1;
    key2_ = key2;
    key3_ = key3;
    loaded_ = true;
  }
  CFrec records;
  // An empty or unreadable answer leaves an empty list that counts as loaded, so it isn't asked
  // for again by EnsureLoaded.
  if (answer.IsEmpty() || !records.TrySetText(answer)) return S_OK;
  while (records.ReadRecord() == 1) {
    AlertItem item;
    item.status = records.GetLong(u"AT_ALERT_STATUS");
    item.id = records.GetLong(u"AT_ID");
    item.type = records.GetLong(u"AT_ALERT_TYPE");
    item.description = records.Get(u"AT_DESCRIPTION");
    item.date = records.Get(u"AT_DATE");
    // A list without an owning entity takes the keys from each row; otherwise the rows get the
    // list's own keys.
    if (key1_ < 0) {
      item.key1 = records.GetLong(u"AT_KEY1");
      item.key2 = records.GetLong(u"AT_KEY2");
      item.key3 = records.GetLong(u"AT_KEY3");
      item.entityType = records.Get(u"AT_ENTITY_TYPE");
    } else {
      item.key1 = key1_;
      item.key2 = key2_;
      item.key3 = key3_;
      item.entityType = entityType_;
    }
    // Adding at the front reverses the answer: rows 1, 2, 3 are kept as 3, 2, 1.
    items_.push_front(std::move(item));
  }
  return S_OK;
}

void CBaseAlertAndFollowUpManager::ResetAlerts() {
  const Lock lock = Hold();
  // With the flag down, the next load also takes over a new entity type and new keys.
  loaded_ = false;
  items_.clear();
}

// This version asks the server nothing: it marks the list as loaded, empty and without an owning
// entity.
HRESULT CBaseAlertAndFollowUpManager::LoadOwnAlerts(const CRemApiLinkXPtr&) {
  return LoadAlerts(CBstr(), -1, -1, -1, CBstr());
}

HRESULT CBaseAlertAndFollowUpManager::LoadUserAlerts(const CBstr& entityType, const CRemApiLinkXPtr& link) {
  CFrec request;
  // An empty type or "ALL" leaves the condition out, so the request names the user alone.
  if (!entityType.IsEmpty() && !entityType.EqualsNoCase(CBstr(u"ALL"))) request.Add(u"AT_ENTITY_TYPE", entityType);
  request.Add(u"AT_USER", SessionUserName(link));
  const CBstr answer = AlertCall(link, &IQvServerApi4::GetAlertValueByUser, request.WriteText());
  // The keys of -1 make a first load read the entity from each row, since a user's alerts may
  // belong to different entities.
  return LoadAlerts(CBstr(), -1, -1, -1, answer);
}

// Reads loaded_ without locking, so the caller must hold the lock.
HRESULT CBaseAlertAndFollowUpManager::EnsureLoaded(const CRemApiLinkXPtr& link) {
  return loaded_ ? S_OK : LoadOwnAlerts(link);
}

// Fills in the list's entity, so it is of use after the first load has set the keys.
AlertItem CBaseAlertAndFollowUpManager::OwnItem(LONG id, LONG type, LONG status, const CBstr& description,
                                                const CBstr& date) const {
  AlertItem item;
  item.id = id;
  item.type = type;
  item.status = status;
  item.description = description;
  item.date = date;
  item.key1 = key1_;
  item.key2 = key2_;
  item.key3 = key3_;
  item.entityType = entityType_;
  return item;
}

// The pointer leads into items_ and is good only while the caller holds the lock and the list
// isn't changed.
const AlertItem* CBaseAlertAndFollowUpManager::FirstFollowUp() const {
  for (const AlertItem& item : items_)
    if (item.type == kFollowUp) return &item;
  return nullptr;
}

// The caller must hold the lock during the walk. The out parameter is set at the end, so a failure
// part way releases the unfinished list and leaves the caller's pointer as it was.
HRESULT CBaseAlertAndFollowUpManager::NewList(bool (*keep)(const AlertItem&), IList** list,
                                              const CRemApiLinkXPtr& link) const {
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  for (const AlertItem& item : items_) {
    if (!keep(item)) continue;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    if (FAILED(hr = CAlert::Create(item, link, &value.pdispVal))) return hr;
    hr = made->Add(value);
    // Cleared before hr is tested, so this loop's reference to the alert is dropped even when Add
    // fails.
    VariantClear(&value);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

// ---- Reading

HRESULT CBaseAlertAndFollowUpManager::GetAlertList(bool needRefresh, IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    const Lock lock = Hold();
    HRESULT hr = S_OK;
    // A list not yet loaded is loaded by LoadOwnAlerts, even with needRefresh set; the request
    // below needs the entity that a load has settled.
    if (!loaded_) {
      hr = LoadOwnAlerts(link);
    } else if (needRefresh) {
      CFrec request;
      request.Add(u"AT_ENTITY_TYPE", entityType_);
      request.AddLong(u"AT_KEY1", key1_);
      request.AddLong(u"AT_KEY2", key2_);
      request.AddLong(u"AT_KEY3", key3_);
      // The request runs before LoadAlerts clears the items, so a failed refresh keeps the old
      // list.
      const CBstr answer = AlertCall(link, &IQvServerApi4::GetAlertValue, request.WriteText());
      hr = LoadAlerts(entityType_, key1_, key2_, key3_, answer);
    }
    if (FAILED(hr)) return hr;
    return NewList(&Listed, list, link);
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::GetUserAlertList(const CBstr& entityType, bool needRefresh, IList** list,
                                                       const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    const Lock lock = Hold();
    if (needRefresh || !loaded_) {
      if (const HRESULT hr = LoadUserAlerts(entityType, link); FAILED(hr)) return hr;
    }
    return NewList(&Listed, list, link);
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::GetAlert(LONG id, IDispatch** alert, const CRemApiLinkXPtr& link) {
  if (!alert) return E_POINTER;
  *alert = nullptr;
  try {
    const Lock lock = Hold();
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    for (const AlertItem& item : items_) {
      if (item.id == id) return CAlert::Create(item, link, alert);
    }
    // An unknown id is no error: S_FALSE with a null alert. Follow-ups can be fetched by their id
    // too, as Listed isn't asked here.
    return S_FALSE;
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::HasAlerts(bool* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = false;
  try {
    const Lock lock = Hold();
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    for (const AlertItem& item : items_) *has = *has || Listed(item);
    return S_OK;
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::HasNewAlerts(bool* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = false;
  try {
    const Lock lock = Hold();
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    // New means unread, status 0; an unread follow-up doesn't count.
    for (const AlertItem& item : items_) *has = *has || (Listed(item) && item.status == 0);
    return S_OK;
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::HasFollowUp(bool* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = false;
  try {
    const Lock lock = Hold();
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    *has = FirstFollowUp() != nullptr;
    return S_OK;
  } catch (...) {
    return AlertFailure();
  }
}

// ---- Creating

HRESULT CBaseAlertAndFollowUpManager::CreateAlert(AlertItem& item, const CBstr* changedType, LONG changedId,
                                                  const CBstr* subject, const CRemApiLinkXPtr& link) {
  // The caller must hold the lock. Loading comes first because it sets the entity sent below, and
  // because a first load doesn't clear items_, so an item added earlier would remain beside the
  // loaded rows.
  if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
  CFrec values;
  values.AddLong(u"AT_ALERT_TYPE", item.type);
  values.Add(u"AT_ENTITY_TYPE", entityType_);
  values.AddLong(u"AT_KEY1", key1_);
  values.AddLong(u"AT_KEY2", key2_);
  values.AddLong(u"AT_KEY3", key3_);
  // Subject and changed entity are given for alerts and null for follow-ups, and a null leaves its
  // field out.
  if (subject) values.Add(u"ALERT_SUBJECT", *subject);
  if (changedType) {
    values.Add(u"ALERT_CHANGED", *changedType);
    values.AddLong(u"ALERT_CHANGED_ID", changedId);
  }
  values.Add(u"AT_DESCRIPTION", item.description);
  values.Add(u"AT_DATE", item.date);
  CFrec request;
  request.Add(u"METHOD", u"CREATE");
  // The new values travel as a record written to text inside the outer request.
  request.Add(u"NEW_VALUES", values.WriteText());
  const CBstr answer = AlertCall(link, &IQvServerApi4::PostAlert, request.WriteText());
  CFrec created;
  // S_FALSE means that the call went through but no usable record or id came back; items_ is then
  // unchanged.
  if (answer.IsEmpty() || !created.TrySetText(answer) || created.ReadRecord() != 1) return S_FALSE;
  const LONG id = created.GetLong(u"AT_ID");
  if (id == 0) return S_FALSE;
  // The id and description are taken from the answer, since the server may return a description
  // other than the one sent. Type, status and date stay as the caller set them.
  item = OwnItem(id, item.type, item.status, created.Get(u"AT_DESCRIPTION"), item.date);
  items_.push_front(item);
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::AddAlert(const CBstr& changedEntityType, LONG changedEntityId,
                                               const CBstr& subject, const CBstr& description, IDispatch** alert,
                                               const CRemApiLinkXPtr& link) {
  if (!alert) return E_POINTER;
  *alert = nullptr;
  try {
    if (!IsAlertableEntityType(changedEntityType)) {
      return Global::MakeQvError(kInvalidParamType, kInvalidEntityTypeText, GUID_NULL, IID_NULL);
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LONG id = 0;
    {
      const Lock lock = Hold();
      // The id -1 stands in until CreateAlert puts the server's id into the item.
      AlertItem item = OwnItem(-1, kCommonAlert, 0, description, FormatAlertDate(now));
      const HRESULT hr = CreateAlert(item, &changedEntityType, changedEntityId, &subject, link);
      // S_FALSE is passed on as well: without an id there is nothing to fetch below.
      if (hr != S_OK) return hr;
      id = item.id;
    }
    // The alert is fetched by id after the lock's scope has ended, and GetAlert takes the lock
    // anew.
    return GetAlert(id, alert, link);
  } catch (...) {
    return AlertFailure();
  }
}

// ---- Follow-ups

HRESULT CBaseAlertAndFollowUpManager::SetFollowUp(DATE date, const CBstr& description, const CRemApiLinkXPtr& link) {
  try {
    const Lock lock = Hold();
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    SYSTEMTIME time{};
    // A date that can't be converted is refused before anything is sent.
    if (!VariantTimeToSystemTime(date, &time)) return E_INVALIDARG;
    const CBstr dateText = FormatAlertDate(time);
    for (auto item = items_.begin(); item != items_.end(); ++item) {
      if (item->type != kFollowUp) continue;
      // A follow-up without an id can't be named in an update, so the loop ends and a new one is
      // created below.
      if (item->id == 0) break;
      CFrec values;
      values.Add(u"AT_DESCRIPTION", description);
      values.Add(u"AT_DATE", dateText);
      CFrec request;
      request.Add(u"METHOD", u"POST");
      request.AddLong(u"ID", item->id);
      request.Add(u"NEW_VALUES", values.WriteText());
      // A failure is raised here, before the list is touched, so the old follow-up stays.
      AlertCall(link, &IQvServerApi4::PostAlert, request.WriteText());
      // Copied out first, because erasing the item makes the iterator invalid.
      const LONG id = item->id;
      items_.erase(item);
      items_.push_front(OwnItem(id, kFollowUp, 0, description, dateText));
      return S_OK;
    }
    // Reached when there is no follow-up to update. It goes the same way as an alert but without a
    // subject or changed entity.
    AlertItem item = OwnItem(-1, kFollowUp, 0, description, dateText);
    return CreateAlert(item, nullptr, 0, nullptr, link);
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::GetFollowUp(DATE* date, CBstr& description, const CRemApiLinkXPtr& link) {
  if (!date) return E_POINTER;
  *date = 0;
  description = CBstr();
  try {
    const Lock lock = Hold();
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    const AlertItem* followUp = FirstFollowUp();
    // No follow-up gives S_FALSE, with the date at 0 and the description empty.
    if (!followUp) return S_FALSE;
    description = AlertDescriptionText(followUp->description);
    *date = AlertDateToDate(followUp->date);
    return S_OK;
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::CancelFollowUp(const CRemApiLinkXPtr& link) {
  try {
    const Lock lock = Hold();
    // Loaded first: a list never loaded would not know of the follow-up
    // and would report it cancelled.
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    for (auto item = items_.begin(); item != items_.end(); ++item) {
      if (item->type != kFollowUp) continue;
      CFrec request;
      request.AddLong(u"IDS", item->id);
      AlertCall(link, &IQvServerApi4::DeleteAlert, request.WriteText());
      // Erased after the server call, which raises on failure, so a follow-up that couldn't be
      // deleted stays listed. The return must follow, as the iterator is no longer valid.
      items_.erase(item);
      return S_OK;
    }
    return S_OK;
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::IsFollowUpOverdue(bool* overdue, const CRemApiLinkXPtr& link) {
  if (!overdue) return E_POINTER;
  *overdue = false;
  try {
    const Lock lock = Hold();
    if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
    const AlertItem* followUp = FirstFollowUp();
    if (!followUp) return S_OK;
    // An unreadable date becomes 0, a day in 1899, and so counts as overdue.
    DATE due = AlertDateToDate(followUp->date);
    DATE serverNow = 0;
    // With the server at 10:00 and the local clock at 12:00, a follow-up due at 10:30 moves to
    // 12:30 and isn't overdue yet.
    if (const HRESULT hr = link.GetServerTime(&serverNow); FAILED(hr)) return hr;
    // The due time is on the server's clock; moved to the local one.
    due += LocalNow() - serverNow;
    *overdue = due <= LocalNow();
    return S_OK;
  } catch (...) {
    return AlertFailure();
  }
}

// ---- Deleting

template <class Selected>
void CBaseAlertAndFollowUpManager::DeleteTraceability(Selected selected, const CRemApiLinkXPtr& link, int& visited,
                                                      int& deleted) {
  std::u16string ids;
  for (const AlertItem& item : items_) {
    if (!selected(item)) continue;
    ++visited;
    if (item.type != kTraceabilityAlert) continue;
    if (!ids.empty()) ids += u",";
    ids += Decimal(item.id).Str();
  }
  // With nothing to delete no request is sent; visited keeps its count, so the caller can still
  // report the items left.
  if (ids.empty()) return;
  CFrec request;
  request.Add(u"IDS", ids);
  AlertCall(link, &IQvServerApi4::DeleteAlert, request.WriteText());
  // Only what the server deleted leaves the list.
  for (auto item = items_.begin(); item != items_.end();) {
    if (selected(*item) && item->type == kTraceabilityAlert) {
      item = items_.erase(item);
      ++deleted;
    } else {
      ++item;
    }
  }
}

HRESULT CBaseAlertAndFollowUpManager::DeleteAlert(const VARIANT& ids, const CRemApiLinkXPtr& link, LONG flags) {
  try {
    // Built inside the try block, so that a failure to read the ids also becomes an HRESULT.
    const IdSelection selection(ids);
    int visited = 0;
    int deleted = 0;
    {
      const Lock lock = Hold();
      HRESULT hr = S_OK;
      // In manager mode an unloaded list is filled with the user's alerts of all types, otherwise
      // with the list's own.
      if (!loaded_) hr = (flags & kManagerMode) != 0 ? LoadUserAlerts(CBstr(), link) : LoadOwnAlerts(link);
      if (FAILED(hr)) return hr;
      DeleteTraceability(selection, link, visited, deleted);
    }
    // Done outside the block above, because the release takes the project store's lock, which must
    // not be taken under the list's. In manager mode it happens even when nothing was deleted.
    if ((flags & kManagerMode) != 0 || deleted > 0) ReleaseKeptAlertManager(link);
    return visited == 0 ? S_OK : ReportClearResult(visited, deleted);
  } catch (...) {
    return AlertFailure();
  }
}

HRESULT CBaseAlertAndFollowUpManager::CleanAllAlerts(const CRemApiLinkXPtr& link) {
  try {
    int visited = 0;
    int deleted = 0;
    {
      const Lock lock = Hold();
      if (const HRESULT hr = EnsureLoaded(link); FAILED(hr)) return hr;
      // An empty list is a success and leaves the kept manager in place.
      if (items_.empty()) return S_OK;
      DeleteTraceability([](const AlertItem&) { return true; }, link, visited, deleted);
    }
    ReleaseKeptAlertManager(link);
    return ReportClearResult(visited, deleted);
  } catch (...) {
    return AlertFailure();
  }
}

CBstr CBaseAlertAndFollowUpManager::GetFilterText() {
  CFrec condition;
  condition.Add(u"TableName", u"ALERT");
  condition.Add(u"ColumnName", u"AT_ALERT_TYPE");
  condition.Add(u"LogicalFilter", u"2");
  condition.Add(u"VisualFilter", u"2");
  condition.Add(u"NO_CASE", u"");
  return CBstr(u"[Filter]" + condition.WriteText().Str());
}

HRESULT CBaseAlertAndFollowUpManager::DeleteAlertsByFilter(const CBstr& entityType, const CBstr& filter,
                                                           const CRemApiLinkXPtr& link) {
  try {
    if (!IsAlertableEntityType(entityType)) {
      return Global::MakeQvError(kInvalidParamType, kInvalidEntityTypeText, GUID_NULL, IID_NULL);
    }
    // The right is checked before the request, and a refusal goes back to the caller unchanged.
    if (const HRESULT hr = CheckCanRemoveAlerts(link); FAILED(hr)) return hr;
    CBstr deletedIds;
    {
      const Lock lock = Hold();
      CFrec request;
      request.Add(u"IDS", filter);
      request.Add(u"AT_ENTITY_TYPE", entityType);
      request.Add(u"AT_USER", SessionUserName(link));
      const CBstr answer = NamedServerCall(link, u"DeleteAlertsByFilter", request.WriteText());
      CFrec result;
      // The ids the server names as deleted are the sign of success; an empty or unreadable answer
      // leaves them empty and is reported as nothing cleared.
      if (!answer.IsEmpty() && result.TrySetText(answer) && result.ReadRecord() == 1) deletedIds = result.Get(u"IDS");
    }
    if (deletedIds.IsEmpty()) return Global::MakeQvError(kNoneCleared, kNoneClearedText, GUID_NULL, IID_NULL);
    // The deleted rows aren't taken out of items_ here; dropping the kept manager makes the next
    // one load afresh.
    ReleaseKeptAlertManager(link);
    return S_OK;
  } catch (...) {
    return AlertFailure();
  }
}

// ---- Notifications

HRESULT CBaseAlertAndFollowUpManager::RefreshAlert(const CBstr& record, const CRemApiLinkXPtr& link) {
  try {
    const Lock lock = Hold();
    // A loaded list without an owning entity takes no part in refreshes. The next line repeats the
    // key test, because loading may be what settles the key.
    if (loaded_ && key1_ < 0) return S_OK;
    if (FAILED(EnsureLoaded(link)) || key1_ < 0) return S_OK;
    CFrec fields;
    if (record.IsEmpty() || !fields.TrySetText(record) || fields.ReadRecord() != 1) return S_OK;
    const LONG id = fields.GetLong(u"AT_ID");
    for (auto item = items_.begin(); item != items_.end(); ++item) {
      // An id that isn't in the list is passed over, so a notification updates entries but adds
      // none.
      if (item->id != id) continue;
      items_.erase(item);
      // The replacement goes to the front, so a refreshed alert moves ahead of the others.
      items_.push_front(OwnItem(id, fields.GetLong(u"AT_ALERT_TYPE"), fields.GetLong(u"AT_ALERT_STATUS"),
                                fields.Get(u"AT_DESCRIPTION"), fields.Get(u"AT_DATE")));
      break;
    }
    return S_OK;
  } catch (...) {
    // A notification that can't be applied is dropped, and its sender gets S_OK in any case.
    return S_OK;
  }
}

}  // namespace qv::alerts
