/*
 * Passes automation calls on an analysis folder to its inner entity, which stores the column
 * values and makes the owned child factories. These members return kNotAttached when there is no
 * inner entity. The tree-node members do not consult it, as they work from fixed answers.
 */
#include "client/entities/releases/analysis_folders/analysis_folder.h"

#include "client/entities/releases/analysis_rules/fixed_node.h"

namespace {

constexpr LONG kAnalysisFolderNodeType = 12;

}  // namespace

HRESULT CAnalysisItemFolder::put_ParentId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ParentId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"AIF_PARENT_ID"), newVal);
}

HRESULT CAnalysisItemFolder::put_Public(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_Public", this);
  if (!InnerEntity()) return kNotAttached;
  // Any value other than VARIANT_FALSE counts as true, so a caller's 1 is stored like
  // VARIANT_TRUE, which is -1.
  return InnerEntity()->PutFieldBool(CBstr(u"AIF_PUBLIC"), newVal != VARIANT_FALSE);
}

HRESULT CAnalysisItemFolder::get_AnalysisItemFolderFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_AnalysisItemFolderFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The out pointer is cleared before this test, so an unattached caller gets null along with the
  // error.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->NewOwnedFactory(u"CAnalysisItemFolderFactory", pVal);
}

HRESULT CAnalysisItemFolder::get_AnalysisItemFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_AnalysisItemFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->NewOwnedFactory(u"CAnalysisItemFactory", pVal);
}

HRESULT CAnalysisItemFolder::get_Type(LONG* pVal) { return analysis::FixedNodeType(kAnalysisFolderNodeType, pVal); }

// The name is ignored and the shared helper answers, here and in FindChildNode.
HRESULT CAnalysisItemFolder::AddNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CAnalysisItemFolder::FindChildNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CAnalysisItemFolder::get_Attribute(LONG* pVal) { return analysis::NoAttribute(pVal); }
