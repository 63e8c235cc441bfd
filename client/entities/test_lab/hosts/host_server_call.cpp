/*
 * Passes request text to a server interface taken from a link and moves the reply into the
 * caller's string. CallHostServerMember lets a failure escape as qv::ComError, while
 * CallGenericRecords catches it and answers with the factory's error. Both empty the answer first,
 * so a failed call leaves no text there.
 */
#include "client/entities/test_lab/hosts/host_server_call.h"

#include "client/core/link/server_call_text.h"
#include "platform/errors/com_error.h"

void CallHostServerMember(const CRemApiLinkXPtr& link, CProjectEntityServer::FetchMember member,
                          const CFrec& request, CBstr& answer) {
  answer = CBstr();
  IQvServerApi* server = link.operator->();
  if (!server) throw qv::ComError(E_UNEXPECTED);
  // Text the request already holds is sent as it stands; WriteText is asked only when there is
  // none.
  const qv::core::InText sent(request.GetText().IsEmpty() ? request.WriteText() : request.GetText());
  qv::core::OutText received;
  qv::ThrowIfFailed((server->*member)(sent, received.Out()));
  received.MoveTo(answer);
}

HRESULT CallGenericRecords(CBaseFactory& factory, const CBstr& function, const CBstr& records, CBstr& answer) {
  answer = CBstr();
  CRemApiLinkXPtr link = factory.Link();
  try {
    IQvServerApi* server = link.operator->();
    if (!server) throw qv::ComError(E_UNEXPECTED);
    const qv::core::InText name(function);
    const qv::core::InText sent(records);
    qv::core::OutText received;
    qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return factory.Fail(error);
  }
}
