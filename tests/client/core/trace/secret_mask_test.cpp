/*
 * Checks that MaskSecrets replaces the value after a secret item's name and leaves the rest of the
 * text alone. A name counts in either case and also as part of a longer one, as in sessionToken,
 * but only with a separator and a value behind it. How far the value reaches depends on its form:
 * quotes can enclose commas, an ampersand ends it, and a Cookie header runs to the line end.
 */
#include "client/core/errors/secret_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(SecretMask, ValuesOfSecretItemsAreHidden) {
  struct Case {
    std::u16string text;
    std::u16string masked;
  } cases[] = {
      {u"PASSWORD:hunter2", u"PASSWORD:***"},
      {u"{USER:bob,PASSWORD:\"a b,c\"}", u"{USER:bob,PASSWORD:***}"},
      {u"{user: bob, password: \"x\\\"y\"}", u"{user: bob, password: ***}"},
      {u"TOKEN:\\00000012\\abcdefghijklmnopqr,X:1", u"TOKEN:***,X:1"},
      {u"API_KEY_SECRET=k1&next=2", u"API_KEY_SECRET=***&next=2"},
      {u"{\"sessionToken\": \"t\"}", u"{\"sessionToken\": ***}"},
      {u"Cookie: a=1; b=2\r\nHost: h", u"Cookie: ***\r\nHost: h"},
      {u"Authorization: Basic dXNlcjpwdw==", u"Authorization: ***"},
      {u"QC_PWD:1,LWSSO_COOKIE_KEY:zz", u"QC_PWD:***,LWSSO_COOKIE_KEY:***"},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::core::MaskSecrets(c.text), c.masked) << std::string(c.text.begin(), c.text.end());
}

TEST(SecretMask, OtherTextStaysAsItIs) {
  const std::u16string untouched[] = {
      u"Wrong password.",
      u"USER_NAME:alice,DOMAIN:D",
      u"PASSWORD:",                 // nothing to hide
      u"The password is required",  // no separator after the word
      u"",
  };
  for (const std::u16string& text : untouched) EXPECT_EQ(qv::core::MaskSecrets(text), text);
}

}  // namespace
