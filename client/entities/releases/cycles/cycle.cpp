/*
 * Hands the conversion to a test set to the inner entity, and answers the tree calls with the
 * fixed values of a node that takes no children.
 */
#include "client/entities/releases/cycles/cycle.h"

namespace {

constexpr LONG kCycleNodeType = 3;

}  // namespace

HRESULT CCycle::ConvertEntityToTestSet(INT TSFolderFatherId, BSTR TSFolderName, BSTR TestFilter, BSTR GroupBy,
                                       LONG* pTestSetFolderId) {
  const CLogRecord trace = WrapperTrace("ConvertEntityToTestSet", this);
  if (!pTestSetFolderId) return E_POINTER;
  *pTestSetFolderId = 0;
  // The out value is already 0 here, so a wrapper without an entity leaves the caller a defined
  // folder id beside the error.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ConvertToTestSet(TSFolderFatherId, CBstr(TSFolderName), CBstr(TestFilter), CBstr(GroupBy),
                                         pTestSetFolderId);
}

HRESULT CCycle::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kCycleNodeType;
  return S_OK;
}

HRESULT CCycle::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CCycle::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CCycle::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
