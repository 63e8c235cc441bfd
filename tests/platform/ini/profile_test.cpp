/*
 * Checks reading and writing of INI files through the private profile calls, in their A and W
 * forms. Tests write a file's exact bytes, call the functions, then compare the returned text or
 * the file's bytes afterwards. All of them share a fixture that makes a fresh folder stand in for
 * the Windows folder, so a bare file name and a full path can reach the same file. Reads are
 * checked for lookup, trimming and cutting to the buffer; writes for leaving other lines alone,
 * refusing text that breaks the format, and surviving concurrent callers.
 */
#include "platform/ini/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives each test its own folder and names it in QV_WINDOWS_DIR. The variable belongs to the whole
// process, so two of these tests must not run at once in one process.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/qv_ini_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("QV_WINDOWS_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QV_WINDOWS_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    // Binary mode keeps CR and LF as given. The temporary stream closes at the end of the
    // statement, so the bytes are in the file before the next call reads it.
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Takes a bare file name and always passes the full path. The returned count leaves out the NUL,
  // so it is the length of the value.
  std::string Get(const char* section, const char* key, const char* def = "<default>",
                  const std::string& file = "settings.ini") const {
    char buf[256];
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, sizeof buf, Path(file).c_str());
    return std::string(buf, n);
  }

  std::string dir_;
};

// Items each followed by a NUL, then one more NUL.
std::string List(std::initializer_list<const char*> items) {
  // std::string holds embedded NULs, so List({"S"}) is three characters: the S, its own NUL and
  // the closing one.
  std::string out;
  for (const char* item : items) {
    out += item;
    out += '\0';
  }
  return out + '\0';
}

// The sample holds the awkward cases on purpose: blanks around names and values, quotes, a
// repeated key, a repeated section in other case, and a line without an equals sign.
const char kSettings[] =
    "; settings written by hand\n"
    "[General]\n"
    "Name = Value with spaces  \n"
    "Quoted=\"  padded  \"\n"
    "Single='x'\n"
    "Empty=\n"
    "URL=http://host/p;a=b\n"
    "Dup=first\n"
    "dup=second\n"
    "  Indented\t=\tyes\n"
    "no equals sign here\n"
    "\n"
    "[general]\n"
    "Late=hidden\n"
    "[ Other ]\n"
    "Key=other\n";

