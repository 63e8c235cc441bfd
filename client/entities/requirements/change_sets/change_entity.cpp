/*
 * Holds the state and server traffic of change sets and their file entries. Link edits gather in
 * added_ and removed_; a post puts them in the record as ADD_LINK and DEL_LINK, _DoPost_ sends it,
 * OnPostAnswer moves the ids to the toTell lists and rereads two columns, and OnPostedUnlocked
 * tells the defects. In the other direction, OnNotify takes a defect out of the change when told
 * of its unlinking. An entry carries its change's key, given by AttachToChange, into its posts and
 * field reads. The change's lock must not be held while defects or the entry factory are called.
 */
#include "client/entities/requirements/change_sets/change_entity.h"

#include <string>
#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/requirements/change_sets/change_factories.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "client/framework/entity_server/server_member_call.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kDefectType = 2;
constexpr LONG kLinked = 1;
constexpr LONG kUnlinked = 2;
constexpr LONG kReadOnly = 1304;
constexpr UINT kReadOnlyMessage = 367;
constexpr char16_t kLinks[] = u"CH_BUG_LINKS";
constexpr char16_t kChangeTypeText[] = u"15";
constexpr char16_t kDefectMark[] = u"[BUG]";

// A std::set iterates in ascending order, so ids added as 9 and then 3 come out as "3,9"; an empty
// set gives an empty text.
CBstr JoinIds(const std::set<LONG>& ids) {
  std::u16string text;
  for (const LONG id : ids) text += (text.empty() ? u"" : u",") + std::u16string(CBstr(id).View());
  return CBstr(text);
}

// The record inRecord starts, with the entries added, as the base reads it.
CBstr StartRecord(const CBstr& inRecord, const std::vector<std::pair<const char16_t*, CBstr>>& entries) {
  // What inRecord already holds is read first and the new entries are added to it; an empty
  // inRecord starts a fresh record.
  CFrec record;
  if (!inRecord.IsEmpty()) {
    record.SetText(inRecord);
    record.ReadRecord();
  }
  for (const auto& [name, value] : entries) record.Add(name, value);
  return record.WriteText();
}

}  // namespace

// Gives null for a null pointer or an entity of another class, so callers must test the result.
CQvBaseChange* ChangeOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseChange*>(entity); }
CQvBaseChangeEntry* ChangeEntryOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseChangeEntry*>(entity); }

HRESULT TellDefects(const CRemApiLinkXPtr& link, const std::vector<LONG>& ids, LONG eventValue, const CBstr& text) {
  // With nobody to tell, no session or project is looked up, so a post without link changes cannot
  // fail here.
  if (ids.empty()) return S_OK;
  RefPtr<CProjectData> project;
  const auto held = UserSessionOf(link);
  if (FAILED(FindProjectDataOfSession(link, project)) || !project || !held) {
    return Global::MakeQvError(5010, u"Invalid project data pointer.", GUID{}, GUID{});
  }
  const CQvUserSession& session = *held;
  HRESULT first = S_OK;
  for (const LONG id : ids) {
    const CBstr key = CExtensibleID(session.DomainName(), session.ProjectName(), id, CBstr(u"BUG")).ToString();
    // Fresh copies for each defect, so that whatever a subscriber writes into them does not reach
    // the next one.
    LONG told = eventValue;
    CBstr answer = text;
    const LONG result = project->QuerySubscriberOf(CKeyedText{kDefectType, key}, told, answer, nullptr);
    // The loop goes on after a failure, so the remaining defects are still told; the first failure
    // is what the caller gets.
    if (result < 0 && SUCCEEDED(first)) first = result;
  }
  return first;
}

// ---- CQvBaseChange -----------------------------------------------------------

CQvBaseChange::CQvBaseChange(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

HRESULT CQvBaseChange::AddBugLink(LONG id) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  if (added_.count(id) != 0) return S_FALSE;
  // An add cancels a waiting removal instead of joining it, and RemoveBugLink does the reverse. An
  // id therefore never stands in both sets, and a post never sends it as both added and removed.
  if (removed_.erase(id) != 0) return S_OK;
  added_.insert(id);
  return S_OK;
}

