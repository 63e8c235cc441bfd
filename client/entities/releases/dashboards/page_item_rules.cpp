/*
 * Decides whether the user behind a link may change the items of one dashboard page.
 * CheckPageItemsChange settles the user first, then fetches the page through PageOfId to learn
 * whether it is public, and asks for the permission under a name built from that. The owner is
 * read last, only when the answer depends on it.
 */
#include "client/entities/releases/dashboards/page_item_rules.h"

#include "client/core/errors/global_errors.h"
#include "client/entities/releases/analysis_rules/analysis_permission.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "client/idl/dashboards.h"
#include "platform/com/com_ptr.h"

namespace dashboards {
namespace {

// The factory gives the item as IDispatch, which is then queried for the page interface. A call
// that succeeds with a null pointer becomes E_POINTER, so S_OK means page is set.
HRESULT PageOfId(const CRemApiLinkXPtr& link, LONG pageId, CComPtr<IDashboardPage>& page) {
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> pages;
  HRESULT hr = asking.GetDashboardPageFactory(&pages);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  if (!pages) return E_POINTER;
  if (FAILED(hr = pages->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = pageId;
  CComPtr<IDispatch> item;
  if (FAILED(hr = factory->get_Item(key, &item))) return hr;
  if (!item) return E_POINTER;
  return item->QueryInterface(IDashboardPage::kIid, reinterpret_cast<void**>(&page));
}

}  // namespace

HRESULT CheckPageItemsChange(const CRemApiLinkXPtr& link, LONG pageId, LONG noRightCode, REFCLSID source,
                             REFIID face) {
  analysis::CheckedUser user;
  HRESULT hr = analysis::UserOf(link, user);
  if (FAILED(hr)) return hr;
  if (user.exempt) return S_OK;
  CComPtr<IDashboardPage> page;
  if (FAILED(hr = PageOfId(link, pageId, page))) return hr;
  VARIANT_BOOL shared = VARIANT_FALSE;
  if (FAILED(hr = page->get_Public(&shared))) return hr;
  const bool isPublic = shared != VARIANT_FALSE;
  LONG permission = 0;
  if (FAILED(hr = analysis::PermissionType(link, analysis::ItemActionName(u"modify", u"DashboardPage", isPublic),
                                           user.name, permission))) {
    return hr;
  }
  if (permission == 0) {
    return Global::MakeQvError(noRightCode, std::u16string(analysis::kRefusedText).c_str(), source, face);
  }
  // Permission 1 on a public page goes on to the owner test; 1 on a private page, or 2 on either,
  // passes here.
  if (permission != 1 || !isPublic) return S_OK;
  BSTR owner = nullptr;
  if (FAILED(hr = page->get_OwnerUser(&owner))) return hr;
  const bool owns = CBstr(owner).EqualsNoCase(user.name);
  // The owner string belongs to this function and is freed before either return.
  SysFreeString(owner);
  return owns ? S_OK : analysis::Refuse(source, face);
}

}  // namespace dashboards
