/*
 * Carries the calls on a comparison node to its inner entity. Children, neighbouring changes and
 * the entity look-up clear their result, need an attached entity and turn anything thrown into
 * error 5000, so no exception reaches the automation caller. The tree-node calls at the end answer
 * without the entity.
 */
#include "client/entities/libraries/comparison_nodes/comparison_node.h"

#include "client/core/errors/global_errors.h"

namespace {

constexpr LONG kNodeKind = 16;

}  // namespace

// The result is false before anything is read, so a missing entity, a failed read or an empty
// field leaves VARIANT_FALSE, and only the return code tells a failure from a real no. For
// example, "y" gives VARIANT_TRUE but "Yes" gives VARIANT_FALSE.
HRESULT CComparisonNode::FlagOf(const char16_t* column, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(column), text);
  if (FAILED(hr)) return hr;
  *pVal = text.EqualsNoCase(CBstr(u"Y")) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CComparisonNode::get_IsLeftValue(VARIANT_BOOL* pVal) { return FlagOf(u"CNO_IS_LEFT_VALUE", pVal); }

HRESULT CComparisonNode::get_IsGhost(VARIANT_BOOL* pVal) { return FlagOf(u"CNO_IS_GHOST", pVal); }

HRESULT CComparisonNode::get_Children(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_Children", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  try {
    // The entity ignores the two last arguments and works with its own link.
    return InnerEntity()->GetChildren(pVal, AutomationObject(), ServerLink());
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", kComparisonNodeClsid, IComparisonNode::kIid);
  }
}

HRESULT CComparisonNode::NextChange(IComparisonNode** pNode) {
  const CLogRecord trace = WrapperTrace("NextChange", this);
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (!InnerEntity()) return kNotAttached;
  try {
    // S_FALSE with a null node passes through unchanged when there is no node to give, so a caller
    // that tests only for success must still check the pointer.
    return InnerEntity()->NextChange(pNode);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", kComparisonNodeClsid, IComparisonNode::kIid);
  }
}

HRESULT CComparisonNode::PrevChange(IComparisonNode** pNode) {
  const CLogRecord trace = WrapperTrace("PrevChange", this);
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (!InnerEntity()) return kNotAttached;
  try {
    return InnerEntity()->PrevChange(pNode);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", kComparisonNodeClsid, IComparisonNode::kIid);
  }
}

HRESULT CComparisonNode::get_Entity(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Entity", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  try {
    return InnerEntity()->GetEntity(pVal);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", kComparisonNodeClsid, IComparisonNode::kIid);
  }
}

HRESULT CComparisonNode::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kNodeKind;
  return S_OK;
}

HRESULT CComparisonNode::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CComparisonNode::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CComparisonNode::get_Attribute(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  // Succeeds with 0, where a baseline's tree face answers E_NOTIMPL.
  return S_OK;
}
