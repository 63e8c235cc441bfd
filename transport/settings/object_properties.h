#pragma once
// The connection settings of one server-link object. A value type: every
// request and ping thread takes its own copy when it starts, so a change
// made by the client while a request runs never reaches that request half
// way.
#include <string>

#include "platform/automation/types.h"
#include "transport/settings/proxy_properties.h"
#include "transport/settings/timeout_list.h"
#include "transport/settings/web_serv_properties.h"
#include "transport/signature_identifier.h"

namespace qv::transport {

struct VuvazadObjectProperties {
  TWebServProperties Server;
  TProxyProperties Proxy;
  bool AcceptCompressed = false;
  bool ForceSecurePort = false;
  LONG SecurePort = 443;
  // Empty until the settings are read: a request then fails at once.
  TTimeoutList Timeouts;
  std::u16string UserAgent;
  bool AddBasicAuthHeader = false;
  bool ForceAddBasicAuthHeader = false;
  bool Interactive = true;
  // The constant put in front of a body before hashing it into X-QV-ID.
  std::u16string SignatureIdentifier = std::u16string(kDefaultSignatureIdentifier);
};

}  // namespace qv::transport
