/*
 * Turns late-bound calls into plain result codes that say what went wrong. Each wrapper refuses a
 * null object with E_POINTER, gives the driver a fresh error record and passes its answer through
 * Handed. Only an exception answer is replaced there, and its text is then set as the scheduler's
 * error information; any other code goes back unchanged.
 */
#include "client/entities/test_lab/scheduler_stream/late_calls.h"

#include "client/core/errors/global_errors.h"
#include "client/core/text/cbstr.h"
#include "client/idl/test_lab.h"
#include "platform/com/dispatch_driver.h"

namespace qv::test_lab::stream {
namespace {

HRESULT Handed(HRESULT hr, const qv::com::DispatchError& error) {
  if (SUCCEEDED(hr) || hr != DISP_E_EXCEPTION) return hr;
  // An exception can carry a scode that is no failure, such as 0. E_FAIL then takes its place, or
  // callers testing FAILED would go on with an empty result.
  const HRESULT own = FAILED(error.scode) ? error.scode : E_FAIL;
  return Global::MakeError(own, error.description.c_str(), CLSID_TSScheduler, ITSScheduler::kIid);
}

}  // namespace

std::u16string Var::Text() const { return CBstr::FromVariant(value_); }

TextArg::TextArg(std::u16string_view text) {
  VariantInit(&value_);
  value_.vt = VT_BSTR;
  value_.bstrVal = CBstr(text).AllocSysString();
}

HRESULT LateGet(IDispatch* object, std::u16string_view name, VARIANT* result, std::span<const VARIANT> index) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  return Handed(qv::com::GetProperty(object, name, result, index, &error), error);
}

HRESULT LatePut(IDispatch* object, std::u16string_view name, const VARIANT& value, std::span<const VARIANT> index) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  return Handed(qv::com::PutProperty(object, name, value, index, &error), error);
}

HRESULT LateCall(IDispatch* object, std::u16string_view name, std::span<const VARIANT> args, VARIANT* result) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  return Handed(qv::com::CallMethod(object, name, args, result, {}, &error), error);
}

HRESULT StreamError(HRESULT hr, const char16_t* text) {
  return Global::MakeError(hr, text, CLSID_TSScheduler, ITSScheduler::kIid);
}

}  // namespace qv::test_lab::stream