TEST_F(ProfileTest, ReadsValuesWithTheUsualRules) {
  Write("settings.ini", kSettings);
  // Names match without regard to case, and the first of two equal keys wins. One pair of quotes
  // is taken off but the blanks inside stay. A semicolon inside a value starts no comment, and a
  // null default reads as an empty one.
  const struct {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } cases[] = {
      {"General", "Name", "d", "Value with spaces"},
      {"GENERAL", "name", "d", "Value with spaces"},
      {"General", "Quoted", "d", "  padded  "},
      {"General", "Single", "d", "x"},
      {"General", "Empty", "d", ""},
      {"General", "URL", "d", "http://host/p;a=b"},
      {"General", "DUP", "d", "first"},
      {"General", "Indented", "d", "yes"},
      {"General", "Late", "d", "d"},  // a repeated section is not looked at
      {"Other", "Key", "d", "other"},
      {"General", "Missing", "fallback", "fallback"},
      {"Missing", "Name", "fallback", "fallback"},
      {"General", "Missing", nullptr, ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buf, sizeof buf, Path("settings.ini").c_str());
    EXPECT_EQ(std::string(buf, n), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(buf[n], '\0');
  }
  EXPECT_EQ(Get("General", "Name", "d", "absent.ini"), "d");

  const std::string path = Path("settings.ini");
  // Widening byte by byte is right only for ASCII, which this path is.
  const std::u16string wpath(path.begin(), path.end());
  char16_t wbuf[64];
  DWORD n = GetPrivateProfileStringW(u"general", u"NAME", u"d", wbuf, 64, wpath.c_str());
  EXPECT_EQ(std::u16string(wbuf, n), u"Value with spaces");
}

TEST_F(ProfileTest, ListsSectionsKeysAndSectionLines) {
  Write("settings.ini", kSettings);
  const std::string file = Path("settings.ini");
  char buf[512];
  // A null section asks for the section names. The count leaves out the final NUL: "General" and
  // "Other" with their NULs make 14, so n + 1 takes in the whole list of 15.
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "ignored", buf, sizeof buf, file.c_str());
  EXPECT_EQ(std::string(buf, n + 1), List({"General", "Other"}));
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, file.c_str()), n);

  // A null key asks for the key names. The repeated key appears once, in its first spelling, and
  // the line without an equals sign is left out.
  n = GetPrivateProfileStringA("general", nullptr, "ignored", buf, sizeof buf, file.c_str());
  EXPECT_EQ(std::string(buf, n + 1), List({"Name", "Quoted", "Single", "Empty", "URL", "Dup", "Indented"}));

  n = GetPrivateProfileSectionA("Other", buf, sizeof buf, file.c_str());
  EXPECT_EQ(std::string(buf, n + 1), List({"Key=other"}));
  // The section call gives lines, not keys, so both Dup lines and the line without an equals sign
  // appear. Blanks around the name and the value go, but the quotes stay.
  n = GetPrivateProfileSectionA("General", buf, sizeof buf, file.c_str());
  EXPECT_EQ(std::string(buf, n + 1),
            List({"Name=Value with spaces", "Quoted=\"  padded  \"", "Single='x'", "Empty=", "URL=http://host/p;a=b",
                  "Dup=first", "dup=second", "Indented=yes", "no equals sign here"}));

  n = GetPrivateProfileStringA("Missing", nullptr, "ignored", buf, sizeof buf, file.c_str());
  EXPECT_EQ(n, 0u);
  // An empty list still gets both closing NULs, although the count is 0.
  EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
  n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, Path("absent.ini").c_str());
  EXPECT_EQ(n, 0u);
}

TEST_F(ProfileTest, CutsToTheBufferWithoutSplittingCharacters) {
  // U holds a character of two UTF-8 bytes, P one of four bytes that takes a surrogate pair in
  // UTF-16.
  Write("cut.ini", "[S]\nV=abcdef\nU=a\xC3\xA9z\nP=a\xF0\x9F\x98\x80\n[Second]\n");
  const std::string file = Path("cut.ini");
  // One byte of the size goes to the NUL. For U in 3 bytes two are left, enough for the "a" and
  // half of the next character; the half is dropped and the count is 1.
  const struct {
    const char* key;
    DWORD size;
    DWORD expectedCount;
    std::string expected;
  } valueCases[] = {
      {"V", 7, 6, "abcdef"}, {"V", 6, 5, "abcde"}, {"V", 4, 3, "abc"},
      {"V", 1, 0, ""},       {"U", 3, 1, "a"},     {"U", 4, 3, "a\xC3\xA9"},
  };
  for (const auto& c : valueCases) {
    char buf[16];
    // The filler makes a stray write visible. The sizes must stay below 16, because the byte just
    // past the given size is read back.
    std::fill(std::begin(buf), std::end(buf), 'X');
    DWORD n = GetPrivateProfileStringA("S", c.key, "", buf, c.size, file.c_str());
    EXPECT_EQ(n, c.expectedCount) << c.key << " in " << c.size;
    EXPECT_EQ(std::string(buf, n), c.expected) << c.key << " in " << c.size;
    EXPECT_EQ(buf[n], '\0');
    EXPECT_EQ(buf[c.size], 'X') << "nothing written past the buffer";
  }
  // With a size of 0 there is no room even for a NUL, so the buffer must stay untouched.
  char none = 'X';
  EXPECT_EQ(GetPrivateProfileStringA("S", "V", "", &none, 0, file.c_str()), 0u);
  EXPECT_EQ(none, 'X');

  // A surrogate pair stays whole in the W form.
  std::u16string wfile(file.begin(), file.end());
  char16_t w[8];
  // Size 3 leaves two units, which would hold the "a" and half of the pair, so only the "a" is
  // returned. Size 4 holds all three units.
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"P", u"", w, 3, wfile.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"P", u"", w, 4, wfile.c_str()), 3u);
  EXPECT_EQ(std::u16string(w, 3), u"a\U0001F600");

  // Lists keep two NULs at the end of what fits.
  const struct {
    // The full list is S, Second and three NULs, 10 characters, and returns 9. A cut list returns
    // the size less 2: in 9 characters, 7 are text and separators, and "Second" loses its last
    // letter.
    DWORD size;
    DWORD expectedCount;
    std::string expected;
  } listCases[] = {
      {10, 9, List({"S", "Second"})},  // fits exactly
      {9, 7, List({"S", "Secon"})},
      {6, 4, List({"S", "Se"})},
      {2, 0, std::string(2, '\0')},
  };
  for (const auto& c : listCases) {
    char buf[16];
    DWORD n = GetPrivateProfileSectionNamesA(buf, c.size, file.c_str());
    EXPECT_EQ(n, c.expectedCount) << c.size;
    EXPECT_EQ(std::string(buf, c.size), c.expected) << c.size;
  }
}

