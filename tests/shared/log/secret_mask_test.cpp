#include <gtest/gtest.h>

#include "shared/log/secret_mask.h"

namespace qv::shared {
namespace {

TEST(MaskSecrets, ValuesAfterTellingNames) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"record item, quoted", "{\r\nuser: \"bob\",\r\npassword: \"OBFUSCATED\\\"xyz\"\r\n}",
       "{\r\nuser: \"bob\",\r\npassword: \"******\"\r\n}"},
      {"record item, length-prefixed", "PASSWORD: \\00000014\\01234567890123456789,\r\nnext: 1",
       "PASSWORD: ******,\r\nnext: 1"},
      {"a count shorter than the value", "PASSWORD: \\00000004\\Hx7Kq2Lm9,\r\nnext: 1", "PASSWORD: ******,\r\nnext: 1"},
      {"a count longer than the value", "TOKEN: \\00000040\\Hx7Kq2Lm9", "TOKEN: ******"},
      {"record item inside a quoted value", "6: \"0:conststr:{ password: \\\"s3cret\\\" }\"",
       "6: \"0:conststr:{ password: \\\"******\\\" }\""},
      {"key=value", "UserName=bob, Password=hunter2, Port=80", "UserName=bob, Password=******, Port=80"},
      {"already masked stays", "Password=******", "Password=******"},
      {"JSON", "{\"access_token\":\"abc.def\",\"x\":1}", "{\"access_token\":\"******\",\"x\":1}"},
      {"session token name", "SessionToken = 7f3a-99", "SessionToken = ******"},
      {"API key", "ApiKey: k-123", "ApiKey: ******"},
      {"query string", "GET /x?api_key=abc&page=2", "GET /x?api_key=******&page=2"},
      {"authorization header", "Authorization: Basic dXNlcjpwYXNz\r\nHost: h",
       "Authorization: Basic ******\r\nHost: h"},
      {"proxy authorization", "proxy-authorization: Negotiate YIIGhgYGKwYBBQUCoIIGejCCBnag",
       "proxy-authorization: Negotiate ******"},
      {"cookie header", "Cookie: JSESSIONID=abc123; QV_SESSION=zz\r\nX: y", "Cookie: JSESSIONID=******; QV_SESSION=******\r\nX: y"},
      {"set-cookie keeps attributes", "Set-Cookie: SMSESSION=abc; Path=/; HttpOnly",
       "Set-Cookie: SMSESSION=******; Path=/; HttpOnly"},
      {"cookie hand-over line", "[TVuvAzadComObject.SetExternalCookie] -> a=1; b=2",
       "[TVuvAzadComObject.SetExternalCookie] -> ******"},
      {"password in a URL", "posting : https://bob:pw@host/qv (proxy)", "posting : https://bob:******@host/qv (proxy)"},
      {"ordinary text untouched", "Token expired, please log in. Key: value", "Token expired, please log in. Key: value"},
      {"a name holding a telling word counts", "nopasswordhere: x", "nopasswordhere: ******"},
      {"URL after a telling name", "token://host/x", "token://host/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.text), c.expected) << c.what;
}

TEST(MaskSecrets, WideTextOfTheClientTrace) {
  struct Case {
    std::u16string text;
    std::u16string masked;
  } cases[] = {
      {u"PASSWORD:hunter2", u"PASSWORD:******"},
      {u"{USER:bob,PASSWORD:\"a b,c\"}", u"{USER:bob,PASSWORD:\"******\"}"},
      {u"{user: bob, password: \"x\\\"y\"}", u"{user: bob, password: \"******\"}"},
      {u"TOKEN:\\00000012\\abcdefghijklmnopqr,X:1", u"TOKEN:******,X:1"},
      {u"API_KEY_SECRET=k1&next=2", u"API_KEY_SECRET=******&next=2"},
      {u"{\"sessionToken\": \"t\"}", u"{\"sessionToken\": \"******\"}"},
      {u"Cookie: a=1; b=2\r\nHost: h", u"Cookie: a=******; b=******\r\nHost: h"},
      {u"Authorization: Basic dXNlcjpwdw==", u"Authorization: Basic ******"},
      {u"QC_PWD:1,LWSSO_COOKIE_KEY:zz", u"QC_PWD:******,LWSSO_COOKIE_KEY:******"},
      // What the trace's own masker used to let through.
      {u"connecting to https://bob:hunter2@server/qv", u"connecting to https://bob:******@server/qv"},
      {u"Password: \"x\" \"tail-secret\", next: 1", u"Password: \"******\" \"******\", next: 1"},
      {u"LOGIN_SESSION_KEY: 9f8e7d6c", u"LOGIN_SESSION_KEY: ******"},
      {u"lone \xD800 surrogate kept", u"lone \xD800 surrogate kept"},
      {u"Wrong password.", u"Wrong password."},
      {u"PASSWORD:", u"PASSWORD:"},
      {u"The password is required", u"The password is required"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskSecrets(std::u16string_view(c.text)), c.masked) << std::string(c.text.begin(), c.text.end());
}

TEST(MaskSecrets, RegisteredSecretsWherever) {
  RegisterLogSecret(u"4: 0:conststr:tok-A1B2C3");
  RegisterLogSecret("tok-A1B2C3");
  RegisterLogSecret("abc");  // too short to mask by value
  EXPECT_EQ(MaskSecrets("3: \"0:int:7\",\r\n4: \"0:conststr:tok-A1B2C3\""), "3: \"0:int:7\",\r\n4: \"0:conststr:******\"");
  EXPECT_EQ(MaskSecrets("abc tok-A1B2C3tok-A1B2C3"), "abc ************");
  ForgetLogSecret("tok-A1B2C3");
  ForgetLogSecret(u"4: 0:conststr:tok-A1B2C3");
  EXPECT_EQ(MaskSecrets("tok-A1B2C3"), "tok-A1B2C3");
  RegisterLogSecret("*****");
  EXPECT_EQ(MaskSecrets("x *****"), "x ******");
  ForgetLogSecret("*****");
}

// A registered value is masked whole before any name decides where a value
// ends; no piece of it may survive.
TEST(MaskSecrets, RegisteredValuesBeforeNames) {
  struct Case {
    const char* what;
    std::string secret;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"blanks and separators inside", "pa ss;word&x", "password=pa ss;word&x next", "password=****** next"},
      {"behind a count shorter than the value", "x8-secretvalue-77", "TOKEN: \\00000001\\x8-secretvalue-77, n: 1",
       "TOKEN: ******, n: 1"},
      {"escaped inside record text", "ab\"cd-9", "4: \"0:conststr:ab\\\"cd-9\"", "4: \"0:conststr:******\""},
      {"escaped twice in a nested record", "ab\"cd-9", "6: \"0:conststr:{ x: \\\"ab\\\\\\\"cd-9\\\" }\"",
       "6: \"0:conststr:{ x: \\\"******\\\" }\""},
      {"backslash escaped", "c:\\k-42", "v: \"c:\\\\k-42\"", "v: \"******\""},
      {"without any telling name", "tok-ZZ91", "answer 3 tok-ZZ91 done", "answer 3 ****** done"},
      {"the start of a longer value", "hunter22", "PASSWORD: hunter22-and-more, x: 1", "PASSWORD: ******, x: 1"},
  };
  for (const Case& c : cases) {
    RegisterLogSecret(c.secret);
    EXPECT_EQ(MaskSecrets(c.text), c.expected) << c.what;
    ForgetLogSecret(c.secret);
  }
}

TEST(LogSecrets, ForgottenWithTheirOwnerAndCounted) {
  const std::size_t before = LogSecretCount();
  {
    LogSecrets session;
    session.Add(u"session-token-1");
    LogSecrets other;
    other.Add("session-token-1");  // the same value held by two owners
    session.ForgetAll();
    EXPECT_EQ(MaskSecrets("t=session-token-1"), "t=******") << "the other owner still needs it";
    EXPECT_EQ(LogSecretCount(), before + 1);
  }
  EXPECT_EQ(MaskSecrets("session-token-1"), "session-token-1");
  EXPECT_EQ(LogSecretCount(), before);
}

TEST(LogSecrets, TheSetIsBounded) {
  const std::size_t before = LogSecretCount();
  LogSecrets many;
  for (std::size_t i = 0; i < kLogSecretLimit + 100; ++i) many.Add("bounded-secret-" + std::to_string(i));
  EXPECT_LE(LogSecretCount(), kLogSecretLimit);
  // The newest values are the ones kept.
  EXPECT_EQ(MaskSecrets("bounded-secret-" + std::to_string(kLogSecretLimit + 99)), "******");
  many.ForgetAll();
  EXPECT_LE(LogSecretCount(), before);
}

}  // namespace
}  // namespace qv::shared
