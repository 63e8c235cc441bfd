#pragma once
// The fixture of the server class tests: a registry, a Windows folder and a
// protection key of their own, no proxy from the environment, a fake clock,
// a loopback gateway and one server object made by its class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shared/temp_folder.h"
#include "tests/transport/support/isolated_gateway.h"
#include "transport/api/jweb_rem_api_link.h"

namespace qv::transport::testing {

// A BSTR owned for the length of a test step.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  ~Bstr();
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }
  BSTR* out();  // frees what it holds first
  std::u16string text() const;
  bool null() const { return b_ == nullptr; }

 private:
  BSTR b_ = nullptr;
};

// Registry, environment and gateway, shared by the server and the
// administration class tests.
class GatewayEnvironment : public IsolatedGateway {
 protected:
  GatewayEnvironment();

  // Login's answer: welcome text, session id, token, ping interval, only-ping
  // time-out.
  void ServeLogin(long long sessionId = 12, std::u16string token = u"TOKEN-1");

  TempFolder files_;
};

class ServerApiTest : public GatewayEnvironment {
 protected:
  ServerApiTest();
  ~ServerApiTest() override;

  // QvapiInit against the gateway.
  void Open();
  // Open, then Login.
  void OpenAndLogin();

  CJWebRemApiLink* object_ = nullptr;
  IQvServerApi4* api_ = nullptr;
};

}  // namespace qv::transport::testing
