/*
 * Turns a request record into text, passes it to one member of the server interface and raises a
 * failed result as an exception, so callers handle only the success path.
 */
#include "client/entities/defects/audit/audit_calls.h"

#include "client/core/link/server_call_text.h"
#include "platform/errors/com_error.h"

namespace qv::audit {

CBstr CallAudit(const CRemApiLinkXPtr& link, AuditMember member, const CFrec& request) {
  IQvServerApi* server = link.operator->();
  const qv::core::InText sent(request.WriteText());
  qv::core::OutText received;
  qv::ThrowIfFailed((server->*member)(sent, received.Out()));
  CBstr answer;
  // Reached only after success, since a failed call has thrown above.
  received.MoveTo(answer);
  return answer;
}

void CallClearHistory(const CRemApiLinkXPtr& link, const CFrec& request) {
  IQvServerApi* server = link.operator->();
  const qv::core::InText sent(request.WriteText());
  qv::ThrowIfFailed(server->ClearHistory(sent));
}

}  // namespace qv::audit
