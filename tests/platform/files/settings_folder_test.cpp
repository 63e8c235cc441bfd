/*
 * Checks how the settings folder is chosen from the environment: an override is taken as it
 * stands, while the config home and then the home folder get fixed subfolders appended. The table
 * sets or clears all three variables around each call, so the machine's own values do not decide
 * the result.
 */
#include "platform/files/settings_folder.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/environment.h"

namespace {

using qv::sys::HomeLookup;
using qv::sys::ScopedEnv;
using qv::sys::SettingsFolder;

TEST(SettingsFolder, FollowsTheOverrideThenTheConfigHomeThenHome) {
  struct Case {
    std::optional<std::string> overrideDir, xdg, home;
    HomeLookup lookup;
    const char* expected;
  };
  // An empty variable counts as unset, so the second row falls through to "/x". When nothing
  // usable is left, kEnvironmentOnly gives an empty string.
  const Case cases[] = {
      {"/o", "/x", "/h", HomeLookup::kAccountDatabase, "/o"},
      {"", "/x", "/h", HomeLookup::kAccountDatabase, "/x/quorvane/leaf"},
      {std::nullopt, "/x", std::nullopt, HomeLookup::kEnvironmentOnly, "/x/quorvane/leaf"},
      {std::nullopt, "", "/h", HomeLookup::kAccountDatabase, "/h/.config/quorvane/leaf"},
      // A relative config home would move with the current folder.
      {std::nullopt, "relative", "/h", HomeLookup::kEnvironmentOnly, "/h/.config/quorvane/leaf"},
      {std::nullopt, "relative", std::nullopt, HomeLookup::kEnvironmentOnly, ""},
      {std::nullopt, std::nullopt, "", HomeLookup::kEnvironmentOnly, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv overrideDir("QVT_SETTINGS_OVERRIDE", c.overrideDir);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(SettingsFolder("QVT_SETTINGS_OVERRIDE", "leaf", c.lookup), c.expected);
  }
}

TEST(SettingsFolder, WithoutHomeTheAccountDatabaseStillGivesAnAbsoluteFolder) {
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const std::string folder = SettingsFolder("QVT_SETTINGS_OVERRIDE", "leaf", HomeLookup::kAccountDatabase);
  ASSERT_FALSE(folder.empty());
  // Only the shape is checked, since the home folder depends on the account that runs the test.
  EXPECT_EQ(folder.front(), '/');
  EXPECT_TRUE(folder.ends_with("/.config/quorvane/leaf")) << folder;
}

}  // namespace
