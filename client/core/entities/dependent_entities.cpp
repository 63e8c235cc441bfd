/*
 * Finds the factory for an owner's type, and packs an owner's id and type name into one VARIANT
 * for a callback.
 */
#include "client/core/entities/dependent_entities.h"

#include "client/core/entities/entity_key.h"
#include "client/core/link/server_link.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"

HRESULT GetDependentTypeFactory(CRemApiLinkXPtr& link, const CBstr& dependentType, IBaseFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> found;
  HRESULT hr = link.GetFactoryByTableName(dependentType, &found);
  if (FAILED(hr)) return hr;
  if (!found) return E_NOINTERFACE;
  // QueryInterface takes a separate reference for the caller, while `found` gives back the one
  // from the lookup.
  return found->QueryInterface(IID_IBaseFactory, reinterpret_cast<void**>(factory));
}

HRESULT PassParentIdAndTypeName(const CBstr& parentKey, const CBstr& typeName,
                                const std::function<HRESULT(const VARIANT& parentIdAndType)>& receiver) {
  const auto parent = CExtensibleID::Parse(parentKey);
  if (!parent) return S_OK;
  const LONG parentId = parent->GetId();
  SAFEARRAY* pair = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  if (!pair) return E_OUTOFMEMORY;
  VARIANT element;
  VariantInit(&element);
  element.vt = VT_I4;
  element.lVal = parentId;
  LONG index = 0;
  HRESULT hr = SafeArrayPutElement(pair, &index, &element);
  if (SUCCEEDED(hr)) {
    // The array holds its own copies of what is put into it, so the same element can be reused for
    // the second slot and its string must be cleared afterwards.
    typeName.CopyToVariant(&element);
    index = 1;
    hr = SafeArrayPutElement(pair, &index, &element);
    VariantClear(&element);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = pair;
  if (SUCCEEDED(hr)) hr = receiver(value);
  // Destroys the array and both elements, whether a put failed or the receiver has run, so a
  // receiver must copy what it wants to keep.
  VariantClear(&value);
  return hr;
}
