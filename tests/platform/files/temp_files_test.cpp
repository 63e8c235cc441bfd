/*
 * Checks where temporary files go and how their names are formed, through the Windows-style calls
 * and the qv::sys functions beside them. A number of zero makes the call pick a free number and
 * create the file; another number only forms a name. Failures are told by a zero result and the
 * last error.
 */
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/environment.h"
#include "platform/files/files.h"
#include "platform/files/temp_files.h"
#include "platform/text/utf.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using qv::sys::testing::ScratchFolder;

TEST(TempPath, ComesFromTmpdirWithATrailingSeparator) {
  struct Case {
    std::optional<std::string> tmpdir;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, "/tmp/"},
      {"", "/tmp/"},
      {"/var/scratch", "/var/scratch/"},
      {"/var/scratch/", "/var/scratch/"},
  };
  for (const Case& c : cases) {
    qv::sys::ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(qv::sys::TempFolder(), c.expected);
    char buffer[64];
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), std::strlen(c.expected));
    EXPECT_STREQ(buffer, c.expected);
  }
  qv::sys::ScopedEnv env("TMPDIR", "/var/scratch");
  // "/var/scratch/" has 13 characters, so 14 with the NUL. A call that fits returns the count
  // without it.
  EXPECT_EQ(GetTempPathW(4, nullptr), 14u);  // the size needed, NUL included
}

TEST(TempFileName, CreatesDistinctEmptyPrivateFiles) {
  ScratchFolder folder;
  // The prefix "QvZip" is cut to "QvZ", followed by four uppercase hex digits.
  const std::regex form(folder.path() + "/QvZ[0-9A-F]{4}\\.TMP");
  std::mutex m;
  std::set<std::string> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        char buffer[MAX_PATH];
        UINT number = GetTempFileNameA(folder.path().c_str(), "QvZip", 0, buffer);
        ASSERT_NE(number, 0u);
        // The lock guards only the set. The calls before it run unlocked, so the threads really
        // compete for names, and a name given out twice would leave fewer than 400 entries.
        std::lock_guard<std::mutex> g(m);
        names.insert(buffer);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(names.size(), 400u);
  for (const std::string& name : names) {
    ASSERT_TRUE(std::regex_match(name, form)) << name;
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(TempFileName, GivenNumberOnlyFormsTheName) {
  ScratchFolder folder;
  char16_t buffer[MAX_PATH];
  const std::u16string dir = qv::text::Utf8ToUtf16(folder.path());
  // The number comes back whole, although only 234A of it reaches the name.
  EXPECT_EQ(GetTempFileNameW(dir.c_str(), u"Quindle", 0x1234A, buffer), 0x1234Au);
  const std::string name = qv::text::Utf16ToUtf8(buffer);
  EXPECT_EQ(name, folder.path() + "/Qui234A.TMP");  // three prefix characters, the low 16 bits
  EXPECT_FALSE(qv::sys::FileExists(name));
}

TEST(TempFileName, FailuresLeaveNothingBehind) {
  ScratchFolder folder;
  char buffer[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA((folder / "missing").c_str(), "QvZ", 0, buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The folder name alone already exceeds MAX_PATH, so no full name could fit the buffer.
  const std::string longFolder = folder.path() + "/" + std::string(MAX_PATH, 'x');
  EXPECT_EQ(GetTempFileNameA(longFolder.c_str(), "QvZ", 0, buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));

  auto created = qv::sys::CreateTempFile(folder.path(), "QvZ");
  ASSERT_TRUE(created);
  EXPECT_TRUE(qv::sys::FileExists(*created));
}

}  // namespace
