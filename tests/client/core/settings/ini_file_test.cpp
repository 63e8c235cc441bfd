/*
 * Runs CIniFile against real files in scratch folders and against values set in code. Lookups in
 * file content go through ReadAndCheck, which writes a file, reads it into a new object and
 * compares each value. The later tests separate SetValue, which changes memory only, from
 * WriteValue, which also updates the file that was read. The last two cover the current section
 * and use from several threads at once.
 */
#include "client/core/module/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"

namespace {

using qv::testing::ScratchFolder;

struct Lookup {
  const char16_t* section;
  const char16_t* key;
  std::u16string value;
};

// Each call has its own folder and CIniFile, so no value can carry over from one content to the
// next. When the read fails, ASSERT_TRUE leaves only this helper, and the calling test goes on
// with its next content.
void ReadAndCheck(const std::string& content, std::initializer_list<Lookup> lookups) {
  ScratchFolder scratch;
  const auto file = scratch.Write("client.ini", content);
  CIniFile ini;
  ASSERT_TRUE(ini.ReadIniFile(qv::text::Utf8ToUtf16(file.string())));
  for (const Lookup& l : lookups) {
    EXPECT_EQ(ini.GetValue(l.section, l.key).Str(), l.value)
        << "[" << qv::text::Utf16ToUtf8(l.section) << "] " << qv::text::Utf16ToUtf8(l.key) << " in:\n"
        << content;
  }
}

TEST(CIniFile, ReadsSectionsKeysAndComments) {
  // The value 50 loses its comment and the blank before it; name loses its outer blanks but keeps
  // the inner one. An empty value, a missing key and a missing section all read as empty text, so
  // GetValue alone cannot tell them apart.
  ReadAndCheck("[Main]\r\nFetchRange = 50 ; c\r\nname=  two words  \r\nempty=\r\n",
               {{u"Main", u"FetchRange", u"50"},
                {u"main", u"fetchrange", u"50"},  // names in any case
                {u"MAIN", u"NAME", u"two words"},
                {u"Main", u"empty", u""},
                {u"Main", u"missing", u""},
                {u"Other", u"FetchRange", u""}});
  ReadAndCheck("[Sec] ; a comment\nk=v\n", {{u"Sec", u"k", u"v"}});
  // Keys ahead of the first header belong to the first section: a is found in First and not in
  // Second.
  ReadAndCheck("a=1\nb=2\n[First]\nc=3\n[Second]\nd=4\n",
               {{u"First", u"a", u"1"}, {u"First", u"c", u"3"}, {u"Second", u"a", u""}, {u"Second", u"d", u"4"}});
  ReadAndCheck("[S]\nk=1\nK=2\n", {{u"S", u"k", u"2"}});  // a repeated key keeps its last value
  ReadAndCheck("[S]\nold=1\n[T]\nt=1\n[s]\nnew=2\n",  // a repeated section keeps its last keys
               {{u"S", u"old", u""}, {u"S", u"new", u"2"}, {u"T", u"t", u"1"}});
  // A semicolon starts a comment even with no blank before it, so ;y is cut off.
  ReadAndCheck("[S]\nurl=http://x;y\n", {{u"S", u"url", u"http://x"}});
  // Only the first equals sign divides the key from the value.
  ReadAndCheck("[S]\nk=a=b\n", {{u"S", u"k", u"a=b"}});
  // Blanks inside the brackets are part of the section name.
  ReadAndCheck("[ spaced ]\nk=v\n", {{u" spaced ", u"k", u"v"}, {u"spaced", u"k", u""}});
  ReadAndCheck("[S]\nlast=no newline", {{u"S", u"last", u"no newline"}});
  // A reader with a small fixed line buffer would fail here.
  ReadAndCheck("[S]\n" + std::string("long=") + std::string(5000, 'x') + "\n", {{u"S", u"long", std::u16string(5000, u'x')}});
  // The two UTF-8 bytes C3 A9 become the single UTF-16 unit 00E9.
  ReadAndCheck("[S]\nname=caf\xC3\xA9\n", {{u"S", u"name", u"caf\u00e9"}});
}

TEST(CIniFile, MissingFileIsNotRead) {
  ScratchFolder scratch;
  CIniFile ini;
  // Set before the read, to show that a failed read does not clear the object.
  ini.SetValue(u"S", u"k", u"kept");
  EXPECT_FALSE(ini.ReadIniFile(qv::text::Utf8ToUtf16((scratch / "none.ini").string())));
  EXPECT_EQ(ini.GetValue(u"S", u"k").Str(), u"kept");
  EXPECT_FALSE(std::filesystem::exists(scratch / "none.ini"));
}

TEST(CIniFile, ValuesSetStayInMemory) {
  ScratchFolder scratch;
  const std::string content = "[S]\nk=v\n";
  const auto file = scratch.Write("c.ini", content);
  CIniFile ini;
  ASSERT_TRUE(ini.ReadIniFile(qv::text::Utf8ToUtf16(file.string())));
  EXPECT_FALSE(ini.IniSectionExists(u"New"));
  ini.SetValue(u"new", u"Key", u"1");
  ini.SetValue(u"S", u"K", u"changed");
  EXPECT_TRUE(ini.IniSectionExists(u"NEW"));
  EXPECT_EQ(ini.GetValue(u"New", u"key").Str(), u"1");
  EXPECT_EQ(ini.GetValue(u"s", u"k").Str(), u"changed");
  std::ifstream in(file);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), content);
}

