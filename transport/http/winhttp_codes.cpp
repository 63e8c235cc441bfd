/*
 * Sorts transport error numbers and puts them into words; both public functions are stateless
 * lookups. IsClientCertError tests a code against a fixed list. GetErrorText goes from the
 * particular to the general: two texts of its own, then the table in NetworkMessage, then a text
 * made from the number, so its result is never empty.
 */
#include "transport/http/winhttp_codes.h"

#include <string>

#include "platform/text/utf.h"

namespace qv::transport {

// The codes are unsigned, so a caller holding a negative HRESULT still matches after conversion to
// DWORD: -2146893019 becomes 0x80090325, kSecEUntrustedRoot.
bool IsClientCertError(DWORD code) {
  switch (code) {
    case kWinHttpClientAuthCertNeeded:
    case kWinHttpSecureFailure:
    case kWinHttpClientCertNoPrivateKey:
    case kSecEUntrustedRoot:
    case kSecECertUnknown:
    case kSecECertExpired:
    case kSecEBadBindings:
    case kCryptERevoked:
      return true;
    default:
      return false;
  }
}

namespace {

// Returns null, not an empty text, for a number without a row: GetErrorText relies on that to
// reach its fallback. The texts are literals, so the pointer stays valid.
const char* NetworkMessage(DWORD code) {
  switch (code) {
    // Zero has a row too, so GetErrorText(0) reads as success and not as an unknown error.
    case 0: return "The operation completed successfully.";
    case 8: return "Not enough memory resources are available to process this command.";
    case 87: return "The parameter is incorrect.";
    case 122: return "The data area passed to a system call is too small.";
    case kErrorIoPending: return "Overlapped I/O operation is in progress.";
    case kWinHttpTimeout: return "The operation timed out";
    case kWinHttpInternalError: return "An internal error occurred in the HTTP client";
    case kWinHttpInvalidUrl: return "The URL is invalid";
    case kWinHttpUnrecognizedScheme: return "The URL does not use a recognized protocol";
    case kWinHttpNameNotResolved: return "The server name or address could not be resolved";
    case kWinHttpLoginFailure: return "The login attempt failed";
    case kWinHttpOperationCancelled: return "The operation was canceled";
    case kWinHttpCannotConnect: return "A connection with the server could not be established";
    case kWinHttpConnectionError: return "The connection with the server was terminated abnormally";
    case kWinHttpResendRequest: return "The request must be sent again";
    case kWinHttpClientAuthCertNeeded: return "A certificate is required to complete client authentication";
    case kWinHttpHeaderNotFound: return "The requested header could not be located";
    case kWinHttpInvalidServerResponse: return "The server response could not be parsed";
    case kWinHttpRedirectFailed: return "The redirection failed because it would change the protocol or the request could not be sent again";
    case kWinHttpUnableToDownloadScript: return "The proxy configuration script could not be used";
    case kWinHttpAutodetectionFailed: return "The proxy could not be detected automatically";
    case kWinHttpClientCertNoPrivateKey: return "The client certificate has no private key";
    case kErrorInvalidOperation: return "The operation identifier is not valid.";
    default: return nullptr;
  }
}

}  // namespace

std::u16string GetErrorText(DWORD code) {
  // This code and the next one have no row in NetworkMessage; without these checks 12175 would
  // come out as "Unknown error 12175".
  if (code == kWinHttpSecureFailure) {
    return u"One or more errors were found in the Secure Sockets Layer (SSL) certificate sent by the server";
  }
  if (code == kZrnAccessDenied) {
    return u"You were disconnected by Orvalis SSO Service. Please try to login again";
  }
  if (const char* text = NetworkMessage(code)) return text::Utf8ToUtf16(text);
  // The number is printed as unsigned decimal: kSecECertUnknown and its neighbours, which have no
  // row, appear as values above 2147483648, not as negative or hexadecimal ones.
  return text::Utf8ToUtf16("Unknown error " + std::to_string(code));
}

}  // namespace qv::transport
