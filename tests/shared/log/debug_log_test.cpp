#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/system/environment.h"
#include "shared/log/debug_log.h"
#include "shared/settings/product_settings.h"
#include "tests/shared/log/log_files.h"
#include "tests/shared/settings/registry_fixture.h"

namespace qv::shared {
namespace {

const std::string kLogKey = std::string(kProductRegistryRoot) + "WIRE_SPN_DEBUG";

class DebugLogSettings : public SettingsTest {
 protected:
  DebugLogSettings() : no_env_mask_("VUVAZAD_LOG_MASK", std::nullopt), no_env_path_("VUVAZAD_LOG_PATH", std::nullopt) {}
  qv::sys::ScopedEnv no_env_mask_;
  qv::sys::ScopedEnv no_env_path_;
  TempFolder logs_;
};

TEST(ParseMaxLines, NumbersBelowAHundredAndNonNumbers) {
  struct Case {
    const char* text;
    int lines;
  };
  const Case cases[] = {{"10000", 10000}, {"50", 100}, {"100", 100}, {"250", 250}, {"-5", 100},
                        {"abc", 10000},   {"", 10000}, {"12x", 10000}, {" 300", 300}};
  for (const Case& c : cases) EXPECT_EQ(ParseMaxLines(c.text), c.lines) << c.text;
}

TEST_F(DebugLogSettings, OffWithoutMaskAndNoFileEver) {
  SetString(HKEY_CURRENT_USER, kLogKey, "PATH", logs_.path());
  {
    auto log = CreateDebugLog();
    EXPECT_FALSE(log->Enabled());
    log->Log("nothing");
  }
  SetString(HKEY_CURRENT_USER, kLogKey, "MASK", "None");
  {
    auto log = CreateDebugLog();
    EXPECT_FALSE(log->Enabled());
    log->Log("nothing");
  }
  EXPECT_TRUE(LogFiles(logs_.path()).empty());
}

TEST_F(DebugLogSettings, OnWithAllInAnyCase) {
  SetString(HKEY_LOCAL_MACHINE, kLogKey, "MASK", "all");
  SetString(HKEY_CURRENT_USER, kLogKey, "PATH", logs_.path());
  SetString(HKEY_CURRENT_USER, kLogKey, "MAX LINES", "50");
  {
    auto log = CreateDebugLog();
    EXPECT_TRUE(log->Enabled());
    EXPECT_TRUE(log->HtmlMode());
    EXPECT_EQ(log->MaxLines(), 100);
    log->Log("something");
  }
  EXPECT_EQ(LogFiles(logs_.path()).size(), 1u);
}

TEST_F(DebugLogSettings, MissingFolderTurnsTheLogOffAndIsNotCreated) {
  SetString(HKEY_CURRENT_USER, kLogKey, "MASK", "ALL");
  SetString(HKEY_CURRENT_USER, kLogKey, "PATH", logs_ / "missing");
  SetString(HKEY_CURRENT_USER, kLogKey, "MAX LINES", "abc");
  auto log = CreateDebugLog();
  EXPECT_FALSE(log->Enabled());
  EXPECT_EQ(log->MaxLines(), 10000);
  EXPECT_FALSE(std::filesystem::exists(logs_ / "missing"));
}

TEST_F(DebugLogSettings, TransportTakesTheEnvironmentFirst) {
  TempFolder env_logs;
  SetString(HKEY_CURRENT_USER, kLogKey, "MASK", "NONE");
  SetString(HKEY_CURRENT_USER, kLogKey, "PATH", logs_.path());
  EXPECT_FALSE(CreateTransportLog()->Enabled());
  {
    qv::sys::ScopedEnv mask("VUVAZAD_LOG_MASK", "All");
    qv::sys::ScopedEnv path("VUVAZAD_LOG_PATH", env_logs.path());
    auto log = CreateTransportLog();
    EXPECT_TRUE(log->Enabled());
    log->Log(u"via environment");
  }
  EXPECT_EQ(LogFiles(env_logs.path()).size(), 1u);
  EXPECT_TRUE(LogFiles(logs_.path()).empty());
  {
    qv::sys::ScopedEnv mask("VUVAZAD_LOG_MASK", "ALL");
    auto log = CreateTransportLog();
    log->Log(u"via registry path");
  }
  EXPECT_EQ(LogFiles(logs_.path()).size(), 1u);
}

// Without a folder in the settings the logs go to this user's state
// folder, made private; a default folder that others may write to turns
// the log off.
TEST_F(DebugLogSettings, TheDefaultFolderIsPrivateToTheUser) {
  TempFolder state;
  qv::sys::ScopedEnv xdg("XDG_STATE_HOME", state.path());
  SetString(HKEY_CURRENT_USER, kLogKey, "MASK", "ALL");
  const std::string folder = state.path() + "/quorvane/log";
  {
    auto log = CreateTransportLog();
    EXPECT_TRUE(log->Enabled());
    log->Log(u"to the default folder");
  }
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(LogFiles(folder).size(), 1u);
  ASSERT_EQ(::stat(LogFiles(folder)[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(CreateDebugLog()->Enabled());
  EXPECT_FALSE(CreateTransportLog()->Enabled());
}

}  // namespace
}  // namespace qv::shared
