#pragma once
// Where this system keeps a kind of per-user file: the registry hives, the
// shared ini files, the data-protection key.
#include <string>
#include <string_view>

namespace qv::sys {

// How the home folder is found when HOME is not set.
enum class HomeLookup {
  kEnvironmentOnly,  // no home folder then
  // The account's entry in the user database, else /tmp as the last resort
  // for accounts without any home.
  kAccountDatabase,
};

// The folder that the variable `overrideVariable` names when it is set and
// not empty; else `leaf` below $XDG_CONFIG_HOME/quorvane when that is an
// absolute path (a relative one would move with the current folder); else
// `leaf` below <home>/.config/quorvane. Empty when no home folder is found.
std::string SettingsFolder(std::string_view overrideVariable, std::string_view leaf, HomeLookup lookup);

}  // namespace qv::sys