HRESULT CQvBaseChange::RemoveBugLink(LONG id) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  if (removed_.count(id) != 0) return S_FALSE;
  if (added_.erase(id) != 0) return S_OK;
  removed_.insert(id);
  return S_OK;
}

bool CQvBaseChange::HasOwnChanges() { return !added_.empty() || !removed_.empty(); }

HRESULT CQvBaseChange::RefreshChange() {
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    added_.clear();
    removed_.clear();
  }
  return Refresh();
}

bool CQvBaseChange::AutoGetLinks() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return autoGetLinks_;
}

void CQvBaseChange::SetAutoGetLinks(bool on) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  autoGetLinks_ = on;
}

HRESULT CQvBaseChange::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  // The links change only through AddBugLink and RemoveBugLink.
  if (qv::text::EqualsNoCase(name.View(), kLinks)) {
    return Global::MakeQvError(kReadOnly, kReadOnlyMessage, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return CFactoryEntity::put_Field(name, value, wrapper, origin);
}

// With 3 and 9 added and 5 removed, the record gains ADD_LINK "3,9" and DEL_LINK "5"; with no link
// changes inRecord passes through untouched. No lock is taken here, so the caller must hold
// EntityLock() while the sets are read.
HRESULT CQvBaseChange::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  std::vector<std::pair<const char16_t*, CBstr>> entries;
  if (!added_.empty()) entries.emplace_back(u"ADD_LINK", JoinIds(added_));
  if (!removed_.empty()) entries.emplace_back(u"DEL_LINK", JoinIds(removed_));
  return CFactoryEntity::BuildPostRecordLocked(entries.empty() ? inRecord : StartRecord(inRecord, entries), record);
}

