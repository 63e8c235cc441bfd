/*
 * Checks the conversion of path text in both directions, between backslash paths with drive
 * letters and slash paths. Each table row runs twice, as narrow text and as UTF-16, so both
 * overloads must agree.
 */
#include <gtest/gtest.h>

#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

TEST(PathConversion, ServerPathsBecomeNative) {
  struct Case {
    const char* server;
    const char* native;
  };
  // A drive goes only if a letter stands before the colon: "C:" alone becomes the root,
  // "d:relative\\x" stays relative, and "1:" is kept as part of a name.
  const Case cases[] = {
      {"", ""},
      {"file.txt", "file.txt"},
      {"Subject\\Tests\\Login", "Subject/Tests/Login"},
      {"c:\\tmp\\", "/tmp/"},
      {"C:\\Program Files\\Qv\\Orvalis-Platform-Client.ini", "/Program Files/Qv/Orvalis-Platform-Client.ini"},
      {"C:", "/"},
      {"d:relative\\x", "relative/x"},
      {"\\\\host\\share\\dir", "//host/share/dir"},
      {"\\rooted", "/rooted"},
      {"already/native", "already/native"},
      {"1:\\not a drive", "1:/not a drive"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::sys::ToNativePath(std::string_view(c.server)), c.native) << c.server;
    EXPECT_EQ(qv::sys::ToNativePath(qv::text::Utf8ToUtf16(c.server)), qv::text::Utf8ToUtf16(c.native)) << c.server;
  }
}

TEST(PathConversion, NativePathsBecomeServerPaths) {
  struct Case {
    const char* native;
    const char* server;
  };
  // The way back adds no drive, so a path that lost its letter does not regain it.
  const Case cases[] = {
      {"", ""},
      {"/tmp/qv/a.txt", "\\tmp\\qv\\a.txt"},
      {"relative/dir/", "relative\\dir\\"},
      {"mixed\\and/slashes", "mixed\\and\\slashes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::sys::ToServerPath(std::string_view(c.native)), c.server) << c.native;
    EXPECT_EQ(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(c.native)), qv::text::Utf8ToUtf16(c.server)) << c.native;
  }
}

}  // namespace
