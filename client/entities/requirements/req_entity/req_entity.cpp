/*
 * Sets up a requirement once its factory has linked it, reads its stored values, answers questions
 * on folder, coverage and type, and hands out its link factories and alerts. BindRequirement must
 * come first, since the type questions, factories and notices go through the link it keeps. Raw
 * values come through StoredText, which loads a field's group on demand. An event for another
 * requirement starts as an id, becomes a key text and reaches the open object through the
 * project's store.
 */
#include "client/entities/requirements/req_entity/req_entity.h"

#include <set>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/defects/alerts/alert_calls.h"
#include "client/entities/requirements/req_entity/req_types.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/framework/link_factories/trace_factory.h"
#include "platform/errors/com_error.h"

namespace qv::requirements {

CQvBaseReq::CQvBaseReq(std::shared_ptr<CItemBinding> binding)
    : CExtensibleFactoryEntity(binding, kReqTypeCode), binding_(std::move(binding)) {}

CQvBaseReq::~CQvBaseReq() = default;

void CQvBaseReq::BindRequirement(const CRemApiLinkXPtr& link) {
  link_ = link;
  if (IsNewEntity()) {
    // Neither is the user's change: a new requirement goes last under its
    // father with the undefined type until told otherwise.
    SetFieldValueKeepOriginal(CBstr(u"RQ_ORDER_ID"), CBstr(kPositionLast));
    SetFieldValueKeepOriginal(CBstr(u"RQ_TYPE_ID"), CBstr(u"0"));
    bool covered = true;
    // A failed question counts as covered, whatever it left in the variable, so typeCovered_ ends
    // as 0 or 1 and not as the -1 of a type never asked.
    if (FAILED(TypeHasDirectCoverage(0, covered))) covered = true;
    typeCovered_ = covered ? 1 : 0;
  }
  targetSync_ = true;
}

// Gives -1 both when the id cannot be read and when it does not convert to a 32-bit number.
// VariantChangeType works in place and keeps the old value on failure, so one VariantClear serves
// both outcomes.
LONG CQvBaseReq::OwnId() {
  VARIANT id;
  VariantInit(&id);
  if (FAILED(get_ID(&id))) return -1;
  LONG number = -1;
  if (SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) number = id.lVal;
  VariantClear(&id);
  return number;
}

LONG CQvBaseReq::StoredTypeId() {
  VARIANT stored;
  VariantInit(&stored);
  StoredText(CBstr(u"RQ_TYPE_ID")).CopyToVariant(&stored);
  LONG typeId = 0;
  if (FAILED(RequirementTypeId(link_, stored, typeId))) typeId = 0;
  VariantClear(&stored);
  return typeId;
}

CBstr CQvBaseReq::StoredText(const CBstr& name) {
  CBstr value;
  int group = 0;
  // 1 means the text is at hand, a negative answer that the field is lacking; anything else goes
  // on to the fetch.
  const int known = GetValueAndGroup(name, value, group);
  if (known == 1) return value;
  if (known < 0) return CBstr();
  // Not fetched yet (or forgotten by a refresh): a read fetches its group.
  VARIANT read;
  VariantInit(&read);
  if (FAILED(GetFieldValue(name, &read, nullptr, true))) return CBstr();
  // The value read is dropped because it may have been converted; the read was made to load the
  // group, and the second look takes the stored text.
  VariantClear(&read);
  return GetValueAndGroup(name, value, group) == 1 ? value : CBstr();
}

LONG CQvBaseReq::ChildrenCount() {
  LONG count = -1;
  GetFieldLong(CBstr(u"RQ_NO_OF_SONS"), &count);
  return count;
}

bool CQvBaseReq::HasCoverage() {
  // Read once, so both tests see the same number even if another thread stores a count between
  // them. A told 0 answers false without looking at COVER_COUNT; with -1, a COVER_COUNT of 3 gives
  // true, and 0 or a blank gives false.
  const LONG told = coverCount_.load();
  if (told >= 0) return told > 0;
  const CBstr counted = StoredText(CBstr(u"COVER_COUNT"));
  return !counted.IsBlank() && counted.View() != u"0";
}

HRESULT CQvBaseReq::Failed(const qv::ComError& error) {
  return Global::MakeQvError(error, TypeInfo().typeGuid, IID_NULL);
}

void CQvBaseReq::NotifyRequirement(LONG id, LONG eventValue, const CBstr& text) {
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link_, project)) || !project) return;
  // In the domain and project of the own key; a new requirement's key is
  // a temporary one, so the session's names serve then.
  CBstr key = SetIdInText(GetKeyText(), TableName(), id);
  if (key.IsEmpty()) {
    const auto session = UserSessionOf(link_);
    if (!session) return;
    std::unique_ptr<CExtensibleID> made;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = id;
    VARIANT keyId;
    VariantInit(&keyId);
    const HRESULT hr = MakeEntityKey(number, TypeInfo(), session->DomainName(), session->ProjectName(), made, &keyId);
    VariantClear(&keyId);
    if (FAILED(hr) || !made) return;
    key = made->ToString();
  }
  LONG told = eventValue;
  CBstr answer = text;
  project->QuerySubscriber(kReqTypeCode, key, told, answer, nullptr);
}

