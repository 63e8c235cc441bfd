/*
 * Asks a factory for its base interface, takes the filter from it and hands that on as IQvFilter2,
 * returning the first failure; a null factory gives E_POINTER.
 */
#include "client/entities/libraries/assets/factory_filter.h"

#include "client/idl/factory_base.h"

namespace qv::assets {

HRESULT FilterOf(IDispatch* factory, CComPtr<IQvFilter2>& filter) {
  CComPtr<IBaseFactory> base;
  HRESULT hr = factory ? factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&base)) : E_POINTER;
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> made;
  if (FAILED(hr = base->get_Filter(&made))) return hr;
  if (!made) return E_UNEXPECTED;
  return made->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter));
}

}  // namespace qv::assets
