/*
 * Checks how the cache manager's ini section is turned into decisions: whether the manager is
 * made, whether a sweep is due and how large the cache may grow. Each table row is written to a
 * real file and read into an ini object of its own, so no row depends on another or on the
 * process's settings. The last test goes the other way and follows a stored stamp into memory,
 * into the file and back into the question whether a sweep is due.
 */
#include "client/entities/defects/cache_manager/cache_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "client/core/module/ini_file.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"

namespace {

using qv::defects::CacheLimitMegabytes;
using qv::defects::CacheManagerEnabled;
using qv::defects::SweepIsDue;

// An ini object read from a file holding the lines.
class IniFixture {
 public:
  explicit IniFixture(const std::string& lines) {
    path_ = folder_.Write("client.ini", lines).string();
    ini_.ReadIniFile(qv::text::Utf8ToUtf16(path_));
  }
  CIniFile& ini() { return ini_; }
  // Reads the file from disk instead of asking the ini object, so it shows what was really
  // written.
  std::string FileText() const {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  qv::testing::ScratchFolder folder_;
  std::string path_;
  CIniFile ini_;
};

// Enable counts as a number: an empty value and "off" leave the manager out just as 0 does, while
// 2 turns it on. The last row also shows that the case of section and key names does not matter.
TEST(CacheManagerSettings, TheSectionAndItsEnableKeyDecideWhetherTheManagerIsMade) {
  const struct {
    const char* ini;
    bool enabled;
  } cases[] = {
      {"[Other]\nEnable=1\n", false},
      {"[Qv-Cache-Manager]\nCleanupPeriod=10\n", false},
      {"[Qv-Cache-Manager]\nEnable=\n", false},
      {"[Qv-Cache-Manager]\nEnable=0\n", false},
      {"[Qv-Cache-Manager]\nEnable=off\n", false},
      {"[Qv-Cache-Manager]\nEnable=1\n", true},
      {"[qv-cache-manager]\nenable=2\n", true},
  };
  for (const auto& c : cases) {
    IniFixture fixture(c.ini);
    EXPECT_EQ(CacheManagerEnabled(fixture.ini()), c.enabled) << c.ini;
  }
}

TEST(CacheManagerSettings, ASweepIsDueOnceThePeriodHasPassedSinceTheLastOne) {
  // The stamp in the ini is hex, in either case, but the period is decimal: 3600 there means due
  // at kLast + 3600. A missing, empty or zero stamp makes the sweep due at once.
  constexpr LONGLONG kLast = 0x5f0a1b2c;
  const struct {
    const char* ini;
    LONGLONG now;
    bool due;
  } cases[] = {
      {"[Other]\n", kLast, true},
      {"[Qv-Cache-Manager]\nEnable=1\n", kLast, true},
      {"[Qv-Cache-Manager]\nLastRunTime=0\n", kLast, true},
      {"[Qv-Cache-Manager]\nLastRunTime=\n", kLast, true},
      {"[Qv-Cache-Manager]\nLastRunTime=5f0a1b2c\nCleanupPeriod=3600\n", kLast + 3599, false},
      {"[Qv-Cache-Manager]\nLastRunTime=5f0a1b2c\nCleanupPeriod=3600\n", kLast + 3600, true},
      // Without a period the default of an hour holds.
      {"[Qv-Cache-Manager]\nLastRunTime=5f0a1b2c\n", kLast + 3599, false},
      {"[Qv-Cache-Manager]\nLastRunTime=5F0A1B2C\nCleanupPeriod=\n", kLast + 3600, true},
      {"[Qv-Cache-Manager]\nLastRunTime=5f0a1b2c\nCleanupPeriod=60\n", kLast + 60, true},
  };
  for (const auto& c : cases) {
    IniFixture fixture(c.ini);
    EXPECT_EQ(SweepIsDue(fixture.ini(), c.now), c.due) << c.ini << " at +" << (c.now - kLast);
  }
}

TEST(CacheManagerSettings, TheLimitIsMaxSizeInMegaOrFivePercentOfTheVolume) {
  // 10 GiB are 10240 MiB. The volume is cut to 102 whole hundreds first and each counts for 5,
  // which gives 510, where a plain five percent would be 512.
  constexpr ULONGLONG kVolume = 10ull * 1024 * 1024 * 1024;  // 102 whole hundreds of MiB
  const struct {
    const char* ini;
    ULONGLONG megabytes;
  } cases[] = {
      {"[Other]\n", 510},
      {"[Qv-Cache-Manager]\nMaxSizeInMega=\n", 510},
      {"[Qv-Cache-Manager]\nMaxSizeInMega=100\n", 100},
      {"[Qv-Cache-Manager]\nMaxSizeInMega=49\n", 49},
      // Taken as unsigned 32-bit.
      {"[Qv-Cache-Manager]\nMaxSizeInMega=4294967297\n", 1},
  };
  for (const auto& c : cases) {
    IniFixture fixture(c.ini);
    // A configured 49 comes back unchanged, so a caller that wants a smallest limit has to apply
    // it itself.
    EXPECT_EQ(CacheLimitMegabytes(fixture.ini(), kVolume), c.megabytes) << c.ini;
  }
}

TEST(CacheManagerSettings, TheLastRunTimeIsWrittenAsEightHexDigitsIntoMemoryAndTheFile) {
  IniFixture fixture("; the client's settings\n[Qv-Cache-Manager]\nEnable=1\nLastRunTime=00000001\n[Other]\nKey=1\n");
  // The value needs 33 bits; the stamp keeps the lower 32, so the leading 1 is dropped and
  // 5f0a1b2c remains. The comment line and the other section of the file must survive the write.
  qv::defects::StoreLastRunTime(fixture.ini(), 0x15f0a1b2cLL);
  EXPECT_EQ(fixture.ini().GetValue(u"Qv-Cache-Manager", u"LastRunTime").View(), u"5f0a1b2c");
  EXPECT_EQ(fixture.FileText(),
            "; the client's settings\n[Qv-Cache-Manager]\nEnable=1\nLastRunTime=5f0a1b2c\n[Other]\nKey=1\n");
  // The section has no period, so the default hour holds and ten seconds after the stamp is too
  // early.
  EXPECT_FALSE(SweepIsDue(fixture.ini(), 0x5f0a1b2c + 10));
  // A small value is filled up with zeros to eight digits.
  qv::defects::StoreLastRunTime(fixture.ini(), 0x12);
  EXPECT_EQ(fixture.ini().GetValue(u"Qv-Cache-Manager", u"LastRunTime").View(), u"00000012");
}

}  // namespace