TEST(CIniFile, WrittenValuesAlsoReachTheFileRead) {
  ScratchFolder scratch;
  const auto file = scratch.Write("c.ini", "; settings\n[S]\nk=v\n[T]\nx=1\n");
  CIniFile ini;
  ASSERT_TRUE(ini.ReadIniFile(qv::text::Utf8ToUtf16(file.string())));
  // The names differ in case from those in the file, so the existing line has to be changed in
  // place; [S], k and the comment above keep their spelling.
  EXPECT_TRUE(ini.WriteValue(u"s", u"K", u"w"));
  EXPECT_TRUE(ini.WriteValue(u"New", u"a", u"b"));
  EXPECT_EQ(ini.GetValue(u"S", u"k").Str(), u"w");
  EXPECT_EQ(ini.GetValue(u"New", u"a").Str(), u"b");
  std::ifstream in(file);
  // The new section goes to the end, after a blank line.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "; settings\n[S]\nk=w\n[T]\nx=1\n\n[New]\na=b\n");

  // Without a file read, the value stays in memory only.
  CIniFile unread;
  // The result tells about the file, not the memory: it is false although the value is stored.
  EXPECT_FALSE(unread.WriteValue(u"S", u"k", u"v"));
  EXPECT_EQ(unread.GetValue(u"S", u"k").Str(), u"v");
}

TEST(CIniFile, CurrentSection) {
  CIniFile ini;
  ini.SetValue(u"Qv-Cache-Manager", u"Enable", u"1");
  ini.SetValue(u"Other", u"Enable", u"0");
  ini.SetCurrentSection(u"qv-cache-manager");
  // GetClientIniValue looks in the current section, so the same key gives 1 here and 0 after the
  // switch to Other.
  EXPECT_EQ(ini.GetClientIniValue(u"enable").Str(), u"1");
  ini.SetCurrentSection(u"Other");
  EXPECT_EQ(ini.GetClientIniValue(u"Enable").Str(), u"0");
  EXPECT_EQ(ini.GetCurrentSection().Str(), u"Other");
}

TEST(CIniFile, ReadersAndWritersOnManyThreads) {
  CIniFile ini;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&ini, t] {
      // Each thread has its own section, S0 to S3, and must read back exactly what it wrote. The
      // threads share the object but no value.
      const std::u16string section = u"S" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      for (int i = 0; i < 500; ++i) {
        ini.SetValue(section, u"k", CBstr(static_cast<LONG>(i)));
        EXPECT_EQ(ini.GetValue(section, u"k").Str(), CBstr(static_cast<LONG>(i)).Str());
      }
    });
  }
  // The lambdas refer to ini, so the threads must end before it goes out of scope.
  for (auto& t : threads) t.join();
}

}  // namespace
