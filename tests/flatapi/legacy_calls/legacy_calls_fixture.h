#pragma once
// The legacy calls' tables: each row scripts the server's answers, makes
// one call and compares what the server was asked and what the caller got
// (the result and the outputs, shown as one text).
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "flatapi/legacy/legacy_back_end.h"
#include "platform/system/environment.h"
#include "tests/client/support/registered_class.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/flatapi/support/scripted_legacy_server.h"

namespace qv::flatapi::testing {

using qv::testing::LegacyAnswer;
using qv::testing::LegacyScript;

struct Row {
  std::string label;
  std::vector<std::pair<std::string, LegacyAnswer>> answers;
  std::function<std::string()> run;
  std::vector<std::string> calls;
  std::string expected;
};

// The server's record text: one record per row, attributes "1", "2", ...
std::string Records(std::initializer_list<std::initializer_list<std::string>> rows);
// One record of named attributes.
std::string NamedRecord(std::initializer_list<std::pair<std::string, std::string>> attributes);

// The values joined by single spaces. Arguments are evaluated in no set
// order: a row calls first and shows afterwards.
template <typename... Values>
std::string Show(const Values&... values) {
  std::ostringstream out;
  const char* gap = "";
  ((out << gap << values, gap = " "), ...);
  return out.str();
}

class LegacyCallsTest : public ::testing::Test {
 protected:
  // In this process, the server's class registered here; otherwise the
  // registry names the server's program.
  explicit LegacyCallsTest(bool in_process = true);
  ~LegacyCallsTest() override;

  // Creates and initialises the server through the binding.
  void StartServer();
  void RunRows(const std::vector<Row>& rows);
  // The row's answers handed to the server.
  virtual void Script(const Row& row);
  // The calls the server noted since the last Script.
  virtual std::vector<std::string> Calls() const { return script_->calls; }
  std::string LastError() const { return LegacyBackEnd::Instance().LastError(); }

  qv::testing::RegistrySandbox registry_;
  qv::testing::ScratchFolder keys_;
  qv::sys::ScopedEnv key_dir_{"QV_PROTECT_KEY_DIR", keys_.path().string()};
  std::shared_ptr<LegacyScript> script_ = std::make_shared<LegacyScript>();
  std::unique_ptr<qv::testing::RegisteredClass> server_class_;
};

}  // namespace qv::flatapi::testing
