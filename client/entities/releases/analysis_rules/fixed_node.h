#pragma once
// The node answers of the analysis area's folders and leaves: a fixed node
// type, and no node added or found by name (they grow through their
// factories) and no attribute.
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

namespace analysis {

inline HRESULT FixedNodeType(LONG type, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = type;
  return S_OK;
}
inline HRESULT NoNode(IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}
inline HRESULT NoAttribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}

}  // namespace analysis
