/*
 * Keeps a local copy of a project's policy status and answers the automation properties from it.
 * LoadStatus asks the server, ReadRecord builds a fresh set of fields and swaps it in under lock_,
 * and the getters work on a copy. Server calls are made without the lock, so other threads can
 * read the old status meanwhile. Initialize has to come first, as requests go through the link it
 * stores. A status may also hold a second one for its linked template, whose version decides the
 * up-to-date and verification answers.
 */
#include "client/entities/customization/policy/policy_status.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/policy/policy_call.h"
#include "client/entities/customization/policy/project_user.h"
#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/errors/com_error.h"

namespace qv::customization {
namespace {

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

HRESULT PutText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

LONG VersionOf(const CFrec& record, std::u16string_view key) {
  // A key the record lacks gives -1 instead of the parse of an empty text.
  return record.Exists(key) ? StrToLong(record.Get(key).View()) : -1;
}

std::u16string_view UsersMode(PolicyUsers mode) {
  switch (mode) {
    case PolicyUsers::kAll:
      return u"ALL";
    case PolicyUsers::kAdministrators:
      return u"ADMINS";
    case PolicyUsers::kNone:
      // Leaves the switch for the shared return, so a value outside the enum also asks for no
      // users.
      break;
  }
  return u"NO";
}

}  // namespace

// Scans year, month, day, hour, minute and second in that order. Parts the text does not reach
// stay 0, so a text that ends after the day reads as midnight. A conversion that fails gives a
// DATE of 0, not an error.
DATE PolicyDateOf(const CBstr& text) {
  unsigned short parts[6] = {};
  const std::string narrow(text.View().begin(), text.View().end());
  // Characters beyond ASCII cannot be digits; they end the scan as any
  // other non-digit does.
  std::sscanf(narrow.c_str(), "%hu-%hu-%hu %hu:%hu:%hu", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
              &parts[5]);
  SYSTEMTIME time{};
  time.wYear = parts[0];
  time.wMonth = parts[1];
  time.wDay = parts[2];
  time.wHour = parts[3];
  time.wMinute = parts[4];
  time.wSecond = parts[5];
  double date = 0;
  return SystemTimeToVariantTime(&time, &date) ? date : 0;
}

HRESULT CPolicyStatus::Create(const CRemApiLinkXPtr& link, IDispatch* connection,
                              CComPtr<CComObject<CPolicyStatus>>& made) {
  CComObject<CPolicyStatus>* object = nullptr;
  const HRESULT hr = CComObject<CPolicyStatus>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // The smart pointer takes the first reference before Initialize runs, so the object is released
  // if that throws.
  made = object;
  made->Initialize(link, connection);
  return S_OK;
}

void CPolicyStatus::Initialize(const CRemApiLinkXPtr& link, IDispatch* connection) {
  const std::lock_guard guard(lock_);
  // Everything goes back to its default except the two time texts, which ReadRecord also carries
  // over, because a record may leave them out. The linked status is not touched either.
  PolicyFields cleared;
  cleared.lastPropagation = fields_.lastPropagation;
  cleared.lastVerification = fields_.lastVerification;
  fields_ = std::move(cleared);
  link_ = link;
  connection_ = connection;
}

HRESULT CPolicyStatus::FailCaught() const {
  try {
    // Rethrows the exception being handled to sort it by type, so this may be called only from
    // within a catch block; elsewhere the bare throw would end the process. A ComError keeps its
    // own details, and anything else becomes 5000.
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_PolicyStatus, IID_IPolicyStatus3);
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_PolicyStatus, IID_IPolicyStatus3);
  }
}

PolicyFields CPolicyStatus::Fields() const {
  const std::lock_guard guard(lock_);
  // Returns a copy, so that a caller which needs several fields sees them all from one load and
  // can use them without the lock.
  return fields_;
}

CRemApiLinkXPtr CPolicyStatus::Link() const {
  const std::lock_guard guard(lock_);
  return link_;
}

CComPtr<IPolicyStatusInternal> CPolicyStatus::Linked() const {
  const std::lock_guard guard(lock_);
  return linked_;
}

