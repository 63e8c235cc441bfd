/*
 * Answers for one defect from its loaded fields, from server calls made through a link and from
 * the factories of related entities. The fetch, the notifications and the lock decision override
 * the base: the fetch is taken over whole, the other two add the defect's rule and leave the
 * remaining cases to the base. A failed server call is thrown as a ComError within the member that
 * made it and turned back into an HRESULT there. The two link factories are kept under
 * factoryLock_, which is not held while one is being made.
 */
#include "client/entities/defects/bugs/bug_entity.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/defects/bugs/similar_bugs.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace qv::defects {
namespace {

constexpr UINT kNewStatusMessage = 108;

// Letter case is ignored both for column names and for the "Y" of a flag field.
bool Is(const CBstr& name, std::u16string_view column) { return qv::text::EqualsNoCase(name.View(), column); }

}  // namespace

CQvBaseBug::CQvBaseBug(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

CQvBaseBug::~CQvBaseBug() {
  // The other-link factory first, then the defect-link factory, as they
  // were taken.
  linkFactory_.Release();
  bugLinkFactory_.Release();
}

CQvBaseBug* BugOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseBug*>(entity); }

// Does nothing for a defect that is already on the server. The session is asked before the
// entity's lock is taken, and without a session the finder is set to an empty text.
void CQvBaseBug::InitializeNewBug() {
  if (!IsNewEntity()) return;
  const auto session = UserSessionOf(link_);
  const CBstr user = session ? CBstr(session->UserName()) : CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Neither is the user's change: the defect starts so.
  SetLoadedFieldValue(CBstr(u"BG_STATUS"), CBstr(qv::core::LoadStringResource(kNewStatusMessage)));
  SetLoadedFieldValue(CBstr(u"BG_DETECTED_BY"), user);
}

LONG CQvBaseBug::IdNumber() {
  VARIANT id;
  VariantInit(&id);
  if (FAILED(get_ID(&id))) return -1;
  LONG number = -1;
  // Converts in place: the text "12" gives 12, while a text that is no number fails and leaves -1.
  // The variant is cleared on both roads, since get_ID may have filled it with an allocated text.
  if (SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) number = id.lVal;
  VariantClear(&id);
  return number;
}

bool CQvBaseBug::SystemSession() {
  const auto session = UserSessionOf(link_);
  ILoginInfo* login = session ? session->LoginInfo() : nullptr;
  return login && login->PrivilegedFlag() != 0;
}

bool CQvBaseBug::HasLinkFactories() {
  const std::lock_guard guard(factoryLock_);
  return bugLinkFactory_ || linkFactory_;
}

// ---- similar defects, change links, subject -----------------------------------

HRESULT CQvBaseBug::FindSimilarBugs(LONG ratio, IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and fails like
  // 101, while 0 and 100 pass.
  if (static_cast<ULONG>(ratio) > 100) return E_INVALIDARG;
  // Success with a null list, so a caller must test the list as well as the result.
  if (IsNewEntity()) return S_OK;
  const LONG id = IdNumber();
  try {
    qv::core::OutText received;
    qv::ThrowIfFailed(link->GetSimilarBugsById(id, ratio, received.Out()));
    CBstr answer;
    received.MoveTo(answer);
    return SimilarBugsList(link, nullptr, answer, list);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

HRESULT CQvBaseBug::GetChangeLinks(IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IDispatch> factory;
  HRESULT hr = CRemApiLinkXPtr(link).GetChangeFactory(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> changes;
  // A factory call that succeeds but yields null leaves hr a success code, hence E_POINTER in its
  // place; a failed QueryInterface returns its own code.
  if (!factory || FAILED(hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&changes)))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  // The filter string belongs to this method and is freed whether or not NewList succeeds. For the
  // id 57 it is "[BUGLINKS]57".
  BSTR filter = (CBstr(u"[BUGLINKS]") + CBstr(IdNumber())).AllocSysString();
  hr = changes->NewList(filter, list);
  SysFreeString(filter);
  return hr;
}

HRESULT CQvBaseBug::GetSubjectId(LONG* id) {
  if (!id) return E_POINTER;
  // Written on every road: a defect without a subject reads 0, never what
  // the caller's slot held.
  *id = 0;
  CBstr value;
  int group = 0;
  // A blank or unloaded subject still returns S_OK, so the caller cannot tell it from a subject
  // numbered 0.
  if (GetValueAndGroup(CBstr(u"BG_SUBJECT"), value, group) == 1 && !value.IsBlank()) *id = StrToLong(value.View());
  return S_OK;
}

HRESULT CQvBaseBug::RefreshWithAlerts() {
  const HRESULT hr = Refresh();
  // Reset after the refresh, and even when that failed: alerts are built from ALERT_DATA, and a
  // reset done first would let a read in between build them from the old text.
  ResetAlerts();
  return hr;
}

// ---- links --------------------------------------------------------------------

HRESULT CQvBaseBug::KeptLinkFactory(bool toDefects, IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A reference, not a copy: the store further down has to reach the member itself.
  CComPtr<IDispatch>& kept = toDefects ? bugLinkFactory_ : linkFactory_;
  {
    const std::lock_guard guard(factoryLock_);
    if (kept) {
      *factory = kept.get();
      (*factory)->AddRef();
      return S_OK;
    }
  }
  // Made and bound with no lock of the defect held: the factory's lock
  // comes before an entity's.
  const CBstr owner = GetKeyText() + CBstr(toDefects ? u"~~BUG2BUGLINK" : u"~~BUG2OTHERLINK");
  VARIANT key;
  VariantInit(&key);
  owner.CopyToVariant(&key);
  CComPtr<IDispatch> made;
  const HRESULT hr = CreateLinkFactory(toDefects ? u"CAll2BugLinkFactory" : u"CBug2OthersLinkFactory", kBugTypeCode,
                                       key, IsNewEntity(), TableName(), link, &made);
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  // The guard is declared after the new factory and so is destroyed first: a factory that lost the
  // race is released with the leaf lock already let go.
  const std::lock_guard guard(factoryLock_);
  // Two callers at once each made one: the first kept is everyone's.
  if (!kept) kept = made;
  *factory = kept.get();
  (*factory)->AddRef();
  return S_OK;
}

HRESULT CQvBaseBug::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return KeptLinkFactory(true, factory, link);
}

HRESULT CQvBaseBug::GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return KeptLinkFactory(false, factory, link);
}

