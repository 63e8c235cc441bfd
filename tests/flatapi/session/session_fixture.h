#pragma once
// The session exports' tests: a real connection registry and gateway
// (ConnectionSession), the process state emptied around each test, and a
// connection class of a named version served by the forwarding connection
// when a test asks for one.
#include <optional>
#include <string>
#include <vector>

#include "flatapi/state/process_state.h"
#include "platform/automation/guid.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"

namespace qv::flatapi {

class SessionExportsTest : public qv::testing::ConnectionSession {
 protected:
  SessionExportsTest();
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

 private:
  std::vector<std::unique_ptr<qv::testing::ForwardingClass>> classes_;
  std::vector<DWORD> cookies_;
  std::vector<std::pair<std::string, std::string>> ini_values_;
};

}  // namespace qv::flatapi
