/*
 * Sends one named request through the link's checked operator->, so without a logged-in user
 * session it raises before any text is copied or sent.
 */
#include "client/core/link/named_call.h"

#include "client/core/link/server_call_text.h"
#include "platform/errors/com_error.h"

CBstr NamedServerCall(const CRemApiLinkXPtr& link, std::u16string_view operation, const CBstr& request) {
  IQvServerApi4* server = link.operator->();
  const qv::core::InText name{CBstr(operation)};
  const qv::core::InText sent(request);
  qv::core::OutText received;
  qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
  CBstr answer;
  received.MoveTo(answer);
  return answer;
}
