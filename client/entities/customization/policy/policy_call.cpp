/*
 * Sends named policy operations to the server and gives their callers two checks, one on the
 * answer and one on the connection.
 */
#include "client/entities/customization/policy/policy_call.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/server_call_text.h"
#include "platform/errors/com_error.h"

namespace qv::customization {

CBstr PolicyCall(const CRemApiLinkXPtr& link, std::u16string_view operation, const CBstr& request) {
  return NamedServerCall(link, operation, request);
}

void ReadFirstRecord(const CBstr& answer, CFrec& record) {
  if (answer.IsEmpty() || !record.TrySetText(answer) || record.ReadRecord() != 1) {
    qv::ThrowIfFailed(Global::MakeQvError(5000, 236u, IID_NULL, IID_NULL));
  }
}

bool ConnectionAlive(const CRemApiLinkXPtr& link) {
  const CRemApiContext* context = link.Context();
  // A missing context or unset owner counts as alive; only an owner that was set and now resolves
  // to null gives false.
  return !context || !context->owner || context->Owner() != nullptr;
}

}  // namespace qv::customization
