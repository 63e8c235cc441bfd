#include "transport/http/transfer_result.h"

#include "platform/automation/winerror.h"
#include "transport/http/winhttp_codes.h"

namespace qv::transport {

namespace {

bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

bool IsConnectionFailure(CURLcode code) {
  switch (code) {
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return true;
    default:
      return false;
  }
}

}  // namespace

DWORD TransferErrorCode(CURLcode code, const TransferFacts& facts) {
  if (code == CURLE_OK) return 0;
  if (facts.cancelled) return kWinHttpOperationCancelled;
  // A stopped re-send is the connection failure that caused it (which may
  // be the server refusing a client certificate after the handshake).
  if (facts.resendRefused) code = CURLE_RECV_ERROR;
  if (facts.timedOut || code == CURLE_OPERATION_TIMEDOUT) return kWinHttpTimeout;
  // A client certificate failure shows as a broken handshake, or (TLS 1.3,
  // where the server judges the certificate after the client finished) as
  // a connection closed before any answer.
  const bool certPhase = IsTlsFailure(code) || (IsConnectionFailure(code) && !facts.responseStarted);
  if (certPhase && facts.serverCertRejected) return kWinHttpSecureFailure;
  if (certPhase && facts.clientCertWithoutKey) return kWinHttpClientCertNoPrivateKey;
  if (certPhase && facts.clientCertRequested) {
    return facts.clientCertPresented ? kWinHttpSecureFailure : kWinHttpClientAuthCertNeeded;
  }
  if (IsTlsFailure(code)) return kWinHttpSecureFailure;
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      return kWinHttpOperationCancelled;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return facts.redirected ? kWinHttpRedirectFailed : kWinHttpUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
      return kWinHttpInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kWinHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kWinHttpCannotConnect;
    case CURLE_TOO_MANY_REDIRECTS:
      return kWinHttpRedirectFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return kWinHttpInvalidServerResponse;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      break;
  }
  if (IsConnectionFailure(code)) return kWinHttpConnectionError;
  return kWinHttpInternalError;
}

}  // namespace qv::transport