void CQvBaseReq::NotifyMoved(const CFrec& answer) {
  if (!answer.Exists(u"MOVED_REQ")) return;
  CFrec moved(answer.Get(u"MOVED_REQ"));
  // The value may hold several records, each naming requirements by id
  // with their new order.
  while (moved.ReadRecord()) {
    // A field's name is the id and its value the new order: name 12 with value 3 tells requirement
    // 12 event 10 with the text 3.
    for (int at = 0; at < moved.GetCount(); ++at) {
      NotifyRequirement(StrToLong(moved.GetNameAt(at).View()), kOrderChanged, moved.GetValueAt(at));
    }
  }
}

HRESULT CQvBaseReq::get_IsFolder(bool& folder) {
  folder = false;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = GetFieldValue(CBstr(u"RQ_TYPE_ID"), &value, nullptr, true);
  if (FAILED(hr)) return hr;
  folder = CBstr(CBstr::FromVariant(value)).EqualsNoCase(CBstr(u"Folder"));
  VariantClear(&value);
  return S_OK;
}

HRESULT CQvBaseReq::TypeHasDirectCoverage(LONG typeId, bool& covered) {
  // The qualified name is needed: inside the class the plain one finds this member and hides the
  // free function. The same holds for the risk question below.
  return qv::requirements::TypeHasDirectCoverage(link_, typeId, covered);
}

HRESULT CQvBaseReq::TypeRiskAnalysisType(LONG typeId, LONG& analysis) {
  return qv::requirements::TypeRiskAnalysisType(link_, typeId, analysis);
}

HRESULT CQvBaseReq::get_BugLinkFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  {
    const std::lock_guard guard(factoryLock_);
    if (bugLinkFactory_) {
      *factory = bugLinkFactory_.get();
      (*factory)->AddRef();
      return S_OK;
    }
  }
  VARIANT key;
  VariantInit(&key);
  HRESULT hr = get_ID(&key);
  if (FAILED(hr)) return hr;
  // Declared ahead of the second guard, so a factory that lost the race is released only after
  // factoryLock_ has been let go.
  CComPtr<IDispatch> made;
  hr = CreateLinkFactory(u"CAll2BugLinkFactory", kReqTypeCode, key, IsNewEntity(), TableName(), link_, &made);
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  const std::lock_guard guard(factoryLock_);
  // Two callers at once each made one: the first kept is everyone's.
  if (!bugLinkFactory_) bugLinkFactory_ = made;
  *factory = bugLinkFactory_.get();
  (*factory)->AddRef();
  return S_OK;
}

HRESULT CQvBaseReq::GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  bool has = false;
  const HRESULT hr = GetFieldBool(CBstr(u"HAS_LINKAGE"), &has);
  // VARIANT_TRUE is -1, so the bool is mapped rather than copied. After a failed read the answer
  // stays VARIANT_FALSE.
  if (SUCCEEDED(hr)) *linked = has ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CQvBaseReq::get_ReqTraceFactory(LONG direction, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  VARIANT key;
  VariantInit(&key);
  HRESULT hr = get_ID(&key);
  if (FAILED(hr)) return hr;
  hr = CreateReqTraceFactory(kReqTypeCode, key, IsNewEntity(), direction, link_, factory);
  VariantClear(&key);
  return hr;
}

HRESULT CQvBaseReq::LoadOwnAlerts(const CRemApiLinkXPtr& link) {
  const LONG id = OwnId();
  CFrec request;
  request.Add(u"AT_ENTITY_TYPE", TableName());
  request.AddLong(u"AT_KEY1", id);
  // A failed server call arrives as a thrown ComError, which must not leave a method that answers
  // by HRESULT.
  try {
    const CBstr data = qv::alerts::AlertCall(link, &IQvServerApi4::GetAlertValue, request.WriteText());
    return LoadAlerts(TableName(), id, -1, -1, data);
  } catch (const qv::ComError& error) {
    return Failed(error);
  }
}

}  // namespace qv::requirements
