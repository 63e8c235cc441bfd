#include "client/framework/template_support/extensible_entity.h"

#include "client/framework/entity_object/qv_base_field.h"

HRESULT QueryExtensionHost(IUnknown* controlling, IUnknown** host) {
  if (!host) return E_POINTER;
  *host = nullptr;
  if (!controlling) return E_NOINTERFACE;
  const HRESULT hr = controlling->QueryInterface(kExtensionHostIid, reinterpret_cast<void**>(host));
  // A failed query leaves no interface behind, whatever the object wrote.
  if (FAILED(hr)) *host = nullptr;
  return hr;
}

HRESULT CEmptyExtensibleEntityBase::GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) {
  extensions.clear();
  return S_OK;
}

HRESULT CExtensibleEntityBase::GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) {
  // Copied first, so that the caller's entries go only once the copy is
  // made.
  std::vector<CComPtr<IUnknown>> copy = extensions_.Extensions();
  extensions.swap(copy);
  return S_OK;
}

IExtensibleEntityBase& ExtensibleEntityOf(CQvBaseField& entity) {
  if (auto* face = dynamic_cast<IExtensibleEntityBase*>(&entity)) return *face;
  static CEmptyExtensibleEntityBase none;
  return none;
}
