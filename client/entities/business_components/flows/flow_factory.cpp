/*
 * Stateless helpers shared by flow rows and their factories: they open an owned factory, find an
 * item in the same baseline or version as another, build an ordered filter text and raise failures
 * again with a more telling source. ItemInContext ties the key helpers together: IsContextKey
 * decides whether the factory is asked with the text from KeyTextInContext or with the bare id.
 */
#include "client/entities/business_components/flows/flow_factory.h"

#include <memory>
#include <typeinfo>

#include "client/core/errors/global_errors.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/filter.h"
#include "platform/errors/errorinfo.h"

namespace flows {

HRESULT OpenFlowFactory(std::u16string_view factoryClass, LONG ownerTypeCode, const CBstr& ownerKey, bool ownerIsNew,
                        const CRemApiLinkXPtr& link, bool itemsAutoPost, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> made;
  HRESULT hr = CreateOwnedChildFactory(factoryClass, ownerTypeCode, ownerKey, ownerIsNew, link, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_UNEXPECTED;
  CComPtr<IFLCInternal> internal;
  if (FAILED(hr = made->QueryInterface(IFLCInternal::kIid, reinterpret_cast<void**>(&internal)))) return hr;
  // Set before the factory is handed out, so that no caller gets one whose items still follow the
  // default of false. On failure the factory is released and the caller's pointer stays null.
  if (FAILED(hr = internal->SetItemsAutoPost(itemsAutoPost ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
  *factory = made.Detach();
  return S_OK;
}

HRESULT IdOfObject(IDispatch* object, VARIANT& id) {
  if (!object) return E_POINTER;
  CComPtr<IBaseField> field;
  const HRESULT hr = object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  return FAILED(hr) ? hr : field->get_ID(&id);
}

bool IsContextKey(const CBstr& key) {
  const std::unique_ptr<CExtensibleID> parsed = CExtensibleID::Parse(key);
  if (!parsed) return false;
  const CExtensibleID& read = *parsed;
  // The exact type is compared, not a cast tried: every context key is also a CExtensibleID, and
  // only a derived class tells that it carries a baseline or version.
  return typeid(read) != typeid(CExtensibleID);
}

CBstr KeyTextInContext(const CBstr& ownKey, LONG id, const CBstr& table) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownKey);
  if (!key) return CBstr(id);
  key->SetId(id);
  key->SetType(table);
  return key->ToString();
}

HRESULT ItemInContext(const CBstr& ownKey, IDispatch* factoryObject, LONG id, const CBstr& table, IDispatch** item) {
  if (!factoryObject) return E_POINTER;
  CComPtr<IBaseFactory> factory;
  HRESULT hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  if (IsContextKey(ownKey)) {
    KeyTextInContext(ownKey, id, table).CopyToVariant(&key);
  } else {
    key.vt = VT_I4;
    key.lVal = id;
  }
  hr = factory->get_Item(key, item);
  VariantClear(&key);
  return hr;
}

HRESULT RaiseForMember(HRESULT hr, std::u16string_view className, const VARIANT& id, std::u16string_view member) {
  if (SUCCEEDED(hr)) return hr;
  CBstr description;
  CComPtr<IErrorInfo> info;
  // GetErrorInfo takes the error object away from the thread, so its description has to be copied
  // here, before the failure is raised again.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text))) description = CBstr(text, false);
  }
  std::u16string source(className);
  source += u"::";
  // For class CBaseBPComponent and id 12 the source becomes "CBaseBPComponent::12"; an empty id
  // leaves nothing after the colons.
  if (id.vt != VT_EMPTY) source += CBstr(id).Str();
  return qv::core::RaiseForMethod(source, member, description.View(), hr);
}

HRESULT OrderedFilterText(IBaseFactory* factory, const char16_t* column, CBstr& text) {
  CComPtr<IDispatch> object;
  HRESULT hr = factory->get_Filter(&object);
  if (FAILED(hr) || !object) return FAILED(hr) ? hr : E_UNEXPECTED;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = object->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
  const CBstr name(column);
  if (FAILED(hr = filter->put_Order(name, 1)) || FAILED(hr = filter->put_OrderDirection(name, 0))) return hr;
  BSTR made = nullptr;
  if (FAILED(hr = filter->get_Text(&made))) return hr;
  text = CBstr(made, false);
  return S_OK;
}

}  // namespace flows
