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

}  // namespace
}  // namespace qv::shared
