/*
 * Lists the entities of a factory that match some conditions, and takes the first item out of a
 * list. FilteredList goes from the factory to its filter, puts the conditions and asks for the
 * list, which FirstItem can then read. Both null their result before other work, and a pointer
 * they return carries a reference the caller must release.
 */
#include "client/entities/releases/analysis_rules/filtered_list.h"

#include "client/core/errors/global_errors.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"

namespace analysis {

HRESULT FilteredList(IDispatch* factoryObject, std::initializer_list<Condition> conditions, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  if (!factoryObject) return E_POINTER;
  CComPtr<IBaseFactory> factory;
  HRESULT hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> filterObject;
  if (FAILED(hr = factory->get_Filter(&filterObject))) return hr;
  if (!filterObject) return E_POINTER;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
  // Every condition must be in the filter before NewList is called; the first one refused ends the
  // call without a list.
  for (const auto& [column, value] : conditions) {
    BSTR name = SysAllocString(column);
    BSTR condition = SysAllocString(value);
    hr = filter->put_Filter(name, condition);
    SysFreeString(name);
    SysFreeString(condition);
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr = filter->NewList(list))) return hr;
  // Success without a list becomes an error, so callers may use the list after testing only the
  // HRESULT.
  return *list ? S_OK : E_POINTER;
}

HRESULT FirstItem(IList* list, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  if (count < 1) return Global::MakeQvError(1023, u"Node not found.", GUID{}, GUID{});
  VARIANT first;
  VariantInit(&first);
  if (FAILED(hr = list->get_Item(1, &first))) return hr;
  // An item that is no object stays owned here and is cleared before the error is returned.
  if (first.vt != VT_DISPATCH || !first.pdispVal) {
    VariantClear(&first);
    return E_NOINTERFACE;
  }
  *item = first.pdispVal;  // the VARIANT's reference becomes the caller's
  return S_OK;
}

}  // namespace analysis
