// Challenges, the scheme chosen for them and the Authorization values.
#include <gtest/gtest.h>

#include "transport/http/auth_challenge.h"

namespace qv::transport {
namespace {

// Checks how server authentication challenges are read and answered. Header values go through
// ParseChallenges, and the parsed list feeds either ChooseAuthScheme, which picks one scheme, or
// DigestAuthorization, which builds the answer to a single challenge. BasicAuthorization needs no
// challenge, just the user and password. The tests share no state, and the expected strings are
// fixed values, so a change in parsing or encoding shows up directly.
TEST(AuthChallenge, ParsesSchemesParametersAndTokens) {
  const std::vector<AuthChallenge> parsed = ParseChallenges({
      "Basic realm=\"qv gateway\", Digest realm=\"r\", nonce=\"n,1\", qop=\"auth,auth-int\", algorithm=MD5",
      "NTLM TlRMTVNTUAACAAAA==",
      "Negotiate",
      "OAuth realm=\"zrn\"",
  });
  // Four header values give five challenges because the first holds two. A comma separates
  // challenges as well as parameters, and inside quotes it belongs to the value, so the nonce
  // stays "n,1".
  ASSERT_EQ(parsed.size(), 5u);
  EXPECT_EQ(parsed[0].scheme, "Basic");
  EXPECT_EQ(parsed[0].Param("realm"), "qv gateway");
  EXPECT_EQ(parsed[1].scheme, "Digest");
  EXPECT_EQ(parsed[1].Param("NONCE"), "n,1");
  EXPECT_EQ(parsed[1].Param("qop"), "auth,auth-int");
  EXPECT_EQ(parsed[1].Param("algorithm"), "MD5");
  EXPECT_EQ(parsed[2].scheme, "NTLM");
  EXPECT_EQ(parsed[2].token, "TlRMTVNTUAACAAAA==");
  EXPECT_EQ(parsed[3].scheme, "Negotiate");
  EXPECT_TRUE(parsed[3].params.empty());
  EXPECT_EQ(parsed[4].scheme, "OAuth");
  EXPECT_EQ(parsed[4].Param("realm"), "zrn");
}

TEST(AuthChallenge, ChoosesTheSchemeItCanAnswer) {
  struct Case {
    std::vector<std::string> headers;
    DWORD scheme;
  };
  // Header order does not decide: NTLM wins over Digest and Digest over Basic, even when Basic
  // comes first. An unanswerable scheme alone gives 0, while no challenge at all gives NTLM.
  const Case cases[] = {
      {{"Basic realm=a", "NTLM", "Digest realm=b, nonce=c"}, kAuthSchemeNtlm},
      {{"Basic realm=a", "Digest realm=b, nonce=c"}, kAuthSchemeDigest},
      // Negotiate would log on with the account's own credentials.
      {{"Negotiate", "Basic realm=a"}, kAuthSchemeBasic},
      {{"OAuth realm=x", "Basic realm=a"}, kAuthSchemeBasic},
      {{"OAuth realm=x"}, 0},
      {{}, kAuthSchemeNtlm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseAuthScheme(ParseChallenges(c.headers)).scheme, c.scheme) << ::testing::PrintToString(c.headers);
  }
}

TEST(AuthChallenge, BasicValueIsBase64OfUtf8UserAndPassword) {
  EXPECT_EQ(BasicAuthorization(u"Aladdin", u"open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // The o-umlaut becomes the two bytes C3 B6, so the encoded input is 6A C3 B6 72 67 3A. The colon
  // stays even with an empty password.
  EXPECT_EQ(BasicAuthorization(u"j\u00f6rg", u""), "Basic asO2cmc6");
}

TEST(AuthChallenge, DigestAnswersTheChallenge) {
  // The worked example of RFC 2617, section 3.5.
  const AuthChallenge challenge = ParseChallenges({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                                   "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                                   "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""})
                                      .front();
  const auto value = DigestAuthorization(challenge, DigestRequest{"GET", "/dir/index.html", "0a4f113b", 1},
                                         u"Mufasa", u"Circle Of Life");
  ASSERT_TRUE(value);
  EXPECT_NE(value->find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << *value;
  EXPECT_NE(value->find("nc=00000001"), std::string::npos);
  // The server offers both auth and auth-int, and the answer must name the single one it used.
  EXPECT_NE(value->find("qop=auth,"), std::string::npos);
  EXPECT_NE(value->find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos);

  // Without qop (the older form) the response omits nonce count and cnonce.
  const AuthChallenge plain = ParseChallenges({"Digest realm=\"r\", nonce=\"n\""}).front();
  const auto old = DigestAuthorization(plain, DigestRequest{"POST", "/x", "c", 1}, u"u", u"p");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->find("cnonce"), std::string::npos);

  // A control character in a server's value would split our header line.
  for (const char* refused : {"Digest realm=r, nonce=n, algorithm=SHA-512-256", "Digest realm=r, nonce=n, qop=auth-int",
                              "Digest realm=\"r\r\nX-Injected: 1\", nonce=n",
                              "Digest realm=r, nonce=\"n\n\"", "Digest realm=r, nonce=n, opaque=\"o\x7f\"",
                              "Digest realm=r, nonce=n, qop=\"auth\r\"", "Digest realm=\"r\\\r\", nonce=n"}) {
    // An empty result means no header is sent. In the last case the carriage return follows a
    // backslash, so escaping must not carry it past the check.
    EXPECT_FALSE(DigestAuthorization(ParseChallenges({refused}).front(), DigestRequest{"GET", "/", "c", 1}, u"u", u"p"))
        << refused;
  }
}

}  // namespace
}  // namespace qv::transport
