#include "client/entities/test_lab/hosts/host_server_call.h"

#include "client/core/link/server_call_text.h"
#include "platform/errors/com_error.h"

void CallHostServerMember(const CRemApiLinkXPtr& link, CProjectEntityServer::FetchMember member,
                          const CFrec& request, CBstr& answer) {
  answer = CBstr();
  IQvServerApi* server = link.operator->();
  if (!server) throw qv::ComError(E_UNEXPECTED);
  const qv::core::InText sent(request.GetText().IsEmpty() ? request.WriteText() : request.GetText());
  qv::core::OutText received;
  qv::ThrowIfFailed((server->*member)(sent, received.Out()));
  received.MoveTo(answer);
}
