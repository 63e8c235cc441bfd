/*
 * Turns texts into their marked hex form and back, and checks that a failure in either direction
 * leaves the text as it was. EncryptToMarkedHex and DecryptIfEncrypted both change one CBstr in
 * place, so the tests look at the same object before and after a call. The result code tells the
 * outcomes apart: S_OK when the work is done or there is nothing to undo, S_FALSE when it failed.
 */
#include "client/core/module/protected_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system/environment.h"
#include "tests/client/support/scratch_folder.h"

namespace {

using qv::sys::ScopedEnv;
using qv::testing::ScratchFolder;

class ProtectedText : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so the folder must come before keys_, whose
  // value is a path inside it.
  ScratchFolder scratch_;
  ScopedEnv keys_{"QV_PROTECT_KEY_DIR", (scratch_ / "keys").string()};
};

TEST_F(ProtectedText, RoundTripsThroughTheMarkedForm) {
  const std::u16string texts[] = {u"secret", u"", u"p\u00e4ss w\u00f6rd", u"\U0001F511key", std::u16string(300, u'x')};
  for (const std::u16string& clear : texts) {
    CBstr text(clear);
    ASSERT_EQ(EncryptToMarkedHex(text), S_OK);
    const std::u16string marked(text.View());
    ASSERT_TRUE(marked.ends_with(kProtectedMarker));
    // The marker is a suffix, so the digits are what is left after cutting its length off the end.
    const std::u16string digits = marked.substr(0, marked.size() - kProtectedMarker.size());
    EXPECT_EQ(digits.size() % 2, 0u);
    EXPECT_EQ(digits.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos) << "upper-case digits only";
    // An empty text is found at position 0 of any string, so a character that cannot be in the
    // digits takes its place for that row.
    EXPECT_EQ(marked.find(clear.empty() ? u"\x01" : clear), std::u16string::npos) << "the clear text is gone";

    EXPECT_EQ(DecryptIfEncrypted(text), S_OK);
    EXPECT_EQ(text.Str(), clear);
  }
}

TEST_F(ProtectedText, TextsThatAreNotProtectedStayAsTheyAre) {
  // The marker counts only at the end and with something before it: alone, or followed by more
  // text, it is part of a plain text.
  const std::u16string texts[] = {u"plain password", u"", std::u16string(kProtectedMarker),
                                  std::u16string(kProtectedMarker) + u"tail"};
  for (const std::u16string& original : texts) {
    CBstr text(original);
    EXPECT_EQ(DecryptIfEncrypted(text), S_OK);
    EXPECT_EQ(text.Str(), original);
  }
}

TEST_F(ProtectedText, FailedUnprotectionKeepsTheTextAndAnswersSFalse) {
  CBstr protectedText(u"secret");
  ASSERT_EQ(EncryptToMarkedHex(protectedText), S_OK);
  std::u16string damaged(protectedText.View());
  // One digit is swapped for another valid one, so the text still reads as hex and the failure has
  // to come from undoing the protection.
  damaged[4] = damaged[4] == u'0' ? u'1' : u'0';
  // ZZ takes the place of two digits, so the length stays even and only the characters are wrong.
  // The third text below has an odd number of digits, ABC.
  std::u16string notHex = u"ZZ" + std::u16string(protectedText.View()).substr(2);

  for (const std::u16string& original : {damaged, notHex, std::u16string(u"ABC") + std::u16string(kProtectedMarker)}) {
    CBstr text(original);
    EXPECT_EQ(DecryptIfEncrypted(text), S_FALSE);
    EXPECT_EQ(text.Str(), original);
  }
}

TEST_F(ProtectedText, AnotherUsersTextCannotBeUndone) {
  CBstr text(u"secret");
  ASSERT_EQ(EncryptToMarkedHex(text), S_OK);
  const std::u16string marked(text.View());
  // From here on the key folder is another one, while text was protected with the key of the
  // fixture's folder.
  ScopedEnv otherUser("QV_PROTECT_KEY_DIR", (scratch_ / "other").string());
  CBstr other(u"x");
  ASSERT_EQ(EncryptToMarkedHex(other), S_OK);  // the other user has a key of its own
  EXPECT_EQ(DecryptIfEncrypted(text), S_FALSE);
  EXPECT_EQ(text.Str(), marked);
}

TEST_F(ProtectedText, ProtectionFailureLeavesTheText) {
  // A key folder that cannot be created: its parent is a file.
  const auto file = scratch_.Write("not-a-folder", "x");
  ScopedEnv broken("QV_PROTECT_KEY_DIR", (file / "keys").string());
  CBstr text(u"secret");
  // S_FALSE passes the SUCCEEDED test, so a caller must compare with S_OK to learn that the text
  // is still in clear.
  EXPECT_EQ(EncryptToMarkedHex(text), S_FALSE);
  EXPECT_EQ(text.Str(), u"secret");
}

}  // namespace
