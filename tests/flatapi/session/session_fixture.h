#pragma once
// The session exports' tests: a real connection registry and gateway
// (ConnectionSession), the process state emptied around each test, and a
// connection class of a named version served by the forwarding connection
// when a test asks for one. The call log and the debug logs are on, as a
// host switches them on, and every test ends by checking that they hold
// none of the passwords it used.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flatapi/state/process_state.h"
#include "platform/automation/guid.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"

namespace qv::flatapi {

// The call log ("QV_CLNT_DEBUG") and the debug logs ("WIRE_SPN_DEBUG": the
// shared units' and the transport's) switched on by their registry values,
// writing to one folder for the whole test program. Set before the
// connection registry is made: each log takes its settings when it is
// first used, and lives as long as its module.
class SessionLogsOn {
 protected:
  SessionLogsOn();
  static const std::filesystem::path& LogFolder();
  // What every log file in the folder holds so far.
  static std::string LoggedText();
};

class SessionExportsTest : protected SessionLogsOn, public qv::testing::ConnectionSession {
 protected:
  SessionExportsTest();
  // Releases the session, then checks that no log holds a password the
  // test used.
  ~SessionExportsTest() override;

  std::string Url() const;
  static std::string User();
  static std::string Password();
  // The class `clsid` answered by forwarders of the version until the test
  // ends (the registry's class is then not asked).
  void ServeVersion(const GUID& clsid, long major, long minor);
  // A value of the maker's ini file, written for this test only.
  void SetSharedIni(const char* section, const char* key, const char* value);
  // The functions of the gateway's requests from `from` on.
  std::vector<std::u16string> Functions(std::size_t from = 0);
  std::size_t RequestCount();
  // The last error, read as a host reads it.
  static std::string LastError();
  // A password the test uses besides the sample account's, returned as it
  // was given: the logs must not hold it either.
  const char* Secret(const char* password);
  void ExpectNoPasswordLogged();

 private:
  std::vector<std::string> secrets_;
  std::vector<std::unique_ptr<qv::testing::ForwardingClass>> classes_;
  std::vector<DWORD> cookies_;
  std::vector<std::pair<std::string, std::string>> ini_values_;
};

}  // namespace qv::flatapi
