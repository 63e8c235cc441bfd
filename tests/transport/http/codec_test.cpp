// Decompression of gzip bodies, the TLS policy of the settings and the
// error numbers of finished transfers.
#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "tests/gateway/lib/gzip.h"
#include "transport/http/gzip_decoder.h"
#include "transport/http/tls_policy.h"
#include "transport/http/transfer_result.h"
#include "transport/http/winhttp_codes.h"

namespace qv::transport {
namespace {

// Covers three translations at the edge of the HTTP transport: gzip bytes into body text, stored
// settings into TLS rules, and transfer outcomes into WinHTTP error numbers. The decoder keeps
// state between calls to Feed, so its cases vary the piece size as well as the input. The other
// functions are plain mappings checked through tables. For transfers, the library's result code is
// combined with facts gathered along the way, and those facts can outweigh the code.
TEST(GzipDecoder, DecodesPieceByPieceAndChecksTheTrailer) {
  std::string big(300000, '\0');
  // The shifted term changes every 128 bytes, so the data does not simply repeat after 256 bytes.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31) ^ (i >> 7));
  const std::string packed = gateway::Gzip(big);
  struct Case {
    const char* name;
    std::string input;
    std::size_t piece;
    bool complete;
    bool failed;
    std::string output;
  };
  std::string wrongLength = packed;
  // A gzip stream ends with its uncompressed length, lowest byte first. Flipping the lowest bit of
  // the last byte turns 300000 into 17077216, while the compressed data itself stays intact.
  wrongLength[wrongLength.size() - 1] ^= 1;
  // Complete and Failed are separate answers: a stream cut short is neither, since more input
  // could still arrive. No input at all counts as complete. The zlib case passes an explicit
  // length because its zero bytes would otherwise end the string early.
  const Case cases[] = {
      {"byte by byte", gateway::Gzip("hello"), 1, true, false, "hello"},
      {"large in pieces", packed, 4096, true, false, big},
      {"two members", gateway::Gzip("ab") + gateway::Gzip("cd"), 3, true, false, "abcd"},
      {"nothing", "", 1, true, false, ""},
      {"cut inside", packed.substr(0, packed.size() / 2), 4096, false, false, ""},
      {"wrong length", wrongLength, 4096, false, true, ""},
      {"zlib stream", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), 8, false, true, ""},
      {"garbage after", gateway::Gzip("x") + "junk", 64, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GzipDecoder decoder;
    std::string out;
    for (std::size_t at = 0; at < c.input.size(); at += c.piece) {
      decoder.Feed(std::string_view(c.input).substr(at, c.piece), out);
    }
    EXPECT_EQ(decoder.Complete(), c.complete);
    EXPECT_EQ(decoder.Failed(), c.failed);
    // Output is appended as pieces are decoded, so a stream that fails at its end may already have
    // produced text. The empty output in those cases is therefore not an expectation.
    if (c.complete) {
      EXPECT_EQ(out, c.output);
    }
  }
}

TEST(TlsPolicy, SettingsBecomeToleranceFlags) {
  EXPECT_EQ(SecurityFlagsFromSetting(std::nullopt), 0u);
  EXPECT_EQ(SecurityFlagsFromSetting(0u), 0u);
  EXPECT_EQ(SecurityFlagsFromSetting(1u), kSecurityFlagIgnoreCertCnInvalid);
  EXPECT_EQ(SecurityFlagsFromSetting(2u), kSecurityFlagIgnoreUnknownCa);
  EXPECT_EQ(SecurityFlagsFromSetting(4u), kSecurityFlagIgnoreCertDateInvalid);
  EXPECT_EQ(SecurityFlagsFromSetting(8u), kSecurityFlagIgnoreWrongUsage);
  // The setting is a sum of bits: 1 + 2 + 4 + 8 = 15 turns on all four flags. A missing setting
  // and zero both tolerate nothing.
  EXPECT_EQ(SecurityFlagsFromSetting(15u), 0x3300u);

  struct Case {
    int error;
    DWORD flags;
    bool tolerated;
  };
  // Each flag forgives its own kind of error, so accepting an unknown CA does not accept an
  // expired certificate. A bad signature or a revoked certificate stays fatal even with all four
  // flags set.
  const Case cases[] = {
      {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0, false},
      {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, kSecurityFlagIgnoreUnknownCa, true},
      {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, kSecurityFlagIgnoreUnknownCa, true},
      {X509_V_ERR_CERT_HAS_EXPIRED, kSecurityFlagIgnoreUnknownCa, false},
      {X509_V_ERR_CERT_HAS_EXPIRED, kSecurityFlagIgnoreCertDateInvalid, true},
      {X509_V_ERR_INVALID_PURPOSE, kSecurityFlagIgnoreWrongUsage, true},
      {X509_V_ERR_HOSTNAME_MISMATCH, kSecurityFlagIgnoreCertCnInvalid, true},
      {X509_V_ERR_CERT_SIGNATURE_FAILURE, 0x3300, false},
      {X509_V_ERR_CERT_REVOKED, 0x3300, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsToleratedCertError(c.error, c.flags), c.tolerated) << c.error;
}

TEST(TlsPolicy, ProtocolMasks) {
  struct Case {
    DWORD mask;
    int min;
    int max;
    long disabled;
  };
  // A range has just two ends, so a gap in the mask needs extra options: 0x2080 asks for TLS 1.0
  // and 1.3, and the two versions between them are switched off. In 0xAA0 the SSL 3.0 bit is
  // ignored and the range starts at TLS 1.0.
  const Case cases[] = {
      {0x2800, TLS1_2_VERSION, TLS1_3_VERSION, 0},
      {0xAA0, TLS1_VERSION, TLS1_2_VERSION, 0},
      {0x2080, TLS1_VERSION, TLS1_3_VERSION, static_cast<long>(SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2)},
      {0x800, TLS1_2_VERSION, TLS1_2_VERSION, 0},
  };
  for (const Case& c : cases) {
    const auto range = ProtocolRangeFromMask(c.mask);
    ASSERT_TRUE(range) << c.mask;
    EXPECT_EQ(range->minVersion, c.min);
    EXPECT_EQ(range->maxVersion, c.max);
    EXPECT_EQ(range->disabledOptions, c.disabled);
  }
  // A mask that leaves no usable version gives no range, rather than falling back to a default.
  EXPECT_FALSE(ProtocolRangeFromMask(0x20));  // SSL 3.0 alone
  EXPECT_FALSE(ProtocolRangeFromMask(0));
}

TEST(TlsPolicy, SecureFailureText) {
  // 0x28 is 0x08 + 0x20, and each set bit adds one line. The heading shows the same number in
  // decimal and as eight hex digits.
  EXPECT_EQ(SecureFailureText(0x28),
            u"SSL Server certificate error #40 (00000028):\r\n"
            u"\r\nThe function is unfamiliar with the Certificate Authority that generated the server's certificate."
            u"\r\nSSL certificate date that was received from the server is bad. The certificate is expired.");
}

TEST(TransferResult, ErrorNumbers) {
  struct Case {
    const char* name;
    CURLcode code;
    TransferFacts facts;
    DWORD error;
  };
  TransferFacts cancelled;
  cancelled.cancelled = true;
  TransferFacts timedOut;
  timedOut.timedOut = true;
  TransferFacts serverRejected;
  serverRejected.serverCertRejected = true;
  // Both facts are set on purpose: a rejected server certificate must win over the request for a
  // client certificate.
  serverRejected.clientCertRequested = true;
  TransferFacts asked;
  asked.clientCertRequested = true;
  TransferFacts presented = asked;
  presented.clientCertPresented = true;
  TransferFacts withoutKey = asked;
  withoutKey.clientCertWithoutKey = true;
  TransferFacts askedAfterAnswer = asked;
  askedAfterAnswer.responseStarted = true;
  TransferFacts redirected;
  redirected.redirected = true;
  // CURLE_RECV_ERROR alone leads to five different numbers here, depending on the facts. With TLS
  // 1.3 a server can refuse a missing client certificate after the client has finished its
  // handshake, so that refusal may surface as a read error. Once the answer has started, the same
  // error is a lost connection.
  const Case cases[] = {
      {"ok", CURLE_OK, {}, 0},
      {"cancelled", CURLE_RECV_ERROR, cancelled, kWinHttpOperationCancelled},
      {"own time-out", CURLE_RECV_ERROR, timedOut, kWinHttpTimeout},
      {"library time-out", CURLE_OPERATION_TIMEDOUT, {}, kWinHttpTimeout},
      {"refused", CURLE_COULDNT_CONNECT, {}, kWinHttpCannotConnect},
      {"unknown host", CURLE_COULDNT_RESOLVE_HOST, {}, kWinHttpNameNotResolved},
      {"bad url", CURLE_URL_MALFORMAT, {}, kWinHttpInvalidUrl},
      {"server certificate", CURLE_PEER_FAILED_VERIFICATION, serverRejected, kWinHttpSecureFailure},
      {"certificate needed", CURLE_SSL_CONNECT_ERROR, asked, kWinHttpClientAuthCertNeeded},
      {"certificate needed, late alert", CURLE_RECV_ERROR, asked, kWinHttpClientAuthCertNeeded},
      {"certificate refused", CURLE_SSL_CONNECT_ERROR, presented, kWinHttpSecureFailure},
      {"certificate without key", CURLE_RECV_ERROR, withoutKey, kWinHttpClientCertNoPrivateKey},
      {"connection lost in the answer", CURLE_RECV_ERROR, askedAfterAnswer, kWinHttpConnectionError},
      {"connection lost", CURLE_PARTIAL_FILE, {}, kWinHttpConnectionError},
      {"https to http redirect", CURLE_UNSUPPORTED_PROTOCOL, redirected, kWinHttpRedirectFailed},
      {"too many redirects", CURLE_TOO_MANY_REDIRECTS, {}, kWinHttpRedirectFailed},
      {"anything else", CURLE_FUNCTION_NOT_FOUND, {}, kWinHttpInternalError},
  };
  for (const Case& c : cases) EXPECT_EQ(TransferErrorCode(c.code, c.facts), c.error) << c.name;
}

TEST(ErrorCodes, ClientCertificateErrorsAndTexts) {
  for (DWORD code : {12044u, 12175u, 12186u, 0x80090325u, 0x80090327u, 0x80090328u, 0x80090333u, 0x80092010u}) {
    EXPECT_TRUE(IsClientCertError(code)) << code;
  }
  // 0x80090326 lies between two codes that do count, so the test must compare single values and
  // not a range.
  for (DWORD code : {0u, 12002u, 12029u, 0x80090326u}) EXPECT_FALSE(IsClientCertError(code)) << code;
  EXPECT_EQ(GetErrorText(12175),
            u"One or more errors were found in the Secure Sockets Layer (SSL) certificate sent by the server");
  EXPECT_EQ(GetErrorText(0x80040437), u"You were disconnected by Orvalis SSO Service. Please try to login again");
  EXPECT_EQ(GetErrorText(54321), u"Unknown error 54321");
}

}  // namespace
}  // namespace qv::transport
