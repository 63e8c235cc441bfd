/*
 * Runs the module's start-up on a scratch folder that stands in for the installed one.
 * LoadModuleSettings takes the module's path, reads the ini file beside it and leaves its results
 * in the CIniFile, the ModuleSettings and the configured cache folder. StartModule and StopModule
 * are then checked for creating and removing the global log queue and the current log writer.
 */
#include "client/core/module/module_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/core/module/cache_folder.h"
#include "client/core/module/ini_file.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_writer.h"
#include "client/core/module/module_settings.h"
#include "platform/system/environment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/support/registry_sandbox.h"

namespace {

using qv::core::kConfigurationSection;
using qv::core::ModuleSettings;
using qv::testing::RegistrySandbox;
using qv::testing::ScratchFolder;

// Members are built in the order they are declared and destroyed in reverse. temp_ must stay ahead
// of the three environment overrides, because they take its path when they are built.
class ModuleStartup : public ::testing::Test {
 protected:
  // No file of this name is created; the code under test needs only the path.
  std::u16string ModulePath() const { return qv::text::Utf8ToUtf16((module_ / "libZephClient.so").string()); }
  void WriteIni(const std::string& content) const {
    module_.Write("Orvalis-Platform-Client.ini", content);
  }

  RegistrySandbox registry_;
  ScratchFolder module_;
  ScratchFolder temp_;
  // Temporary, cache and state files all go to one scratch folder instead of the user's own
  // folders.
  qv::sys::ScopedEnv tmp_{"TMPDIR", temp_.path().string()};
  qv::sys::ScopedEnv cache_{"XDG_CACHE_HOME", temp_.path().string()};
  qv::sys::ScopedEnv state_{"XDG_STATE_HOME", temp_.path().string()};
  CIniFile ini_;
  ModuleSettings settings_;
};

TEST_F(ModuleStartup, ReadsTheIniBesideTheModule) {
  WriteIni("[Orvalis-Platform-Configuration]\r\nfetchrange = 50 ; fifty\r\nRefreshRate=abc\r\n"
           "CacheFolder=D:\\cache\r\nQvServerURL=https://qv.example\r\n");
  qv::core::LoadModuleSettings(ModulePath(), ini_, settings_);
  EXPECT_EQ(settings_.moduleFolder, qv::text::Utf8ToUtf16(module_.path().string()));
  // The file spells the key fetchrange and adds a comment, and still gives 50. ListCacheRate is
  // not in the file, so it gets its default of 10 below.
  EXPECT_EQ(settings_.fetchRange, 50);
  EXPECT_EQ(settings_.refreshRate, 0);
  EXPECT_EQ(settings_.listCacheRate, 10);
  EXPECT_EQ(settings_.serverUrl, u"https://qv.example");
  EXPECT_EQ(qv::core::ConfiguredCacheFolder().Str(), u"D:\\cache");
  // The configuration section stays current after loading, so GetClientIniValue then looks there.
  EXPECT_EQ(ini_.GetCurrentSection().Str(), kConfigurationSection);
}

TEST_F(ModuleStartup, WithoutAnIniEverySettingTakesItsDefaultAndNoFileIsMade) {
  qv::core::LoadModuleSettings(ModulePath(), ini_, settings_);
  EXPECT_EQ(settings_.refreshRate, 3);
  EXPECT_EQ(settings_.fetchRange, 30);
  EXPECT_EQ(settings_.objectCacheRate, 1200);
  EXPECT_EQ(settings_.enableObjectCache, 1);
  // LoadModuleSettings reads the trace switches as well. The test sets no key in the registry, so
  // they take their defaults 0 and 1.
  EXPECT_EQ(settings_.traceLog, 0u);
  EXPECT_EQ(settings_.logOutput, 1u);
  EXPECT_EQ(ini_.GetValue(kConfigurationSection, u"RefreshRate").Str(), u"3");
  EXPECT_TRUE(std::filesystem::is_empty(module_.path())) << "the ini file is never written";
  // The default cache folder: the user's private cache folder, Qv_80 and
  // the module folder's last component, in the stored form.
  const std::string expected = qv::sys::ToServerPath(temp_.path().string()) + "\\quorvane\\Qv_80\\" +
                               module_.path().filename().string();
  // The chosen folder is both put into use and filled into the ini object, so the two must agree.
  EXPECT_EQ(qv::text::Utf16ToUtf8(qv::core::ConfiguredCacheFolder().View()), expected);
  EXPECT_EQ(qv::text::Utf16ToUtf8(ini_.GetValue(kConfigurationSection, u"CacheFolder").View()), expected);
}

TEST_F(ModuleStartup, TraceSwitchesStartAndStopTheTraceLog) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellanor Interactive\\Zeph", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A TraceLog of 2 becomes the queue level kEverything.
  const DWORD everything = 2;
  RegSetValueExW(key, u"TraceLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&everything), sizeof everything);
  RegCloseKey(key);

  // The queue is global, so one left over from another test would make the checks after
  // StartModule prove nothing.
  ASSERT_EQ(g_pLogMQ.load(), nullptr);
  qv::core::StartModule(ModulePath());
  // Use this pointer only before StopModule, which sets the global back to null.
  CLogMQ* queue = g_pLogMQ.load();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->Level(), CLogMQ::kEverything);
  EXPECT_NE(CLog::Current(), nullptr);
  qv::core::StopModule();
  EXPECT_EQ(g_pLogMQ.load(), nullptr);
  EXPECT_EQ(CLog::Current(), nullptr);
}

}  // namespace
