/*
 * Creates the filter objects that factories and histories hand out, and implements the hierarchy
 * switch. The template Create does the shared work: it makes the object, takes the caller's
 * reference, lets a callback bind the core and returns the object as IDispatch. The public
 * functions choose the class and the binding; the one for histories can also start the filter with
 * a condition on HS_KEY.
 */
#include "client/framework/filter_objects/filter.h"

#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/filter_objects/filter_create.h"
#include "platform/errors/errorinfo.h"

HRESULT CHierarchyFilter::get_KeepHierarchical(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("_get_KeepHierarchical", this);
  SetErrorInfo(0, nullptr);
  if (!pVal) return E_POINTER;
  *pVal = state_.KeepHierarchical() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CHierarchyFilter::put_KeepHierarchical(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("_put_KeepHierarchical", this);
  SetErrorInfo(0, nullptr);
  state_.SetKeepHierarchical(newVal == VARIANT_TRUE);
  return S_OK;
}

namespace {

template <class T, class Bind>
HRESULT Create(IDispatch** filter, Bind bind) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  CComObject<T>* made = nullptr;
  const HRESULT hr = CComObject<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // This reference becomes the caller's: it leaves through filter, and nothing here releases it.
  made->AddRef();
  bind(made->Core());
  *filter = static_cast<XMultiDualImpl*>(made);
  return S_OK;
}

}  // namespace

HRESULT CreateFactoryFilter(std::shared_ptr<IFilterFactory> factory, const CBstr& tableName,
                            std::shared_ptr<IFilterFields> fields, IDispatch** filter) {
  if (!factory) return E_INVALIDARG;
  // Moving factory out of the capture is possible because Create runs the callback at most once.
  return Create<CFilter>(filter, [&](CFilterCore& core) { core.Initialize(std::move(factory), tableName, fields); });
}

HRESULT CreateHierarchyFilter(std::shared_ptr<IFilterFactory> factory, const CBstr& tableName,
                              std::shared_ptr<IFilterFields> fields, IDispatch** filter) {
  if (!factory) return E_INVALIDARG;
  return Create<CHierarchyFilter>(filter,
                                  [&](CFilterCore& core) { core.Initialize(std::move(factory), tableName, fields); });
}

HRESULT CreateHistoryFilter(std::shared_ptr<IFilterHistory> history, const CBstr& entityKey,
                            std::shared_ptr<IFilterFields> fields, IDispatch** filter) {
  if (!history) return E_INVALIDARG;
  if (!filter) return E_POINTER;
  // Owns the object until the key condition is set, so a failure on the way releases it and leaves
  // *filter unwritten.
  CComPtr<IDispatch> made;
  HRESULT hr = Create<CFilter>(&made, [&](CFilterCore& core) { core.InitializeForHistory(std::move(history), fields); });
  if (FAILED(hr)) return hr;
  if (!entityKey.IsEmpty()) {
    CComPtr<IQvFilter> face;
    if (FAILED(hr = made.QueryInterface(&face))) return hr;
    BSTR column = SysAllocString(u"HS_KEY");
    BSTR key = entityKey.AllocSysString();
    hr = face->put_Filter(column, key);
    // Input strings of a COM call remain the caller's, so both are freed before hr is looked at.
    SysFreeString(column);
    SysFreeString(key);
    if (FAILED(hr)) return hr;
  }
  *filter = made.Detach();
  return S_OK;
}
