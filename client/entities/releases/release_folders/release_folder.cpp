/*
 * Passes the calls on a release folder's automation object to its inner entity. Members that hand
 * out a factory refuse when no entity is attached, while clearing the children is then simply a
 * success. The tree-node members that folders do not support answer E_NOTIMPL.
 */
#include "client/entities/releases/release_folders/release_folder.h"

namespace {

constexpr LONG kReleaseFolderNodeType = 1;

}  // namespace

HRESULT CReleaseFolder::get_ReleaseFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ReleaseFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetReleaseFactory(pVal);
}

HRESULT CReleaseFolder::get_ReleaseFolderFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ReleaseFolderFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetReleaseFolderFactory(pVal);
}

HRESULT CReleaseFolder::Refresh() {
  // The children are dropped before the base refresh and stay dropped even if that refresh fails.
  if (InnerEntity()) InnerEntity()->ClearChildNodes();
  return Base::Refresh();
}

// The type is a constant, so it is answered without an attached entity.
HRESULT CReleaseFolder::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kReleaseFolderNodeType;
  return S_OK;
}

HRESULT CReleaseFolder::AddNode(BSTR, IDispatch** pNode) {
  // The out pointer is cleared even though the call is refused, so the caller is not left with a
  // stale one.
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CReleaseFolder::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CReleaseFolder::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}

HRESULT CReleaseFolder::ClearChildNodes() {
  const CLogRecord trace = WrapperTrace("ClearChildNodes", this);
  // Without an entity there are no kept children to drop, so this is not an error.
  if (InnerEntity()) InnerEntity()->ClearChildNodes();
  return S_OK;
}
