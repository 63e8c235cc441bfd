/*
 * Sends record calls to the server by function name and turns thrown failures into the factory's
 * error. The delete builds its request, goes through the generic call and then parses the answer
 * text into the caller's record.
 */
#include "client/framework/factory_overrides/simple_key_delete.h"

#include "client/core/link/server_call_text.h"
#include "platform/errors/com_error.h"

HRESULT CallGenericRecord(CBaseFactory& factory, const CBstr& function, const CFrec& request, CBstr& answer) {
  answer = CBstr();
  CRemApiLinkXPtr link = factory.Link();
  try {
    // The guarded access: a link without an open project throws here.
    IQvServerApi* server = link.operator->();
    const qv::core::InText name(function);
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    // Turning a failed HRESULT into an exception sends it through the same catch as a throwing
    // link; answer is filled only after success.
    qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return factory.Fail(error);
  }
}

HRESULT DeleteSimpleKeyEntity(CBaseFactory& factory, const CBstr& ids, CBstr& removed, CFrec& answer) {
  removed = CBstr();
  answer = CFrec();
  CFrec request;
  request.Add(u"TABLE_NAME", factory.TableName());
  request.Add(u"IDS", ids);
  CBstr text;
  const HRESULT hr = CallGenericRecord(factory, CBstr(u"DeleteSimpleKeyEntity"), request, text);
  if (FAILED(hr)) return hr;
  answer.SetText(text);
  answer.ReadRecord();
  // Taken from the answer, not the request: if "3,4" is sent and the answer names "3", removed is
  // "3".
  removed = answer.Get(u"IDS");
  return S_OK;
}
