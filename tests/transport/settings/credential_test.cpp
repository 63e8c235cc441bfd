// The stored forms of the proxy and server passwords.
#include <gtest/gtest.h>

#include <string>

#include "tests/transport/settings/settings_fixture.h"
#include "transport/settings/credential_scrambler.h"
#include "transport/settings/stored_credential.h"

namespace qv::transport {
namespace {

// Checks how passwords are kept in settings: the scrambling itself, then the protected form, then
// scrambled texts read with the default key or one named in the settings. Scrambling keeps the
// length and copies the last byte unchanged, so a one-character text encodes to itself. The later
// tests go through ReadStoredCredential, which takes either form and gives an empty password for a
// damaged protected one.
TEST(CredentialScrambler, RoundTripsAndLeavesTheLastByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (const std::string& text : {std::string(), std::string("a"), std::string("pw"), std::string(45, 'x'), all}) {
    const std::string encoded = EncodeCredential(text);
    EXPECT_EQ(DecodeCredential(encoded), text);
    EXPECT_EQ(encoded.size(), text.size());
    // back() on an empty string is undefined, so the empty case stops here.
    if (!text.empty()) {
      EXPECT_EQ(encoded.back(), text.back());
    }
  }
  // Every twentieth position is not shifted; the others are.
  const std::string text(45, '\0');
  // With zero bytes as input, the output shows the shifts themselves.
  const std::string encoded = EncodeCredential(text);
  // Of the positions 0 to 43, only 19 and 39 stay zero. Position 44 is left out because the last
  // byte is not shifted anyway.
  for (std::size_t p = 0; p + 1 < text.size(); ++p) {
    const bool unshifted = (p + 1) % 20 == 0;
    EXPECT_EQ(encoded[p] == '\0', unshifted) << p;
  }
  EXPECT_EQ(static_cast<unsigned char>(encoded[0]), static_cast<unsigned char>(kDefaultScramblerKey[0]));
}

using StoredCredential = TransportSettingsTest;

TEST_F(StoredCredential, ProtectedFormOpensOnlyForThisUse) {
  const auto stored = ProtectCredential(u"p\u00e4ss w\u00f6rd");
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->starts_with(kProtectedCredentialPrefix));
  EXPECT_EQ(ReadStoredCredential(*stored, kDefaultScramblerKey), u"p\u00e4ss w\u00f6rd");
  // An empty password stays empty and gets no prefix.
  EXPECT_EQ(ProtectCredential(u""), u"");

  // A damaged protected text gives no password (never its raw bytes).
  std::u16string damaged = *stored;
  // Lies past the prefix, so the text still counts as protected and only its data is damaged.
  const std::size_t middle = kProtectedCredentialPrefix.size() + 20;
  // Picking between two letters makes sure the character really changes while remaining valid
  // base64.
  damaged[middle] = damaged[middle] == u'A' ? u'B' : u'A';
  EXPECT_EQ(ReadStoredCredential(damaged, kDefaultScramblerKey), u"");
  EXPECT_EQ(ReadStoredCredential(u"QVPD:not base64!", kDefaultScramblerKey), u"");
}

TEST_F(StoredCredential, ScrambledFormsOfOlderSettingsAreRead) {
  for (const std::u16string& password : {std::u16string(u"secret"), std::u16string(u"\u00fcber-long password 12345")}) {
    EXPECT_EQ(ReadStoredCredential(ScrambledCredentialText(password, kDefaultScramblerKey), kDefaultScramblerKey),
              password);
  }
  // Settings made with another key name it.
  const std::string key = "ABCDEFGHIJKLMNOPQRST";
  ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"CredentialScramblerKey", u"ABCDEFGHIJKLMNOPQRST"));
  // The setting is read afresh on each call, so the second write below takes effect too.
  EXPECT_EQ(ScramblerKeySetting(), key);
  EXPECT_EQ(ReadStoredCredential(ScrambledCredentialText(u"secret", key), ScramblerKeySetting()), u"secret");
  // A key of another length is not taken.
  ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"CredentialScramblerKey", u"short"));
  // The key has to be 20 characters long; "short" has 5, so the default is used.
  EXPECT_EQ(ScramblerKeySetting(), kDefaultScramblerKey);
}

}  // namespace
}  // namespace qv::transport
