/*
 * Sends one request through the chosen member of the link's server interface; a failure raises
 * before the received text is moved, leaving the caller's answer untouched.
 */
#include "client/framework/entity_server/server_member_call.h"

#include "client/core/link/server_call_text.h"
#include "platform/errors/com_error.h"

void CallServerMember(const CRemApiLinkXPtr& link, CProjectEntityServer::FetchMember member, const CBstr& request,
                      CBstr& answer) {
  IQvServerApi* server = link.operator->();
  if (!server) throw qv::ComError(E_UNEXPECTED);
  const qv::core::InText sent(request);
  qv::core::OutText received;
  qv::ThrowIfFailed((server->*member)(sent, received.Out()));
  received.MoveTo(answer);
}
