/*
 * Tests how path texts are parsed, refused and compared, and how the current directory grows and
 * shrinks during a walk. Set splits a text into kind, server, drive and a normalised remainder,
 * and MakeRelative and CAbsoluteFilePath work on that parsed form. Refusals are checked by their
 * full message, source included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/files/current_directory.h"
#include "client/core/files/exception.h"
#include "client/core/files/file_path.h"
#include "platform/text/utf.h"
#include "tests/client/files/files_test_support.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;

TEST(FilePath, SetParsesAndNormalises) {
  struct Case {
    const char16_t* text;
    int kind;
    const char16_t* server;
    char16_t drive;
    int upLevels;
    const char16_t* stored;
    std::vector<int> suffixes;
    const char16_t* path;
  };
  // "." is dropped and ".." cancels the name before it, so "a\.\b\..\c" is stored as "a\c\". A
  // ".." with nothing left to cancel is lost below a drive root, but kept and counted in upLevels
  // in a relative path. The suffix lengths count from the end, starting at 0: for "dir\f\" they
  // are 2 for "f\" and 6 for the whole. "1:" is no drive, so it stays a plain name.
  const Case cases[] = {
      {u"C:\\a\\.\\b\\..\\c", kPathDrive | kPathRooted, u"", u'C', 0, u"a\\c\\", {0, 2, 4}, u"C:\\a\\c\\"},
      {u"..\\..\\x", kPathRelative, u"", 0, 2, u"..\\..\\x\\", {0, 2, 5, 8}, u"..\\..\\x\\"},
      {u"C:\\..\\x", kPathDrive | kPathRooted, u"", u'C', 0, u"x\\", {0, 2}, u"C:\\x\\"},
      {u"a\\..\\..\\b", kPathRelative, u"", 0, 1, u"..\\b\\", {0, 2, 5}, u"..\\b\\"},
      {u"\\\\srv\\share\\dir\\\\f", kPathServer | kPathRooted, u"srv\\share", 0, 0, u"dir\\f\\", {0, 2, 6},
       u"\\\\srv\\share\\dir\\f\\"},
      {u"\\\\srv", kPathServer | kPathRooted, u"srv", 0, 0, u"", {0}, u"\\\\srv\\"},
      {u"C:", kPathDrive | kPathRelative, u"", u'C', 0, u"", {0}, u"C:"},
      {u"\\a", kPathRooted, u"", 0, 0, u"a\\", {0, 2}, u"\\a\\"},
      {u"", kPathRelative, u"", 0, 0, u"", {0}, u""},
      {u"1:\\x", kPathRelative, u"", 0, 0, u"1:\\x\\", {0, 2, 5}, u"1:\\x\\"},
  };
  for (const Case& c : cases) {
    CFilePath path;
    path.Set(c.text);
    const std::string name = Narrow(c.text);
    EXPECT_EQ(path.kind, c.kind) << name;
    EXPECT_EQ(Narrow(path.server), Narrow(c.server)) << name;
    EXPECT_EQ(path.drive, c.drive) << name;
    EXPECT_EQ(path.upLevels, c.upLevels) << name;
    EXPECT_EQ(Narrow(path.text), Narrow(c.stored)) << name;
    EXPECT_EQ(path.suffixLengths, c.suffixes) << name;
    EXPECT_EQ(Narrow(path.GetPath()), Narrow(c.path)) << name;
  }
}

TEST(FilePath, BadServerPartsAndRelativeBasesAreRefused) {
  // A server needs a real name: an empty one, "." and ".." are refused, also in the share
  // position.
  for (const char16_t* text : {u"\\\\", u"\\\\.\\x", u"\\\\srv\\..\\x", u"\\\\..", u"\\\\srv\\.\\x"}) {
    EXPECT_EQ(ErrorOf([&] { CFilePath().Set(text); }),
              "NAuxiliary::GetPathServer:The path '" + Narrow(text) + "' is invalid")
        << Narrow(text);
  }
  // "C:" and "\a" each have only half of what is needed: a drive without a root, and a root
  // without a drive or server.
  for (const char16_t* text : {u"C:", u"\\a", u"a\\b", u""}) {
    CAbsoluteFilePath path(std::u16string_view(u"C:\\keep"));
    EXPECT_EQ(ErrorOf([&] { path.Set(text); }),
              "CAbsoluteFilePath::Set:The path '" + Narrow(text) +
                  "' must be absolute with either the server or drive specified")
        << Narrow(text);
    EXPECT_EQ(Narrow(path.GetPath()), "C:\\keep\\");  // a rejected text changes nothing
  }
  try {
    CAbsoluteFilePath(std::u16string_view(u"\\a"));
    // Reached only when the constructor accepts the text.
    ADD_FAILURE();
  } catch (CServerException& error) {
    EXPECT_EQ(error.SetErrorInfo(), static_cast<HRESULT>(0x800700A1));
  }
  EXPECT_EQ(CAbsoluteFilePath(std::u16string_view(u"C:\\")).GetRootLength(), 3);
  // "\\srv\share\" is 2 + 3 + 1 + 5 + 1 = 12: the share belongs to the root.
  EXPECT_EQ(CAbsoluteFilePath(std::u16string_view(u"\\\\srv\\share")).GetRootLength(), 12);
}

TEST(FilePath, MakeRelativeTellsWhatLiesInside) {
  struct Case {
    const char16_t* base;
    const char16_t* inner;
    bool inside;
    const char16_t* remainder;
  };
  // Names compare without regard to case. A relative inner path starts at the base, so "..\Base\x"
  // against "C:\Base" goes up one level, comes back through "Base" and leaves "x\", while
  // "..\Other\x" ends up outside. Climbing above the names the base has, as "..\..\a" does from
  // "a", counts as outside.
  const Case cases[] = {
      {u"C:\\Base", u"c:\\base\\sub\\f", true, u"sub\\f\\"},
      {u"C:\\Base", u"C:\\base", true, u""},
      {u"C:\\Base", u"C:\\other\\x", false, u""},
      {u"C:\\Base\\deep", u"C:\\Base", false, u""},
      {u"C:\\Base", u"D:\\Base\\x", false, u""},
      {u"C:\\Base", u"sub\\x", true, u"sub\\x\\"},
      {u"C:\\Base", u"..\\Base\\x", true, u"x\\"},
      {u"C:\\Base", u"..\\Other\\x", false, u""},
      {u"C:\\Base", u"..\\..\\x", false, u""},
      {u"\\\\srv", u"\\\\SRV\\share\\x", true, u"share\\x\\"},
      {u"\\\\srv\\share", u"\\\\srv\\share\\x", true, u"x\\"},
      {u"\\\\srv\\share", u"\\\\other\\share\\x", false, u""},
      {u"C:\\Base", u"\\\\srv\\share", false, u""},
      {u"a\\b", u"..\\b\\c", true, u"c\\"},
      {u"a", u"..\\..\\a", false, u""},
  };
  for (const Case& c : cases) {
    CFilePath base;
    base.Set(c.base);
    CFilePath inner;
    inner.Set(c.inner);
    std::u16string remainder;
    const std::string name = Narrow(c.base) + " / " + Narrow(c.inner);
    EXPECT_EQ(base.MakeRelative(inner, remainder), c.inside) << name;
    // The remainder is compared only for paths that lie inside; for the others just the false
    // result counts.
    if (c.inside) {
      EXPECT_EQ(Narrow(remainder), Narrow(c.remainder)) << name;
    }
  }
}

TEST(CurrentDirectory, PushAndPopFollowTheNames) {
  CCurrentDirectory directory;
  EXPECT_EQ(Narrow(directory.GetPath()), "C:\\TEMP\\");
  directory.SetPath(CAbsoluteFilePath(std::u16string_view(u"\\\\srv\\share\\base")));
  EXPECT_EQ(directory.GetRootLength(), 12);
  // Adds no text but still counts as a level. The pop of 2 below takes off "deeper" and "sub", and
  // the last pop takes off this one and leaves the path as it was. Each push therefore needs its
  // own pop, whatever the name.
  directory.Pushd(u".\\");
  directory.Pushd(u"sub");
  directory.Pushd(u"deeper\\");
  EXPECT_EQ(Narrow(directory.GetPath()), "\\\\srv\\share\\base\\sub\\deeper\\");
  directory.TrivialPopd(2);
  EXPECT_EQ(Narrow(directory.GetPath()), "\\\\srv\\share\\base\\");
  directory.TrivialPopd(1);
  EXPECT_EQ(Narrow(directory.GetPath()), "\\\\srv\\share\\base\\");

  // A base whose text does not end with a separator leaves a stack that
  // does not fit the text.
  struct Bare : IAbsoluteFilePath {
    std::u16string GetPath() const override { return u"C:"; }
    int GetRootLength() const override { return 2; }
  };
  CCurrentDirectory broken;
  broken.SetPath(Bare());
  broken.Pushd(u"a");
  // Pushing "a" onto "C:" gives "C:a\". The pop finds that its record does not fit this text and
  // throws, with the path in the message.
  EXPECT_EQ(ErrorOf([&] { broken.TrivialPopd(1); }),
            "CCurrentDirectory::TrivialPopd:The current directory 'C:a\\' is invalid (2)");
}

}  // namespace