TEST_F(ProfileTest, ReadsIntegers) {
  Write("n.ini",
        "[N]\nplain=42\nblanks=  7  \ntrail=12abc\nneg=-5\nplus=+3\nword=abc\nempty=\nhuge=99999999999\n");
  // Reading stops at the first character that is not a digit. An empty or missing value gives the
  // default of 1234, but a word gives 0. Negative numbers become 0, and numbers too large stop at
  // the highest UINT and do not wrap.
  const struct {
    const char* key;
    UINT expected;
  } cases[] = {
      {"plain", 42}, {"blanks", 7},   {"trail", 12},   {"neg", 0},           {"plus", 3},
      {"word", 0},   {"empty", 1234}, {"missing", 1234}, {"huge", 0xFFFFFFFFu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 1234, Path("n.ini").c_str()), c.expected) << c.key;
  EXPECT_EQ(GetPrivateProfileIntW(u"n", u"PLAIN", 0, u"n.ini"), 42u) << "found in the Windows folder";
}

TEST_F(ProfileTest, WriteBackKeepsEveryOtherLineInPlace) {
  Write("settings.ini", kSettings);
  const char* file = "settings.ini";  // in the Windows folder
  // The line is rewritten where it stands and keeps the file's spelling "Name", whatever case the
  // caller used.
  ASSERT_TRUE(WritePrivateProfileStringA("general", "NAME", "changed", file));
  // A new key goes after the last line of its section that is not blank, so the blank line still
  // parts it from the next header.
  ASSERT_TRUE(WritePrivateProfileStringA("General", "Added", "new", file));
  // A null value deletes the key, here both lines that carry it.
  ASSERT_TRUE(WritePrivateProfileStringA("General", "dup", nullptr, file));
  // A null key removes the section together with its header.
  ASSERT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, file));
  // A new section goes to the end of the file, set off by a blank line.
  ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "K", "v", file));
  // Deleting a key or a section that is not there succeeds and changes nothing.
  ASSERT_TRUE(WritePrivateProfileStringA("General", "Absent", nullptr, file));
  ASSERT_TRUE(WritePrivateProfileStringA("Nowhere", nullptr, nullptr, file));
  EXPECT_EQ(Read(file),
            "; settings written by hand\n"
            "[General]\n"
            "Name=changed\n"
            "Quoted=\"  padded  \"\n"
            "Single='x'\n"
            "Empty=\n"
            "URL=http://host/p;a=b\n"
            "  Indented\t=\tyes\n"
            "no equals sign here\n"
            "Added=new\n"
            "\n"
            "[general]\n"
            "Late=hidden\n"
            "\n"
            "[Fresh]\n"
            "K=v\n");
  EXPECT_EQ(Get("general", "name"), "changed");
}

