// The component as the event sink of the connection's progress events.
#include <exception>

#include "flatapi/connection_component/qv_connection.h"
#include "platform/automation/bstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"
#include "platform/text/utf.h"
#include "shared/text/format.h"

namespace qv::flatapi {
namespace {

// The event ids that Invoke accepts; any other id in a method call is answered with
// DISP_E_MEMBERNOTFOUND.
constexpr DISPID kOnProgress = 1;
constexpr DISPID kOnDataAvailable = 2;
constexpr DISPID kOnMessage = 4;

// The argument at a position (0 first), positional ones being stored last
// first; a named argument is found by its dispatch id, which is its
// position here.
const VARIANT* Argument(const DISPPARAMS* params, UINT position) {
  if (!params) return nullptr;
  // Named arguments come first in rgvarg, in the order of their ids, so one index serves both
  // arrays.
  for (UINT i = 0; i < params->cNamedArgs; ++i) {
    if (params->rgdispidNamedArgs && params->rgdispidNamedArgs[i] == static_cast<DISPID>(position)) {
      return &params->rgvarg[i];
    }
  }
  // With three positional arguments, position 0 reads rgvarg[2] and position 2 reads rgvarg[0]. If
  // one of the three is named, only positions 0 and 1 are positional, and position 2 gives null
  // unless the loop found it by id.
  const UINT positional = params->cArgs - params->cNamedArgs;
  if (position >= positional) return nullptr;
  return &params->rgvarg[params->cArgs - 1 - position];
}

// A missing argument, or one that cannot be converted, counts as 0, so the handler is still
// called.
long IntArgument(const DISPPARAMS* params, UINT position) {
  const VARIANT* argument = Argument(params, position);
  if (!argument) return 0;
  VARIANT converted;
  VariantInit(&converted);
  long value = 0;
  // The conversion writes to a separate variant, which leaves the sender's argument unchanged.
  if (VariantChangeType(&converted, argument, 0, VT_I4) == S_OK) value = converted.lVal;
  VariantClear(&converted);
  return value;
}

std::string TextArgument(const DISPPARAMS* params, UINT position) {
  const VARIANT* argument = Argument(params, position);
  if (!argument) return {};
  VARIANT converted;
  VariantInit(&converted);
  std::string text;
  if (VariantChangeType(&converted, argument, 0, VT_BSTR) == S_OK) {
    text = qv::text::Utf16ToUtf8(qv::BstrView(converted.bstrVal));
  }
  // Frees the converted string, which is why the text is copied out before this.
  VariantClear(&converted);
  return text;
}

// Fills in the details only when the caller passed a place for them; the description string then
// becomes the caller's to free.
HRESULT Failed(EXCEPINFO* exception, const std::string& message) {
  if (exception) {
    *exception = EXCEPINFO{};
    exception->bstrDescription = qv::AllocBstr(qv::text::Utf8ToUtf16(message));
    exception->scode = E_FAIL;
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT TQvConnection::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The event interface is reached through Invoke alone, so the IDispatch pointer serves for all
  // three ids.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__DIProgressEvents) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT TQvConnection::GetTypeInfoCount(UINT* count) {
  // A count of zero tells callers that no type information is offered.
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TQvConnection::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO* exception,
                              UINT*) {
  // This test comes before the id is looked at, so a property access is refused with a text even
  // for an unknown id.
  if ((flags & DISPATCH_METHOD) == 0) {
    return Failed(exception,
                  qv::shared::FormatText("%s only supports sinking of method calls!", {std::string("TQvConnection")}));
  }
  if (id != kOnProgress && id != kOnDataAvailable && id != kOnMessage) return DISP_E_MEMBERNOTFOUND;
  // Once this is set, a known event is answered as handled and no handler runs.
  if (destroying_) return S_OK;
  // Handlers may throw, and a C++ exception must not cross the COM call, so it is turned into a
  // result here. An event without a handler still succeeds.
  try {
    switch (id) {
      case kOnProgress:
        if (OnProgress) OnProgress(*this, IntArgument(params, 0), IntArgument(params, 1), TextArgument(params, 2));
        break;
      case kOnDataAvailable:
        if (OnDataAvailable) OnDataAvailable(*this, IntArgument(params, 0));
        break;
      default:
        // Only kOnMessage gets here, as other ids were turned away above.
        if (OnMessage) OnMessage(*this, TextArgument(params, 0));
        break;
    }
  } catch (const std::exception& e) {
    return Failed(exception, e.what());
  } catch (...) {
    return E_UNEXPECTED;
  }
  return S_OK;
}

}  // namespace qv::flatapi
