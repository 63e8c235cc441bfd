// Raising the connection events on the sinks of _DIZephEvents.
#include <vector>

#include "client/core/connection/connection.h"
#include "platform/automation/variant.h"

namespace {

// Calls the event on one sink. args are in natural order; Invoke wants them
// last first. The caller keeps ownership of the values.
HRESULT InvokeSink(IUnknown* sink, DISPID id, std::span<VARIANT> args, VARIANT* result) {
  CComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
    return E_NOINTERFACE;
  }
  std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

// A sink vetoes by answering false; any answer that reads as 0 is false,
// and no answer lets the event pass.
bool Vetoed(const VARIANT& result) {
  if (result.vt == VT_EMPTY) return false;
  VARIANT flag;
  VariantInit(&flag);
  if (FAILED(VariantChangeType(&flag, &result, 0, VT_BOOL))) return false;
  return flag.boolVal == VARIANT_FALSE;
}

}  // namespace

bool CQvConnection::FireVetoableEvent(DISPID id, std::span<VARIANT> args) {
  for (const CComPtr<IUnknown>& sink : zephEvents_.Sinks()) {
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_BOOL;
    result.boolVal = VARIANT_TRUE;
    const HRESULT hr = InvokeSink(sink.get(), id, args, &result);
    const bool vetoed = SUCCEEDED(hr) && Vetoed(result);
    VariantClear(&result);
    if (vetoed) return false;
  }
  return true;
}

void CQvConnection::FireEvent(DISPID id, std::span<VARIANT> args) {
  for (const CComPtr<IUnknown>& sink : zephEvents_.Sinks()) {
    InvokeSink(sink.get(), id, args, nullptr);
  }
}