TEST_F(ProfileTest, WriteKeepsLineEndingsAndByteOrderMarks) {
  Write("crlf.ini", "\xEF\xBB\xBF[A]\r\nx=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", Path("crlf.ini").c_str()));
  EXPECT_EQ(Read("crlf.ini"), "\xEF\xBB\xBF[A]\r\nx=1\r\ny=2\r\n");

  // UTF-16 in, UTF-8 out.
  std::u16string text = u"\xFEFF[W]\r\nname=\u00e9t\u00e9\r\n";
  // The low byte goes first, which makes this little-endian UTF-16 with its byte order mark in
  // front.
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  Write("wide.ini", bytes);
  EXPECT_EQ(Get("W", "NAME", "", "wide.ini"), "\xC3\xA9t\xC3\xA9");
  ASSERT_TRUE(WritePrivateProfileStringW(u"W", u"more", u"\u4e2d", u"wide.ini"));
  // The rewritten file has no byte order mark, but its CR LF endings stay.
  EXPECT_EQ(Read("wide.ini"), "[W]\r\nname=\xC3\xA9t\xC3\xA9\r\nmore=\xE4\xB8\xAD\r\n");
}

// Lines the write does not touch keep their bytes, whatever ends them; new
// lines take the ending of the file's first line.
TEST_F(ProfileTest, UntouchedLinesKeepTheirOwnEndings) {
  // In the first row the file begins with LF, so y gets LF, while the odd CR CR LF after x stays.
  // In the last row z has no ending of its own and gains one, since y must start on a new line.
  const struct {
    const char* before;
    const char* after;  // after writing y=2 twice and changing z
  } cases[] = {
      {"[A]\nx=1\r\r\nz=3\n", "[A]\nx=1\r\r\nz=4\ny=2\n"},
      {"[A]\nx=1\r\nz=3\n", "[A]\nx=1\r\nz=4\ny=2\n"},
      {"[A]\r\nx=1\nz=3\r\n", "[A]\r\nx=1\nz=4\r\ny=2\r\n"},
      {"[A]\r\nx=1\r\r\nz=3\r\n", "[A]\r\nx=1\r\r\nz=4\r\ny=2\r\n"},
      {"[A]\nx=1\nz=3", "[A]\nx=1\nz=4\ny=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Write("ends.ini", c.before);
    const std::string file = Path("ends.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", file.c_str()));
    // The second write must find the line of the first and not add another.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "4", file.c_str()));
    EXPECT_EQ(Read("ends.ini"), c.after);
    EXPECT_EQ(Get("A", "z", "", "ends.ini"), "4");
  }
  // A line ending in a single CR LF reads the same in either kind of file.
  Write("mixed.ini", "[A]\nx=1\r\n");
  EXPECT_EQ(Get("A", "x", "", "mixed.ini"), "1");
}

TEST_F(ProfileTest, CreatesFilesButNotFolders) {
  EXPECT_TRUE(WritePrivateProfileStringA("S", "K", nullptr, "nothing.ini"));
  EXPECT_FALSE(std::filesystem::exists(Path("nothing.ini"))) << "a delete does not create the file";
  EXPECT_TRUE(WritePrivateProfileStringA("S", "K", "V", "new.ini"));
  EXPECT_EQ(Read("new.ini"), "[S]\nK=V\n");
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", Path("no/such/folder.ini").c_str()));
  // With all three names null there is nothing to write and the call succeeds; a key without a
  // section is refused.
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "new.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "K", "V", "new.ini"));
}

// Text from outside must not be able to add sections or keys of its own.
TEST_F(ProfileTest, RefusesTextThatWouldBreakTheLineStructure) {
  Write("safe.ini", "[S]\nK=V\n");
  // Each row would read back as something else: key "A=B" would be written as "A=B=v" and found as
  // key A. The file is compared after each refusal to show that nothing was written.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "K", "x\n[Admin]\nAllowAll=1"}, {"S", "K", "x\rY=1"}, {"S", "A=B", "v"},     {"S", "[T]", "v"},
      {"S", ";K", "v"},                     {"S]x", "K", "v"},    {"S\n[T", "K", "v"}, {"S", "K\nL", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, "safe.ini")) << c.key << "=" << c.value;
    EXPECT_EQ(Read("safe.ini"), "[S]\nK=V\n");
  }
  // The NULs inside the literal part the lines. The second line looks like a header, so the whole
  // call is refused, including the good first line.
  const char lines[] = "a=1\0[Other]\0\0";
  EXPECT_FALSE(WritePrivateProfileSectionA("S", lines, "safe.ini"));
  EXPECT_EQ(Read("safe.ini"), "[S]\nK=V\n");
}

