/*
 * Puts the automation face of a library in front of its attached CQvBaseLibrary. A typical call
 * writes a trace record, checks the out pointer, gives it a neutral value, checks that an entity
 * is attached and then forwards to it, so a failing call does not leave the caller's variable
 * unset. The tree-node members answer on their own, without the entity.
 */
#include "client/entities/libraries/libraries/library.h"

#include "client/framework/automation_wrappers/shown_date.h"

namespace {

constexpr LONG kLibraryNodeType = 7;

}  // namespace

// LIB_TYPE is read as text first because a number alone could not tell an empty column from a
// stored 0. Empty text returns S_OK with -1, while a stored 0 comes back as 0. A failed text read
// also leaves -1 in the slot.
HRESULT CLibrary::get_LibType(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_LibType", this);
  if (!pVal) return E_POINTER;
  *pVal = -1;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"LIB_TYPE"), text);
  if (FAILED(hr)) return hr;
  if (!text.IsEmpty()) return InnerEntity()->GetFieldLong(CBstr(u"LIB_TYPE"), pVal);
  return S_OK;
}

HRESULT CLibrary::get_Parent(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Parent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParentObject(pVal, AutomationObject(), ServerLink());
}

HRESULT CLibrary::get_CreationDate(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_CreationDate", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return ReadShownDate(*InnerEntity(), CBstr(u"LIB_CREATION_DATE"), AutomationObject(), pVal);
}

// The entity makes a content-part factory anew for each call, whereas the part and baseline
// factories below come from slots it keeps.
HRESULT CLibrary::get_ContentPartFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ContentPartFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CreateContentPartFactory(pVal);
}

HRESULT CLibrary::get_LibraryPartFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_LibraryPartFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetLibraryPartFactory(pVal);
}

HRESULT CLibrary::get_BaselineFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_BaselineFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetBaselineFactory(pVal);
}

HRESULT CLibrary::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kLibraryNodeType;
  return S_OK;
}

// The node slot is cleared even though the call is refused, so a caller that ignores the result
// does not use a stale pointer. A null slot is accepted.
HRESULT CLibrary::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CLibrary::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CLibrary::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}

// Succeeds even when no entity is attached, since there is nothing to drop.
HRESULT CLibrary::ClearChildNodes() {
  const CLogRecord trace = WrapperTrace("ClearChildNodes", this);
  return S_OK;
}

HRESULT CLibrary::SetLibType(LONG libType) {
  const CLogRecord trace = WrapperTrace("SetLibType", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->SetLibType(libType);
}

HRESULT CLibrary::SetCreatedFromInfo(BSTR Domain, BSTR Project, BSTR LibraryName, LONG LibraryID, BSTR BaselineName,
                                     LONG BaselineId) {
  const CLogRecord trace = WrapperTrace("SetCreatedFromInfo", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->SetCreatedFromInfo(CBstr(Domain), CBstr(Project), CBstr(LibraryName), LibraryID,
                                           CBstr(BaselineName), BaselineId);
}
