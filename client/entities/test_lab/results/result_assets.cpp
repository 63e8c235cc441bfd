// The records that make a result's files reachable on the server: one user
// asset owned by the result and one repository item owned by that asset.
// Their factory classes are plain rows of the template, whose lists name no
// owner: the rows of one owner are chosen by the owner columns of the
// filter, which a factory bound to its owner later only narrows again.
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/results/result_entity.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/filter.h"
#include "client/idl/test_plan.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kUserAssetType = 65;

// The rows of the factory whose owner columns hold the owner's id and
// table.
HRESULT OwnedRows(IBaseFactory* factory, const char16_t* idColumn, LONG ownerId, const char16_t* typeColumn,
                  const char16_t* ownerTable, CComPtr<IList>& rows) {
  CComPtr<IDispatch> filterObject;
  HRESULT hr = factory->get_Filter(&filterObject);
  if (FAILED(hr)) return hr;
  CComPtr<IQvFilter> filter;
  if (!filterObject ||
      FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) {
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  const auto put = [&](const char16_t* column, const std::u16string& value) {
    BSTR name = SysAllocString(column);
    BSTR text = qv::AllocBstr(value);
    const HRESULT put = filter->put_Filter(name, text);
    SysFreeString(name);
    SysFreeString(text);
    return put;
  };
  if (FAILED(hr = put(idColumn, CBstr(ownerId).Str())) ||
      FAILED(hr = put(typeColumn, u"\"" + std::u16string(ownerTable) + u"\""))) {
    return hr;
  }
  // Asked of the server every time: a list kept from before the records
  // were made would say the result has none.
  BSTR text = nullptr;
  if (FAILED(hr = filter->get__Text(&text))) return hr;
  const std::u16string fresh = u"[force_refresh]" + std::u16string(text ? qv::BstrView(text) : std::u16string_view());
  SysFreeString(text);
  BSTR asked = qv::AllocBstr(fresh);
  hr = factory->NewList(asked, &rows);
  SysFreeString(asked);
  return hr;
}

HRESULT FirstItem(IList* rows, IDispatch** item) {
  *item = nullptr;
  LONG count = 0;
  HRESULT hr = rows->get_Count(&count);
  if (FAILED(hr) || count < 1) return FAILED(hr) ? hr : S_FALSE;
  VARIANT value;
  VariantInit(&value);
  hr = rows->get_Item(1, &value);
  if (SUCCEEDED(hr) && value.vt == VT_DISPATCH && value.pdispVal) {
    *item = value.pdispVal;
    (*item)->AddRef();
  } else if (SUCCEEDED(hr)) {
    hr = E_UNEXPECTED;
  }
  VariantClear(&value);
  return hr;
}

HRESULT IdOfItem(IDispatch* item, LONG& id) {
  id = -1;
  CComPtr<IBaseField> field;
  HRESULT hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  hr = field->get_ID(&value);
  const CBstr text(CBstr::FromVariant(value));
  VariantClear(&value);
  if (SUCCEEDED(hr)) id = StrToLong(text.View());
  return hr;
}

// A new row of the table made by the server with the columns, in order,
// under their own names (the simple-key create); its ID. The factory
// classes of these tables are plain rows whose items do not post
// themselves, so the row is made here as the simple-key entities make
// theirs.
HRESULT CreateRow(const CRemApiLinkXPtr& link, const char16_t* table,
                  const std::vector<std::pair<const char16_t*, VARIANT>>& columns, LONG& id) {
  id = -1;
  CFrec request;
  request.Add(u"TABLE_NAME", table);
  for (const auto& [column, value] : columns) request.Add(column, CBstr(CBstr::FromVariant(value)));
  try {
    CFrec answer(NamedServerCall(link, u"PostSimpleKeyEntity", request.WriteText()));
    answer.ReadRecord();
    id = StrToLong(answer.Get(u"ID").View());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
  return id > 0 ? S_OK : Global::MakeQvError(1421, 218, IID_NULL, IID_NULL);
}

VARIANT TextValue(const std::u16string& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = qv::AllocBstr(text);
  return value;
}

VARIANT NumberValue(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

void ClearValues(std::vector<std::pair<const char16_t*, VARIANT>>& columns) {
  for (auto& column : columns) VariantClear(&column.second);
}

HRESULT FactoryOf(const char16_t* factoryClass, LONG ownerType, const CBstr& ownerKey,
                  const CRemApiLinkXPtr& link, CComPtr<IBaseFactory>& factory) {
  CComPtr<IDispatch> made;
  HRESULT hr = CreateOwnedChildFactory(factoryClass, ownerType, ownerKey, false, link, &made);
  if (FAILED(hr)) return hr;
  if (!made || FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return S_OK;
}

// The repository item factory of a user asset: the asset's own when it
// offers one, else one bound to the asset.
HRESULT RepositoryItemFactory(IDispatch* asset, LONG assetId, const CRemApiLinkXPtr& link,
                              CComPtr<IBaseFactory>& factory) {
  CComPtr<ISupportAssetRepositoryItems> items;
  if (SUCCEEDED(asset->QueryInterface(ISupportAssetRepositoryItems::kIid, reinterpret_cast<void**>(&items))) &&
      items) {
    CComPtr<IDispatch> made;
    HRESULT hr = items->get_AssetRepositoryItemFactory(&made);
    if (FAILED(hr)) return hr;
    if (!made || FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    return S_OK;
  }
  return FactoryOf(u"CAssetRepositoryItemFactory", kUserAssetType, CBstr(assetId), link, factory);
}

}  // namespace

HRESULT CResultBase::FindResultAssets(const CRemApiLinkXPtr& link, IDispatch** asset, IBaseFactory** factory) {
  if (asset) *asset = nullptr;
  if (factory) *factory = nullptr;
  LONG id = -1;
  HRESULT hr = IdOf(id);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> assets;
  if (FAILED(hr = FactoryOf(u"CUserAssetFactory", kTypeCode, GetKeyText(), link, assets))) return hr;
  CComPtr<IList> rows;
  if (FAILED(hr = OwnedRows(assets.get(), u"UAS_OWNER_ID", id, u"UAS_OWNER_TYPE", RESULTS_TABLE, rows))) return hr;
  CComPtr<IDispatch> first;
  if (FAILED(hr = FirstItem(rows.get(), &first))) return hr;
  if (factory) *factory = assets.Detach();
  if (!first) return S_FALSE;
  if (asset) *asset = first.Detach();
  return S_OK;
}

HRESULT CResultBase::EnsureResultAsset(const CRemApiLinkXPtr& link) {
  LONG id = -1;
  HRESULT hr = IdOf(id);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> asset;
  CComPtr<IBaseFactory> assets;
  if (FAILED(hr = FindResultAssets(link, &asset, &assets))) return hr;
  LONG assetId = -1;
  CComPtr<IBaseFactory> items;
  if (!asset) {
    std::vector<std::pair<const char16_t*, VARIANT>> columns{{u"UAS_NAME", TextValue(u"Result contents")},
                                                             {u"UAS_OWNER_ID", NumberValue(id)},
                                                             {u"UAS_OWNER_TYPE", TextValue(RESULTS_TABLE)},
                                                             {u"UAS_DISPLAY_TYPE", TextValue(RESULTS_TABLE)}};
    hr = CreateRow(link, USER_ASSETS_TABLE, columns, assetId);
    ClearValues(columns);
    if (FAILED(hr)) return hr;
    // A new asset has no repository item yet.
  } else {
    if (FAILED(hr = IdOfItem(asset.get(), assetId))) return hr;
    if (FAILED(hr = RepositoryItemFactory(asset.get(), assetId, link, items))) return hr;
    CComPtr<IList> rows;
    if (FAILED(hr = OwnedRows(items.get(), u"ARI_OWNER_ID", assetId, u"ARI_OWNER_TYPE", USER_ASSETS_TABLE, rows))) {
      return hr;
    }
    LONG count = 0;
    if (FAILED(hr = rows->get_Count(&count))) return hr;
    if (count > 0) return S_OK;
  }
  std::vector<std::pair<const char16_t*, VARIANT>> columns{
      {u"ARI_PATH", TextValue(u"\\")},           {u"ARI_OWNER_ID", NumberValue(assetId)},
      {u"ARI_OWNER_TYPE", TextValue(USER_ASSETS_TABLE)}, {u"ARI_SUPPORT_COPY_PASTE", TextValue(u"0")},
      {u"ARI_SUPPORT_VERSIONING", TextValue(u"0")},      {u"ARI_FILTER", NumberValue(1)}};
  LONG itemId = -1;
  hr = CreateRow(link, ASSET_REPOSITORY_ITEMS_TABLE, columns, itemId);
  ClearValues(columns);
  return hr;
}

HRESULT CResultBase::RemoveResultAsset(const CRemApiLinkXPtr& link) {
  CComPtr<IDispatch> asset;
  CComPtr<IBaseFactory> assets;
  HRESULT hr = FindResultAssets(link, &asset, &assets);
  if (FAILED(hr) || !asset) return FAILED(hr) ? hr : S_OK;
  LONG assetId = -1;
  if (FAILED(hr = IdOfItem(asset.get(), assetId))) return hr;
  CComPtr<IBaseFactory> items;
  if (FAILED(hr = RepositoryItemFactory(asset.get(), assetId, link, items))) return hr;
  CComPtr<IList> rows;
  if (FAILED(hr = OwnedRows(items.get(), u"ARI_OWNER_ID", assetId, u"ARI_OWNER_TYPE", USER_ASSETS_TABLE, rows))) {
    return hr;
  }
  CComPtr<IDispatch> item;
  if (FAILED(hr = FirstItem(rows.get(), &item))) return hr;
  if (item) {
    LONG itemId = -1;
    if (FAILED(hr = IdOfItem(item.get(), itemId))) return hr;
    item.Release();
    if (FAILED(hr = items->RemoveItem(NumberValue(itemId)))) return hr;
  }
  asset.Release();
  return assets->RemoveItem(NumberValue(assetId));
}