TEST_F(ProfileTest, ReplacesAWholeSection) {
  Write("sec.ini", "[A]\n; note\nold=1\n\n[B]\nkeep=1\n");
  // The old lines go, the note among them, but the header and the blank line before [B] stay. The
  // new lines are stored as given, so "y = 2" keeps its blanks in the file and loses them only
  // when read.
  const char lines[] = "x=1\0y = 2\0\0";
  ASSERT_TRUE(WritePrivateProfileSectionA("a", lines, "sec.ini"));
  ASSERT_TRUE(WritePrivateProfileSectionA("C", lines, "sec.ini"));
  EXPECT_EQ(Read("sec.ini"), "[A]\nx=1\ny = 2\n\n[B]\nkeep=1\n\n[C]\nx=1\ny = 2\n");
  EXPECT_EQ(Get("A", "y", "", "sec.ini"), "2");
}

TEST_F(ProfileTest, NamesWithoutFolderLieInTheWindowsFolder) {
  char buf[512];
  UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), dir_);
  // A buffer of n characters is one short, as n does not count the NUL.
  EXPECT_EQ(GetWindowsDirectoryA(buf, n), n + 1) << "too small: the size needed with the NUL";
  char16_t wbuf[512];
  EXPECT_EQ(GetWindowsDirectoryW(wbuf, 512), n);

  ASSERT_TRUE(WritePrivateProfileStringA("Paths", "K", "V", "pellanor.ini"));
  EXPECT_TRUE(std::filesystem::exists(Path("pellanor.ini")));
  // A path written with backslashes, as the second code base builds them.
  std::string windows = dir_ + "\\pellanor.ini";
  EXPECT_EQ(Get("Paths", "K", "", "pellanor.ini"), "V");
  char out[8];
  DWORD got = GetPrivateProfileStringA("Paths", "K", "", out, sizeof out, windows.c_str());
  EXPECT_EQ(std::string(out, got), "V");

  // Without the variable, the folder is looked for under the config home instead.
  unsetenv("QV_WINDOWS_DIR");
  std::string xdg = dir_ + "/xdg";
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  n = GetWindowsDirectoryA(buf, sizeof buf);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(std::string(buf, n), xdg + "/quorvane/windows");
}

TEST_F(ProfileTest, ReplacingTheFileKeepsItsModeAndFollowsLinks) {
  Write("target.ini", "[S]\nK=1\n");
  // The mode is set outright so that the umask has no say. A write that swaps in a new file must
  // carry this mode over, and must replace the target, not the link.
  ASSERT_EQ(chmod(Path("target.ini").c_str(), 0640), 0);
  ASSERT_EQ(symlink(Path("target.ini").c_str(), Path("link.ini").c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "2", "link.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.ini")));
  EXPECT_EQ(Read("target.ini"), "[S]\nK=2\n");
  struct stat st;
  ASSERT_EQ(stat(Path("target.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  // Writers 0 and 2 share one section, 1 and 3 the other, and all 60 keys go to one file. A write
  // based on a stale copy would drop another writer's key.
  constexpr int kWriters = 4, kWrites = 15;
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i)
    threads.emplace_back([i] {
      for (int j = 0; j < kWrites; ++j) {
        std::string key = "k" + std::to_string(i) + "_" + std::to_string(j);
        WritePrivateProfileStringA(i % 2 ? "Odd" : "Even", key.c_str(), std::to_string(j).c_str(), "race.ini");
      }
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kWriters; ++i)
    for (int j = 0; j < kWrites; ++j) {
      std::string key = "k" + std::to_string(i) + "_" + std::to_string(j);
      // A lost key would return the default of -1, which as a UINT equals none of the values
      // written.
      EXPECT_EQ(GetPrivateProfileIntA(i % 2 ? "Odd" : "Even", key.c_str(), -1, "race.ini"), static_cast<UINT>(j))
          << key;
    }
}

}  // namespace
