#pragma once
// The error numbers the HTTP component reports in LastError. They keep the
// values the owners of the component (request threads, the server link) and
// the callers above them test for, whatever library carries the traffic.
#include <string>

#include "platform/automation/types.h"

namespace qv::transport {

constexpr DWORD kErrorIoPending = 997;
constexpr DWORD kWinHttpTimeout = 12002;
constexpr DWORD kWinHttpInternalError = 12004;
constexpr DWORD kWinHttpInvalidUrl = 12005;
constexpr DWORD kWinHttpUnrecognizedScheme = 12006;
constexpr DWORD kWinHttpNameNotResolved = 12007;
constexpr DWORD kWinHttpLoginFailure = 12015;
constexpr DWORD kWinHttpOperationCancelled = 12017;
constexpr DWORD kWinHttpCannotConnect = 12029;
constexpr DWORD kWinHttpConnectionError = 12030;
constexpr DWORD kWinHttpResendRequest = 12032;
constexpr DWORD kWinHttpClientAuthCertNeeded = 12044;
constexpr DWORD kWinHttpHeaderNotFound = 12150;
constexpr DWORD kWinHttpInvalidServerResponse = 12152;
constexpr DWORD kWinHttpRedirectFailed = 12156;
constexpr DWORD kWinHttpUnableToDownloadScript = 12167;
constexpr DWORD kWinHttpSecureFailure = 12175;
constexpr DWORD kWinHttpAutodetectionFailed = 12180;
constexpr DWORD kWinHttpClientCertNoPrivateKey = 12186;
constexpr DWORD kErrorInvalidOperation = 4317;

// Security-package failures that a TLS layer reports for client
// certificates (as 32-bit codes; they read as negative HRESULTs).
constexpr DWORD kSecEUntrustedRoot = 0x80090325;
constexpr DWORD kSecECertUnknown = 0x80090327;
constexpr DWORD kSecECertExpired = 0x80090328;
constexpr DWORD kSecEBadBindings = 0x80090333;
constexpr DWORD kCryptERevoked = 0x80092010;

// The single-sign-on refusal: the server answered 401 with exactly
// `OAuth realm="zrn"`.
constexpr DWORD kZrnAccessDenied = 0x80040437;

// Failure flags delivered with a secure-failure status notification.
constexpr DWORD kSecureFailureCertRevFailed = 0x00000001;
constexpr DWORD kSecureFailureInvalidCert = 0x00000002;
constexpr DWORD kSecureFailureCertRevoked = 0x00000004;
constexpr DWORD kSecureFailureInvalidCa = 0x00000008;
constexpr DWORD kSecureFailureCertCnInvalid = 0x00000010;
constexpr DWORD kSecureFailureCertDateInvalid = 0x00000020;
constexpr DWORD kSecureFailureCertWrongUsage = 0x00000040;
constexpr DWORD kSecureFailureSecurityChannelError = 0x80000000;

// True for the codes after which the component presents (another) client
// certificate.
bool IsClientCertError(DWORD code);

// The text of an error number: the fixed texts of the component for the
// secure failure and the single-sign-on refusal, the message of the
// network layer for the others, "Unknown error <n>" for numbers without one
// (at most 256 characters, like the system texts it stands for).
std::u16string GetErrorText(DWORD code);

}  // namespace qv::transport
