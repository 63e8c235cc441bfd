#pragma once
// What the TLS layer accepts: the protocol versions of the setting
// "EnabledSecureProtocols" and the server-certificate tolerances of
// "IgnoreSecurityFlags". Without the settings the component offers TLS 1.2
// and newer and verifies host name, authority, dates and usage; a
// tolerance applies only when the setting names it. SSL 3.0 is never
// offered, whatever the setting says.
#include <optional>
#include <string>

#include "platform/automation/types.h"

namespace qv::transport {

// Protocol bits of "EnabledSecureProtocols".
constexpr DWORD kSecureProtocolSsl3 = 0x20;
constexpr DWORD kSecureProtocolTls1 = 0x80;
constexpr DWORD kSecureProtocolTls1_1 = 0x200;
constexpr DWORD kSecureProtocolTls1_2 = 0x800;
constexpr DWORD kSecureProtocolTls1_3 = 0x2000;
constexpr DWORD kDefaultSecureProtocols = kSecureProtocolTls1_2 | kSecureProtocolTls1_3;

// Certificate security flags of a request (what the server certificate may
// get wrong).
constexpr DWORD kSecurityFlagIgnoreUnknownCa = 0x100;
constexpr DWORD kSecurityFlagIgnoreWrongUsage = 0x200;
constexpr DWORD kSecurityFlagIgnoreCertCnInvalid = 0x1000;
constexpr DWORD kSecurityFlagIgnoreCertDateInvalid = 0x2000;

// The security flags of a stored "IgnoreSecurityFlags" value: bit 1 host
// name, bit 2 authority, bit 4 dates, bit 8 usage; no value, no tolerance.
DWORD SecurityFlagsFromSetting(std::optional<DWORD> ignoreSecurityFlags);

struct ProtocolRange {
  int minVersion = 0;  // OpenSSL version numbers (TLS1_2_VERSION, ...)
  int maxVersion = 0;
  long disabledOptions = 0;  // SSL_OP_NO_... for versions inside the range left out of the mask
};

// The versions of a protocol mask; nothing when it enables no TLS version.
std::optional<ProtocolRange> ProtocolRangeFromMask(DWORD mask);

// Whether a certificate verification error (X509_V_ERR_...) is tolerated
// by the security flags.
bool IsToleratedCertError(int x509Error, DWORD securityFlags);

// The secure-failure flag that reports a verification error.
DWORD SecureFailureFlagOf(int x509Error);

// "SSL Server certificate error #<flags> (<hex flags>):" followed by one
// line per known flag.
std::u16string SecureFailureText(DWORD failureFlags);

}  // namespace qv::transport