// Names the project for the block, comment and report operations. The keys differ from the DOMAIN
// and PROJECT that LoadStatus sends, so the two requests cannot share this.
CFrec CPolicyStatus::ProjectRequest() const {
  const PolicyFields fields = Fields();
  CFrec request;
  request.Add(u"DOMAIN_NAME", fields.domain);
  request.Add(u"PROJECT_NAME", fields.project);
  return request;
}

HRESULT CPolicyStatus::LoadStatus(const CBstr& domain, const CBstr& project, PolicyUsers mode) {
  try {
    CFrec request;
    // Names are sent as a pair or not at all. After Initialize both are empty, so the first
    // Refresh sends only LOAD_USERS.
    if (!domain.IsEmpty() && !project.IsEmpty()) {
      request.Add(u"DOMAIN", domain);
      request.Add(u"PROJECT", project);
    }
    request.Add(u"LOAD_USERS", UsersMode(mode));
    const CBstr answer = PolicyCall(Link(), u"GetPolicyStatus", request.WriteText());
    CFrec record;
    ReadFirstRecord(answer, record);
    return ReadRecord(record, false);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CPolicyStatus::LoadFromRecord(const CFrec& record) {
  try {
    return ReadRecord(record, false);
  } catch (...) {
    return FailCaught();
  }
}

// Reads everything into a local set first, so that a failure while parsing leaves the current
// fields as they were. Exceptions pass through to LoadStatus or LoadFromRecord, which turn them
// into results. The nested flag is true only for the linked template's own record.
HRESULT CPolicyStatus::ReadRecord(const CFrec& record, bool nested) {
  PolicyFields read;
  {
    const std::lock_guard guard(lock_);
    read.lastPropagation = fields_.lastPropagation;
    read.lastVerification = fields_.lastVerification;
  }
  read.domain = record.Get(u"DOMAIN_NAME");
  read.project = record.Get(u"PROJECT_NAME");
  read.blocked = record.GetBool(u"BLOCK_POLICY_UPDATE") != VARIANT_FALSE;
  read.blockComment = record.Get(u"POLICY_UPDATE_BLOCK_COMMENTS");
  // The times are replaced only when the record has them; otherwise the values copied above stay.
  if (record.Exists(u"LAST_PROPAGATION_TIME")) read.lastPropagation = record.Get(u"LAST_PROPAGATION_TIME");
  if (record.Exists(u"LAST_VERIFICATION_TIME")) read.lastVerification = record.Get(u"LAST_VERIFICATION_TIME");
  read.active = record.GetBool(u"PR_IS_ACTIVE") != VARIANT_FALSE;
  if (record.Exists(u"PROJECT_TYPE")) read.projectType = record.Get(u"PROJECT_TYPE");
  read.isTemplate = record.GetBool(u"IS_TEMPLATE") != VARIANT_FALSE;
  read.customizationVersion = VersionOf(record, u"CUSTOMIZATION_VERSION");
  read.appliedTemplateVersion = VersionOf(record, u"APPLIED_TEMPLATE_VERSION");
  read.verifiedProjectVersion = VersionOf(record, u"VERIFIED_PROJECT_VERSION");
  read.verifiedTemplateVersion = VersionOf(record, u"VERIFIED_TEMPLATE_VERSION");
  read.verifiedWithWarnings = record.GetBool(u"VERIFIED_WITH_WARNINGS") != VARIANT_FALSE;
  // The users: a user that cannot be made ends the list, and the status
  // keeps those read so far.
  const CBstr usersData = record.Get(u"USERS_DATA");
  CFrec users;
  if (!usersData.IsEmpty() && users.TrySetText(usersData)) {
    while (users.ReadRecord() == 1) {
      CComPtr<IProjectUser> user;
      if (FAILED(CProjectUser::Create(users, user))) break;
      LONG id = -1;
      user->get_ID(&id);
      // The map keeps the first user of an id; a later one with the same id is dropped.
      read.users.emplace(id, std::move(user));
    }
  }
  // The linked template's status, one level deep: its own record is not
  // followed further, so a server's nesting cannot run the client's stack
  // out.
  CFrec linkedRecord;
  const bool withLinked = !nested && record.Exists(u"LINKED_TEMPLATE");
  if (withLinked) {
    // Raises an error if the key is there but holds no record. This has to come before the swap
    // below, so that a bad linked record does not leave half of a new status behind.
    ReadFirstRecord(record.Get(u"LINKED_TEMPLATE"), linkedRecord);
    read.hasLinkedTemplate = true;
  }
  CComPtr<CComObject<CPolicyStatus>> made;
  CComPtr<IPolicyStatusInternal> linked;
  IDispatch* connection = nullptr;
  CRemApiLinkXPtr link;
  {
    const std::lock_guard guard(lock_);
    // The swap and the reads of the link members share one lock, so they belong to the same
    // moment. From here on the new fields stay, even if updating the linked status fails.
    fields_ = std::move(read);
    linked = linked_;
    connection = connection_;
    link = link_;
  }
  if (!withLinked) return S_OK;
  if (!linked) {
    HRESULT hr = Create(link, connection, made);
    if (FAILED(hr)) return hr;
    const std::lock_guard guard(lock_);
    // Create ran without the lock, so another thread may have set linked_ in the meantime. In that
    // case its object is kept and the one made here is released.
    if (!linked_) linked_ = static_cast<IPolicyStatusInternal*>(made.get());
    linked = linked_;
  }
  // The linked object is always one of this class: this object made it or
  // was given it through SetLinkedTemplate, which takes only these.
  return static_cast<CPolicyStatus*>(linked.get())->ReadRecord(linkedRecord, true);
}

HRESULT CPolicyStatus::SetLinkedTemplate(IDispatch* linked) {
  if (!linked) return E_POINTER;
  CComPtr<IPolicyStatusInternal> face;
  // This query doubles as the type check: an object without the internal interface is refused, and
  // the cast in ReadRecord relies on that.
  const HRESULT hr = linked->QueryInterface(IPolicyStatusInternal::kIid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  linked_ = std::move(face);
  return S_OK;
}

HRESULT CPolicyStatus::GetCustomizationVersion(LONG* version) {
  if (!version) return E_POINTER;
  *version = Fields().customizationVersion;
  return S_OK;
}

HRESULT CPolicyStatus::get_DomainName(BSTR* pVal) { return PutText(Fields().domain, pVal); }
HRESULT CPolicyStatus::get_Name(BSTR* pVal) { return PutText(Fields().project, pVal); }
HRESULT CPolicyStatus::get_PolicyUpdateBlockComment(BSTR* pVal) { return PutText(Fields().blockComment, pVal); }

HRESULT CPolicyStatus::get_BlockPolicyUpdate(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Bool(Fields().blocked);
  return S_OK;
}

HRESULT CPolicyStatus::get_IsTemplate(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Bool(Fields().isTemplate);
  return S_OK;
}

HRESULT CPolicyStatus::get_IsActive(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Bool(Fields().active);
  return S_OK;
}

HRESULT CPolicyStatus::put_BlockPolicyUpdate(VARIANT_BOOL newVal) {
  try {
    CFrec request = ProjectRequest();
    request.Add(u"BLOCK_POLICY_UPDATE", newVal != VARIANT_FALSE ? u"Y" : u"N");
    // The server is asked first. If it refuses, the call raises an error and the local flag keeps
    // its old value.
    PolicyCall(Link(), u"BlockPolicyUpdate", request.WriteText());
    const std::lock_guard guard(lock_);
    fields_.blocked = newVal != VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CPolicyStatus::put_PolicyUpdateBlockComment(BSTR newVal) {
  try {
    // The text is copied once, so the request and the stored field hold the same comment.
    const CBstr comment(BstrView(newVal));
    CFrec request = ProjectRequest();
    request.Add(u"POLICY_UPDATE_BLOCK_COMMENTS", comment);
    PolicyCall(Link(), u"SetBlockPolicyUpdateComment", request.WriteText());
    const std::lock_guard guard(lock_);
    fields_.blockComment = comment;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Has three outcomes: a failure, success with a version, and success without one, when this status
// is itself a template or has no linked status. In the last case the callers keep the answer they
// set beforehand.
HRESULT CPolicyStatus::LinkedTemplateVersion(const PolicyFields& fields, std::optional<LONG>& version) const {
  version.reset();
  const auto linked = Linked();
  if (fields.isTemplate || !linked) return S_OK;
  LONG read = -1;
  const HRESULT hr = linked->GetCustomizationVersion(&read);
  if (FAILED(hr)) return hr;
  version = read;
  return S_OK;
}

HRESULT CPolicyStatus::get_IsUpToDate(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_TRUE;
  const PolicyFields fields = Fields();
  std::optional<LONG> version;
  // Without a version to compare, the status counts as up to date. With applied version 4 and
  // linked version 5 the answer is false.
  if (const HRESULT hr = LinkedTemplateVersion(fields, version); FAILED(hr) || !version) return hr;
  *pVal = Bool(fields.appliedTemplateVersion == *version);
  return S_OK;
}

HRESULT CPolicyStatus::get_VerificationStatus(int* pVal) {
  if (!pVal) return E_POINTER;
  const PolicyFields fields = Fields();
  *pVal = fields.verifiedWithWarnings ? 1 : 0;
  std::optional<LONG> version;
  if (const HRESULT hr = LinkedTemplateVersion(fields, version); FAILED(hr) || !version) return hr;
  // 0 means verified, 1 verified with warnings and 2 outdated. If version 7 of the project was
  // verified and it now stands at 8, the result is 2, whatever the warnings flag says. Without a
  // linked version the result stays 0 or 1.
  if (fields.verifiedProjectVersion != fields.customizationVersion || fields.verifiedTemplateVersion != *version) {
    *pVal = 2;
  }
  return S_OK;
}

HRESULT CPolicyStatus::get_LastPropagationTime(DATE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = PolicyDateOf(Fields().lastPropagation);
  return S_OK;
}

HRESULT CPolicyStatus::get_LastVerificationTime(DATE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = PolicyDateOf(Fields().lastVerification);
  return S_OK;
}

HRESULT CPolicyStatus::Report(std::u16string_view type, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CFrec request = ProjectRequest();
    request.Add(u"TYPE", type);
    // The report is fetched on each call and not stored in the fields.
    return PutText(PolicyCall(Link(), u"GetPolicyReportData", request.WriteText()), pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CPolicyStatus::get_LastPropagationReport(BSTR* pVal) { return Report(u"PROPAGATION", pVal); }
HRESULT CPolicyStatus::get_LastVerificationReport(BSTR* pVal) { return Report(u"VERIFICATION", pVal); }

HRESULT CPolicyStatus::get_Administrators(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const PolicyFields fields = Fields();
    PolicyUsers next = fields.usersLevel;
    if (fields.usersLevel != PolicyUsers::kAll) {
      // Each call loads one level more: from kNone the first asks for administrators, the second
      // for all users, and a third uses what is there, as long as no other load came between.
      next = fields.usersLevel == PolicyUsers::kNone ? PolicyUsers::kAdministrators : PolicyUsers::kAll;
      const HRESULT hr = LoadStatus(fields.domain, fields.project, next);
      if (FAILED(hr)) return hr;
    }
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    std::map<LONG, CComPtr<IProjectUser>> users;
    {
      const std::lock_guard guard(lock_);
      // ReadRecord replaced the fields, level included, so the level just loaded must be stored
      // after it.
      fields_.usersLevel = next;
      // The copied map holds its own references, so the users outlive a reload on another thread
      // while the list is built without the lock.
      users = fields_.users;
    }
    for (const auto& [id, user] : users) {
      VARIANT_BOOL admin = VARIANT_FALSE;
      user->get_IsAdmin(&admin);
      // A load of all users also brings in those who are not administrators.
      if (admin == VARIANT_FALSE) continue;
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The variant borrows the pointer that users holds. No reference is taken for it, so it must
      // not be cleared with VariantClear.
      item.pdispVal = user.get();
      // On failure the partly filled list is dropped and the caller gets null.
      if (FAILED(hr = list->Add(item))) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CPolicyStatus::get_LinkedTemplate(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const auto linked = Linked();
  // A template, or a status without a linked one, gives success with a null object, so callers
  // must test the pointer as well as the result.
  if (Fields().isTemplate || !linked) return S_OK;
  return linked->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CPolicyStatus::Refresh() {
  // Repeats the last load with the names the server returned, so the status stays on the same
  // project.
  const PolicyFields fields = Fields();
  // A failed read is reported: the caller (the connection, on every hand-
  // out) would otherwise give out a status it could not read as current.
  return LoadStatus(fields.domain, fields.project, fields.usersLevel);
}

}  // namespace qv::customization
