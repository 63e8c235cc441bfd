/*
 * Translates between the bits of the stored settings, OpenSSL's version and error numbers, and the
 * flags the component reports. Settings become request flags and a protocol range before a
 * connection; afterwards a verification error becomes a failure flag, which decides both whether
 * it is tolerated and what text describes it. The functions keep no state.
 */
#include "transport/http/tls_policy.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "transport/http/http_log.h"
#include "transport/http/winhttp_codes.h"

namespace qv::transport {

DWORD SecurityFlagsFromSetting(std::optional<DWORD> ignoreSecurityFlags) {
  if (!ignoreSecurityFlags) return 0;
  // The setting's small bits are mapped one by one because the request flags have other values: 5
  // (1 + 4) becomes 0x1000 | 0x2000 = 0x3000. Bits other than these four are dropped.
  DWORD flags = 0;
  if (*ignoreSecurityFlags & 1) flags |= kSecurityFlagIgnoreCertCnInvalid;
  if (*ignoreSecurityFlags & 2) flags |= kSecurityFlagIgnoreUnknownCa;
  if (*ignoreSecurityFlags & 4) flags |= kSecurityFlagIgnoreCertDateInvalid;
  if (*ignoreSecurityFlags & 8) flags |= kSecurityFlagIgnoreWrongUsage;
  return flags;
}

std::optional<ProtocolRange> ProtocolRangeFromMask(DWORD mask) {
  struct Version {
    DWORD bit;
    int version;
    long option;
  };
  // The rows must stay in order from oldest to newest, since the loop below takes the first hit as
  // the minimum and the last as the maximum. SSL 3.0 has no row, so its bit has no effect and a
  // mask with that bit alone gives nothing.
  static const Version kVersions[] = {
      {kSecureProtocolTls1, TLS1_VERSION, SSL_OP_NO_TLSv1},
      {kSecureProtocolTls1_1, TLS1_1_VERSION, SSL_OP_NO_TLSv1_1},
      {kSecureProtocolTls1_2, TLS1_2_VERSION, SSL_OP_NO_TLSv1_2},
      {kSecureProtocolTls1_3, TLS1_3_VERSION, SSL_OP_NO_TLSv1_3},
  };
  ProtocolRange range;
  for (const Version& v : kVersions) {
    if (!(mask & v.bit)) continue;
    if (range.minVersion == 0) range.minVersion = v.version;
    range.maxVersion = v.version;
  }
  if (range.minVersion == 0) return std::nullopt;
  // A minimum and a maximum cannot express a gap, so versions missing between them are switched
  // off one by one. Mask 0x2080 gives the range TLS 1.0 to 1.3 with 1.1 and 1.2 disabled.
  for (const Version& v : kVersions) {
    if (!(mask & v.bit) && v.version > range.minVersion && v.version < range.maxVersion) {
      range.disabledOptions |= v.option;
    }
  }
  return range;
}

// Several OpenSSL errors share one flag, and whatever is not listed becomes "invalid certificate".
// That includes X509_V_OK, so the result has a meaning only for an actual error.
DWORD SecureFailureFlagOf(int x509Error) {
  switch (x509Error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return kSecureFailureInvalidCa;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return kSecureFailureCertDateInvalid;
    case X509_V_ERR_INVALID_PURPOSE:
      return kSecureFailureCertWrongUsage;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return kSecureFailureCertCnInvalid;
    case X509_V_ERR_CERT_REVOKED:
      return kSecureFailureCertRevoked;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
      return kSecureFailureCertRevFailed;
    default:
      return kSecureFailureInvalidCert;
  }
}

// The errors a setting may tolerate are grouped as their failure flags
// report them, so that what is tolerated and what is reported cannot
// disagree.
bool IsToleratedCertError(int x509Error, DWORD securityFlags) {
  switch (SecureFailureFlagOf(x509Error)) {
    case kSecureFailureInvalidCa: return (securityFlags & kSecurityFlagIgnoreUnknownCa) != 0;
    case kSecureFailureCertDateInvalid: return (securityFlags & kSecurityFlagIgnoreCertDateInvalid) != 0;
    case kSecureFailureCertWrongUsage: return (securityFlags & kSecurityFlagIgnoreWrongUsage) != 0;
    case kSecureFailureCertCnInvalid: return (securityFlags & kSecurityFlagIgnoreCertCnInvalid) != 0;
    // A revoked certificate, a failed revocation check and unlisted errors end here, so they are
    // refused even with every security flag set.
    default: return false;
  }
}

std::u16string SecureFailureText(DWORD failureFlags) {
  std::u16string text = u"SSL Server certificate error #" + LogNumber(failureFlags) + u" (" + LogHex8(failureFlags) +
                        u"):\r\n";
  struct Line {
    DWORD flag;
    const char16_t* text;
  };
  static const Line kLines[] = {
      {kSecureFailureCertRevFailed,
       u"Certification revocation checking has been enabled, but the revocation check failed to verify whether"
       u" a certificate has been revoked. The server used to check for revocation might be unreachable."},
      {kSecureFailureInvalidCert, u"SSL certificate is invalid."},
      {kSecureFailureInvalidCa,
       u"The function is unfamiliar with the Certificate Authority that generated the server's certificate."},
      {kSecureFailureCertCnInvalid,
       u"SSL certificate common name (host name field) is incorrect, for example, you entered www.example.com"
       u" and the common name on the certificate says mail.example.com."},
      {kSecureFailureCertDateInvalid,
       u"SSL certificate date that was received from the server is bad. The certificate is expired."},
      {kSecureFailureSecurityChannelError,
       u"The application experienced an internal error loading the SSL libraries."},
  };
  // Several flags may be set at once; their sentences follow in table order, not in the order of
  // the bits. Without a known flag the heading stands alone.
  for (const Line& line : kLines) {
    if (failureFlags & line.flag) {
      text += u"\r\n";
      text += line.text;
    }
  }
  return text;
}

}  // namespace qv::transport
