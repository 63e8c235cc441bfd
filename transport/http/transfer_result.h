#pragma once
// The error number of a finished transfer: the transfer library's result
// read together with what the component saw during the transfer.
#include <curl/curl.h>

#include "platform/automation/types.h"

namespace qv::transport {

struct TransferFacts {
  bool cancelled = false;
  bool timedOut = false;             // the component's own send/receive time-out
  bool serverCertRejected = false;   // the server's certificate failed verification
  bool clientCertRequested = false;  // the server asked for a client certificate
  bool clientCertPresented = false;
  bool clientCertWithoutKey = false;
  bool responseStarted = false;  // a status line arrived
  bool redirected = false;
  // The connection ended after the request went out and before its status
  // line; the library's own re-send of it was stopped.
  bool resendRefused = false;
};

DWORD TransferErrorCode(CURLcode code, const TransferFacts& facts);

}  // namespace qv::transport
