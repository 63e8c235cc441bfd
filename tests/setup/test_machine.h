#pragma once
// A machine of the test's own for the set-up: a scratch folder holding its
// registry, Windows folder, user data folder and source folder, pointed at
// through the environment, and the fake clock the clean-up waits on.
#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::setup::test {

class TestMachine {
 public:
  TestMachine() {
    for (const char* sub : {"registry", "windows", "data", "source"})
      std::filesystem::create_directories(scratch_ / sub);
    qv::registry::ResetForTesting();
  }
  ~TestMachine() { qv::registry::ResetForTesting(); }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

 protected:
  qv::testing::ScratchFolder scratch_;
  qv::sys::ScopedEnv registry_env_{"QV_REGISTRY_ROOT", (scratch_ / "registry").string()};
  qv::sys::ScopedEnv windows_env_{"QV_WINDOWS_DIR", (scratch_ / "windows").string()};
  qv::sys::ScopedEnv data_env_{"XDG_DATA_HOME", (scratch_ / "data").string()};
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock scoped_clock_{clock_};
};

}  // namespace qv::setup::test