HRESULT CQvBaseBug::GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  CBstr text;
  const HRESULT hr = GetFieldString(CBstr(u"BG_HAS_OTHERS_LINKAGE"), text);
  // The slot already reads VARIANT_FALSE here, so a failed read never reports a link.
  if (FAILED(hr)) return hr;
  *linked = Is(text, u"Y") ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- the base's members -------------------------------------------------------

HRESULT CQvBaseBug::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  // Set before anything can fail, so a failed server call is also reported as handled.
  handled = true;
  CFrec record(request);
  record.ReadRecord();
  // A flag the request already names is not added a second time.
  for (const char16_t* flag : {u"HAS_LINKAGE", u"HAS_OTHERS_LINKAGE"}) {
    if (!record.Exists(flag)) record.Add(flag, u"");
  }
  try {
    const qv::core::InText sent(record.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(link_->GetBugValue(sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

// Events 1, 2 and 21 do the defect's own work and then go on to the base, as unknown events do;
// event 8 ends here with an emptied text.
LONG CQvBaseBug::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  switch (eventValue) {
    case kChangeLinkAdded:
    case kChangeLinkRemoved: {
      // A change set linked or unlinked the defect: the server's flag is
      // read again.
      const HRESULT hr = RefreshField(CBstr(u"BG_HAS_CHANGE"));
      // A failed read of the flag ends the event: the base is not told.
      if (FAILED(hr)) return hr;
      break;
    }
    case kAnswerEmpty:
      text = CBstr();
      return S_OK;
    case kAlertChanged:
      RefreshAlert(text, link_);
      break;
    default:
      break;
  }
  return CFactoryEntity::OnNotify(eventValue, text, argument);
}

bool CQvBaseBug::LocksBeforeChange(const CBstr& name) {
  if (!SystemSession()) return CFactoryEntity::LocksBeforeChange(name);
  if (Is(name, u"BG_TO_MAIL") || IsNewEntity()) return false;
  // With nothing changed yet, or only BG_TO_MAIL, a change of BG_STATUS answers true. Once
  // BG_STATUS is among the modified fields, the next change answers false, because the first one
  // has already asked for the lock.
  for (const auto& [field, value] : ModifiedFields()) {
    if (!Is(field, u"BG_TO_MAIL")) return false;
  }
  return true;
}

HRESULT CQvBaseBug::LoadOwnAlerts(const CRemApiLinkXPtr&) {
  CBstr data;
  LONG id = -1;
  {
    // The alert text and the id are read under one hold of the lock so that they belong together;
    // the block ends before LoadAlerts, which runs without this hold.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    const HRESULT hr = GetFieldString(CBstr(u"ALERT_DATA"), data);
    if (FAILED(hr)) return hr;
    id = IdNumber();
  }
  return LoadAlerts(TableName(), id, -1, -1, data);
}

}  // namespace qv::defects
