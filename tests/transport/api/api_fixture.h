#pragma once
// The fixture of the server class tests: a registry, a Windows folder and a
// protection key of their own, no proxy from the environment, a fake clock,
// a loopback gateway and one server object made by its class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/shared/temp_folder.h"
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
class GatewayEnvironment : public ::testing::Test {
 protected:
  GatewayEnvironment();
  ~GatewayEnvironment() override;

  static void PutSetting(const std::u16string& name, const std::u16string& value);
  // {Server: "<gateway base>/<gatewayFile>"}
  std::u16string InitText(std::u16string_view gatewayFile = u"wcomsrv.dll") const;
  std::vector<gateway::GatewayRequest> Requests() { return gateway_.Log().Requests(); }
  // Login's answer: welcome text, session id, token, ping interval, only-ping
  // time-out.
  void ServeLogin(long long sessionId = 12, std::u16string token = u"TOKEN-1");

  TempFolder registry_;
  TempFolder windows_;
  TempFolder keys_;
  TempFolder files_;
  qv::sys::ScopedEnv registryEnv_;
  qv::sys::ScopedEnv windowsEnv_;
  qv::sys::ScopedEnv keyEnv_;
  qv::sys::ScopedEnv httpProxy_{"http_proxy", std::nullopt};
  qv::sys::ScopedEnv httpsProxy_{"https_proxy", std::nullopt};
  qv::sys::ScopedEnv httpProxyUpper_{"HTTP_PROXY", std::nullopt};
  qv::sys::ScopedEnv httpsProxyUpper_{"HTTPS_PROXY", std::nullopt};
  qv::sys::ScopedEnv allProxy_{"ALL_PROXY", std::nullopt};
  qv::sys::ScopedEnv allProxyLower_{"all_proxy", std::nullopt};
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock useClock_{clock_};
  gateway::Gateway gateway_;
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
