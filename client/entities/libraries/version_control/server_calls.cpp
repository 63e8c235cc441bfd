/*
 * Sends request records to the server and turns its failures into product errors. The call
 * functions throw a ComError on a failed HRESULT; callers catch it and pass it to one of the error
 * functions, which build the HRESULT to return.
 */
#include "client/entities/libraries/version_control/server_calls.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"

namespace versions {

namespace {

constexpr LONG kDeletedByOther = 10750;
constexpr LONG kUnknown = 5000;

}  // namespace

void Call(const CRemApiLinkXPtr& link, AnsweredCall member, const CFrec& request, CBstr& answer) {
  answer = CBstr();
  // The guarded access: a link without an open project throws here.
  IQvServerApi* server = link.operator->();
  const qv::core::InText sent(request.WriteText());
  qv::core::OutText received;
  const HRESULT hr = (server->*member)(sent, received.Out());
  // The answer is handed over before the throw, so a caller that catches the error still has the
  // text the server sent.
  received.MoveTo(answer);
  qv::ThrowIfFailed(hr);
}

void Call(const CRemApiLinkXPtr& link, OneWayCall member, const CFrec& request) {
  IQvServerApi* server = link.operator->();
  const qv::core::InText sent(request.WriteText());
  qv::ThrowIfFailed((server->*member)(sent));
}

void CallNamed(const CRemApiLinkXPtr& link, const char16_t* function, const CFrec& request, CBstr& answer) {
  answer = CBstr();
  IQvServerApi* server = link.operator->();
  const qv::core::InText name{CBstr(function)};
  const qv::core::InText sent(request.WriteText());
  qv::core::OutText received;
  const HRESULT hr = server->GenericFRecCall(name, sent, received.Out());
  received.MoveTo(answer);
  qv::ThrowIfFailed(hr);
}

HRESULT KeptError(const qv::ComError& error, REFCLSID clsid, REFIID iid) {
  return Global::MakeQvError(error, clsid, iid);
}

HRESULT DeletedAwareError(const qv::ComError& error, REFCLSID clsid, REFIID iid) {
  // The comparison uses the low 16 bits alone: 0x800429FE ends in 0x29FE, which is 10750, whatever
  // its facility. Other codes keep the server's own error.
  if (ProductCode(error.Error()) == kDeletedByOther) {
    return Global::MakeQvError(kDeletedByOther, u"The object was deleted by another user.", clsid, iid);
  }
  return KeptError(error, clsid, iid);
}

HRESULT UnknownError(REFCLSID clsid, REFIID iid) { return Global::MakeQvError(kUnknown, u"Unknown error", clsid, iid); }

}  // namespace versions
