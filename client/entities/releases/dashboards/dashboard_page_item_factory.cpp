/*
 * Sets up new page items and decides whether items may be added or removed. Both decisions rest on
 * the page's rights, but an add takes the page from the factory's owner and a removal takes it
 * from the item itself. Creation runs the base setup first and then gives a new item its starting
 * size.
 */
#include "client/entities/releases/dashboards/dashboard_page_item_factory.h"

#include "client/entities/releases/dashboards/page_item_rules.h"

namespace {

constexpr LONG kNoRight = 1421;

}  // namespace

HRESULT CDashboardPageItemFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key,
                                                   const CRemApiLinkXPtr& link) {
  HRESULT hr = CKeyedFactory::InitItemSubtype(item, key, link);
  // A VT_NULL key marks a new item; one opened by a real key keeps its stored size.
  if (FAILED(hr) || key.vt != VT_NULL) return hr;
  auto* entity = dynamic_cast<CQvBaseDashboardPageItem*>(&item);
  if (!entity) return E_UNEXPECTED;
  return entity->TakeNewSize();
}

HRESULT CDashboardPageItemFactory::CheckCanAddItem() {
  // The items of a page the server does not hold yet go with the page.
  if (OwnerIsVirtual()) return S_OK;
  CBstr owner;
  // The owner key comes as text and is turned into a numeric page id for the check below.
  HRESULT hr = GetOwnerKeyText(owner);
  if (FAILED(hr)) return hr;
  // Without a page the item has nowhere to go: its post is refused then.
  if (owner.IsEmpty()) return S_OK;
  return dashboards::CheckPageItemsChange(Link(), CExtensibleID::GetIdFromText(owner), kNoRight,
                                          kDashboardPageItemClsid, IBaseFactoryEx::kIid);
}

HRESULT CDashboardPageItemFactory::CheckCanRemoveItem(IDispatch* item, const CBstr&) {
  if (!item) return E_POINTER;
  CComPtr<IDashboardPageItem> typed;
  HRESULT hr = item->QueryInterface(IDashboardPageItem::kIid, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return hr;
  LONG pageId = 0;
  if (FAILED(hr = typed->get_PageId(&pageId))) return hr;
  // Using the item's own page keeps the check right for the connection's factory too, which has no
  // page of its own.
  return dashboards::CheckPageItemsChange(Link(), pageId, kNoRight, kDashboardPageItemClsid, IBaseFactoryEx::kIid);
}

void RegisterDashboardPageItemFactory() {
  InstallKeyedFactory<CDashboardPageItemFactory>(u"CDashboardPageItemFactory");
}

void UnregisterDashboardPageItemFactory() { RemoveKeyedFactory(u"CDashboardPageItemFactory"); }
