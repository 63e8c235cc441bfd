/*
 * Finds the factory that owns a part by asking a copy of the link for the library factory and
 * querying that object for IBaseFactory.
 */
#include "client/entities/libraries/library_parts/library_part_entity.h"

#include "platform/com/com_ptr.h"

HRESULT CQvBaseLibraryPart::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  CRemApiLinkXPtr asking = link;
  const HRESULT hr = asking.GetLibraryFactory(&object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

