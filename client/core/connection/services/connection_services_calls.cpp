/*
 * Sends a function name and request text through the server's generic call, and turns a caught
 * qv::ComError into the HRESULT that a member returns.
 */
#include "client/core/connection/services/connection_services_calls.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/idl/connection.h"

using qv::core::InText;
using qv::core::OutText;

void GuardedGenericCall(const CRemApiLinkXPtr& link, const CBstr& function, const CBstr& request, CBstr& answer,
                        SessionGuard guard) {
  IQvServerApi4* server = guard == SessionGuard::kChecked ? link.operator->() : link.Server();
  if (!server) throw qv::ComError(E_POINTER);
  OutText out;
  qv::ThrowIfFailed(server->GenericFRecCall(InText(function), InText(request), out.Out()));
  // Reached only on success, so a failed call leaves answer as it was.
  out.MoveTo(answer);
}

HRESULT ConnectionFailure(const qv::ComError& error, REFIID iid) {
  const HRESULT hr = error.Error();
  // 0x800403FD, for example, has 0x3FD as its low 16 bits and is rebuilt as code 1021.
  if (error.Description().empty() && HRESULT_FACILITY(hr) == FACILITY_ITF && (hr & 0xFFFF) != 0) {
    return Global::MakeQvError(static_cast<LONG>(hr & 0xFFFF), CLSID_QvConnection, iid);
  }
  return Global::MakeQvError(error, CLSID_QvConnection, iid);
}
