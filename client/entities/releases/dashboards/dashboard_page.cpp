/*
 * Carries the page wrapper's calls to its inner entity: puts of the folder and scope columns, the
 * page type, and new factories owned by the page. Each of these traces the call and returns
 * kNotAttached when the wrapper has no entity. Methods with an out pointer check and clear it
 * first, so a null pointer gives E_POINTER even on a detached wrapper. The tree-node members use
 * no entity at all, since a page is a leaf with a fixed node type.
 */
#include "client/entities/releases/dashboards/dashboard_page.h"

#include "client/entities/releases/analysis_rules/fixed_node.h"

namespace {

constexpr LONG kDashboardPageNodeType = 15;

}  // namespace

HRESULT CDashboardPage::put_ParentId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ParentId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"DP_FOLDER_ID"), newVal);
}

HRESULT CDashboardPage::put_Public(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_Public", this);
  if (!InnerEntity()) return kNotAttached;
  // Any nonzero value counts as true: 1 is taken just as VARIANT_TRUE (-1) is.
  return InnerEntity()->PutFieldBool(CBstr(u"DP_PUBLIC"), newVal != VARIANT_FALSE);
}

HRESULT CDashboardPage::get_DashboardPageItemFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_DashboardPageItemFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The name must match the one the page item factory is registered under.
  return InnerEntity()->NewOwnedFactory(u"CDashboardPageItemFactory", pVal);
}

HRESULT CDashboardPage::get_PublicEntityKeyFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_PublicEntityKeyFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->NewOwnedFactory(u"CPublicEntityKeyFactory", pVal);
}

HRESULT CDashboardPage::get_PageType(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_PageType", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr type;
  const HRESULT hr = InnerEntity()->GetPageType(type);
  // The string is allocated only on success, and the caller then owns it; after a failure the
  // caller finds null.
  if (SUCCEEDED(hr)) *pVal = type.AllocSysString();
  return hr;
}

HRESULT CDashboardPage::put_PageType(BSTR newVal) {
  const CLogRecord trace = WrapperTrace("put_PageType", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutPageType(CBstr(newVal));
}

HRESULT CDashboardPage::get_Type(LONG* pVal) { return analysis::FixedNodeType(kDashboardPageNodeType, pVal); }

HRESULT CDashboardPage::AddNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CDashboardPage::FindChildNode(BSTR, IDispatch** pNode) { return analysis::NoNode(pNode); }

HRESULT CDashboardPage::get_Attribute(LONG* pVal) { return analysis::NoAttribute(pVal); }
