/*
 * Carries the calls of automation clients to the defect entity behind the object. Each forwarding
 * member opens a trace record, tests that an entity is attached (kNotAttached otherwise) and
 * returns the entity's own result. The members that hand out a list or the subject test and clear
 * the caller's slot before that, so a failed call leaves no stale value in it. Those that need the
 * server pass on the wrapper's ServerLink().
 */
#include "client/entities/defects/bugs/bug.h"

namespace qv::defects {

// The order of these calls gives each face its position, IBug2 at 0 and IMailableEntity at 7; a
// face put in between would shift the later ones for late-bound clients.
CBug::CBug() : Base(Base::FacesInOwnOrder{}) {
  RegisterDualFace(static_cast<IDispatchImpl<IBug2>*>(this));
  RegisterDualFace(static_cast<CLinkableEntityFace<CBug>*>(this));
  RegisterDualFace(static_cast<CAuditableEntityFace<CBug>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

const CBstr& CBug::HasLinkageColumn() {
  static const CBstr column(u"BG_HAS_LINKAGE");
  return column;
}

// S_FALSE is itself a success code, so a caller has to compare with S_OK; SUCCEEDED would take an
// unlisted interface as supported.
HRESULT CBug::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kFaces[] = {
      &IBug::kIid,         &IBug2::kIid,           &IBaseField3::kIid,      &IBaseField2::kIid,
      &IBaseField::kIid,   &IAlertable::kIid,      &IFollowUpManager::kIid, &_IBaseField::kIid,
      &IObjectLockingSupport::kIid, &ILinkable::kIid, &IAuditable::kIid,   &IBaseFieldEx::kIid,
      &IBaseFieldExMail::kIid, &IMailableEntity::kIid, &IAlertable2Dispatch::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

HRESULT CBug::Refresh() {
  const CLogRecord trace = WrapperTrace("Refresh", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RefreshWithAlerts();
}

HRESULT CBug::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  const CLogRecord trace = WrapperTrace("Mail", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
}

HRESULT CBug::get_HasChange(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasChange", this);
  if (!InnerEntity()) return kNotAttached;
  // Attachment is tested first here, unlike in the members below, so a null slot on an unattached
  // object gives kNotAttached, not E_POINTER.
  if (!pVal) return InnerEntity()->GetFieldBool(CBstr(u"BG_HAS_CHANGE"), nullptr);
  *pVal = VARIANT_FALSE;
  bool flag = false;
  const HRESULT hr = InnerEntity()->GetFieldBool(CBstr(u"BG_HAS_CHANGE"), &flag);
  // VARIANT_TRUE is -1, so the flag is mapped; a plain cast would store 1.
  if (SUCCEEDED(hr)) *pVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CBug::FindSimilarBugs(LONG SimilarityRatio, IList** pList) {
  const CLogRecord trace = WrapperTrace("FindSimilarBugs", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->FindSimilarBugs(SimilarityRatio, pList, ServerLink());
}

HRESULT CBug::get_ChangeLinks(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_ChangeLinks", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetChangeLinks(pVal, ServerLink());
}

HRESULT CBug::get_SubjectId(LONG* pSubjectId) {
  const CLogRecord trace = WrapperTrace("get_SubjectId", this);
  if (!pSubjectId) return E_POINTER;
  *pSubjectId = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetSubjectId(pSubjectId);
}

}  // namespace qv::defects
