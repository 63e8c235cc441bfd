/*
 * Passes the writes of parent and scope, and the requests for child factories, to the folder's
 * inner entity, and answers the tree calls with the shared fixed-node helpers. Calls that need the
 * entity return kNotAttached when there is none.
 */
#include "client/entities/releases/dashboards/dashboard_folder.h"

#include "client/entities/releases/analysis_rules/fixed_node.h"

namespace {

constexpr LONG kDashboardFolderNodeType = 14;

}  // namespace

HRESULT CDashboardFolder::put_ParentId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ParentId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"DF_PARENT_ID"), newVal);
}

HRESULT CDashboardFolder::put_Public(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_Public", this);
  if (!InnerEntity()) return kNotAttached;
  // Anything but VARIANT_FALSE counts as public, so a client's 1 works as well as VARIANT_TRUE,
  // which is -1.
  return InnerEntity()->PutFieldBool(CBstr(u"DF_PUBLIC"), newVal != VARIANT_FALSE);
}

HRESULT CDashboardFolder::get_DashboardFolderFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_DashboardFolderFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The factory is found by its registered name, which must agree with the one the entity lists in
  // GetChildFactories.
  return InnerEntity()->NewOwnedFactory(u"CDashboardFolderFactory", pVal);
}

HRESULT CDashboardFolder::get_DashboardPageFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_DashboardPageFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->NewOwnedFactory(u"CDashboardPageFactory", pVal);
}

// The out pointer goes to the helper unchecked, so its null handling is the helper's.
HRESULT CDashboardFolder::get_Type(LONG* pVal) { return analysis::FixedNodeType(kDashboardFolderNodeType, pVal); }

HRESULT CDashboardFolder::AddNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CDashboardFolder::FindChildNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CDashboardFolder::get_Attribute(LONG* pVal) { return analysis::NoAttribute(pVal); }
