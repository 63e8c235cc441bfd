/*
 * Carries out the calls of CAnalysisItem that need more than a one-line property helper. Writes of
 * the parent and scope, the two owned factories and the permission check go to the inner entity,
 * and answer kNotAttached without one. The tree calls need no entity: they give fixed answers,
 * since the item is a leaf.
 */
#include "client/entities/releases/analysis_items/analysis_item.h"

#include "client/entities/releases/analysis_rules/fixed_node.h"

namespace {

constexpr LONG kAnalysisItemNodeType = 13;

}  // namespace

HRESULT CAnalysisItem::put_ParentId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ParentId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"AI_PARENT_ID"), newVal);
}

HRESULT CAnalysisItem::put_Public(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_Public", this);
  if (!InnerEntity()) return kNotAttached;
  // Any nonzero value is written as true, so 1 and VARIANT_TRUE (-1) mean the same.
  return InnerEntity()->PutFieldBool(CBstr(u"AI_PUBLIC"), newVal != VARIANT_FALSE);
}

HRESULT CAnalysisItem::get_PublicEntityKeyFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_PublicEntityKeyFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The factory is found by its registered name, so its class must be installed before this call.
  return InnerEntity()->NewOwnedFactory(u"CPublicEntityKeyFactory", pVal);
}

HRESULT CAnalysisItem::get_AnalysisItemFileFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_AnalysisItemFileFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->NewOwnedFactory(u"CAnalysisItemFileFactory", pVal);
}

HRESULT CAnalysisItem::VerifyModifyItemPermission() {
  const CLogRecord trace = WrapperTrace("VerifyModifyItemPermission", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->VerifyModifyItemPermission();
}

HRESULT CAnalysisItem::get_Type(LONG* pVal) { return analysis::FixedNodeType(kAnalysisItemNodeType, pVal); }

// The name is ignored, as it is in FindChildNode.
HRESULT CAnalysisItem::AddNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CAnalysisItem::FindChildNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CAnalysisItem::get_Attribute(LONG* pVal) { return analysis::NoAttribute(pVal); }