HRESULT CQvBaseChange::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  try {
    CallServerMember(link_, &IQvServerApi::PostChange, record, answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseChange::OnPostAnswer(const CBstr&) {
  // The ids are set aside before the sets are cleared: the next post must not send them again, yet
  // OnPostedUnlocked still needs them to tell the defects.
  toTellAdded_.assign(added_.begin(), added_.end());
  toTellRemoved_.assign(removed_.begin(), removed_.end());
  added_.clear();
  removed_.clear();
  // The server keeps the list of links and the creation date: read again.
  HRESULT hr = RefreshField(CBstr(kLinks));
  if (SUCCEEDED(hr)) hr = RefreshField(CBstr(u"CH_CREATION_DATE"));
  return hr;
}

HRESULT CQvBaseChange::OnPostedUnlocked(HRESULT result) {
  std::vector<LONG> added, removed;
  {
    // The lists are emptied even when the post failed, so no ids are left over for a later call.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    added.swap(toTellAdded_);
    removed.swap(toTellRemoved_);
  }
  if (FAILED(result)) return result;
  // Each defect takes its own lock: told with the change's let go.
  HRESULT told = TellDefects(link_, added, kLinked, CBstr(kChangeTypeText));
  const HRESULT unlinked = TellDefects(link_, removed, kUnlinked, CBstr(kChangeTypeText));
  // Both groups are told whatever the first returns, and the earlier failure wins. When both
  // succeed the post's own result goes back, so a success code other than S_OK survives.
  if (SUCCEEDED(told)) told = unlinked;
  return FAILED(told) ? told : result;
}

LONG CQvBaseChange::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  // A text such as "[BUG]42" names defect 42; five is the length of the mark, and a shorter or
  // different text goes straight to the base.
  if (eventValue == kUnlinked && text.View().substr(0, 5) == kDefectMark) {
    const LONG id = StrToLong(text.View().substr(5));
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // A list not yet loaded is left alone. A loaded "7,42,9" becomes "7,9" for defect 42, stored
    // as a loaded value because put_Field refuses this column.
    if (IsFieldLoaded(CBstr(kLinks))) {
      CBstr links;
      const HRESULT hr = GetFieldString(CBstr(kLinks), links);
      if (FAILED(hr)) return hr;
      std::vector<CBstr> ids;
      links.SplitByChar(u',', ids);
      std::vector<CBstr> kept;
      for (const CBstr& each : ids) {
        if (each.IsEmpty() || StrToLong(each.View()) != id) kept.push_back(each);
      }
      SetLoadedFieldValue(CBstr(kLinks), CBstr::JoinList(kept, u','));
    }
    // A waiting add or removal of this defect is dropped too, so the next post does not send it.
    added_.erase(id);
    removed_.erase(id);
  }
  return CFactoryEntity::OnNotify(eventValue, text, argument);
}

HRESULT CQvBaseChange::GetBugLinks(IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CBstr links;
  HRESULT hr = GetFieldString(CBstr(kLinks), links);
  if (FAILED(hr)) return hr;
  // Built in a local pointer and handed over at the end: a failure on any defect releases the
  // partial list and leaves the caller's pointer null.
  CComPtr<IList> made;
  if (FAILED(hr = CVariantList::CreateList(&made))) return hr;
  std::vector<CBstr> ids;
  links.SplitByChar(u',', ids);
  // Each defect as the connection's defect factory hands it out, asked
  // with no lock of the change held.
  for (const CBstr& id : ids) {
    if (id.IsBlank()) continue;
    CComPtr<IDispatch> defect;
    if (FAILED(hr = CRemApiLinkXPtr(link_).GetItemByTypeAndId(kDefectType, StrToLong(id.View()), &defect))) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = defect.get();
    if (FAILED(hr = made->Add(item))) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

HRESULT CQvBaseChange::GetChangeEntryFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CBstr key;
  bool isVirtual = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // Key and virtual flag are read under one lock so that they describe the same moment.
    key = CFactoryEntity::GetKeyText();
    VARIANT_BOOL flag = VARIANT_FALSE;
    get_Virtual(&flag);
    isVirtual = flag == VARIANT_TRUE;
  }
  // The factory's lock comes before an entity's: made with the change's
  // let go.
  return CreateChangeEntryFactory(key, isVirtual, link_, factory);
}

// ---- CQvBaseChangeEntry ------------------------------------------------------

CQvBaseChangeEntry::CQvBaseChangeEntry(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

HRESULT CQvBaseChangeEntry::AttachToChange(const CBstr& changeKey) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // BuildPostRecordLocked and OfferFetch read this key, so the entry must be attached before it is
  // posted or its fields are fetched.
  changeKey_ = changeKey;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_TRUE) {
    // A result of -1 means the key yields no id, and the key text itself then fills the column.
    // This is done for a virtual entry alone; any other keeps the column as it is.
    const LONG id = CExtensibleID::GetIdFromText(changeKey);
    SetLoadedFieldValue(CBstr(u"CE_CHANGE_ID"), id == -1 ? changeKey : CBstr(id));
  }
  return S_OK;
}

HRESULT CQvBaseChangeEntry::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  const LONG id = CExtensibleID::GetIdFromText(changeKey_);
  return CFactoryEntity::BuildPostRecordLocked(
      StartRecord(inRecord, {{u"CHANGE_ID", id == -1 ? changeKey_ : CBstr(id)}}), record);
}

HRESULT CQvBaseChangeEntry::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  try {
    CallServerMember(link_, &IQvServerApi::PostChangeEntry, record, answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseChangeEntry::OnPostAnswer(const CBstr&) { return RefreshField(CBstr(u"CE_CREATION_DATE")); }

HRESULT CQvBaseChangeEntry::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  // Set before the server is called, so a failed call also counts as handled.
  handled = true;
  answer = CBstr();
  CFrec asked(request);
  asked.ReadRecord();
  const LONG id = CExtensibleID::GetIdFromText(changeKey_);
  // The owning change goes with the request, by number when its key yields one and as the key text
  // otherwise, the same choice as in BuildPostRecordLocked.
  asked.Add(u"OWNER_ID", id == -1 ? changeKey_ : CBstr(id));
  try {
    CallServerMember(link_, &IQvServerApi::GetChangeEntryValue, asked.WriteText(), answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}
