#pragma once
// A registry, a Windows folder and a protection key of the test's own, no
// proxy from the environment, a fake clock and a loopback gateway.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/shared/temp_folder.h"

namespace qv::transport::testing {

class IsolatedGateway : public ::testing::Test {
 protected:
  IsolatedGateway();
  ~IsolatedGateway() override;

  static void PutSetting(const std::u16string& name, const std::u16string& value);
  // {Server: "<gateway base>/<gatewayFile>"}
  std::u16string InitText(std::u16string_view gatewayFile = u"wcomsrv.dll") const;
  std::vector<gateway::GatewayRequest> Requests() { return gateway_.Log().Requests(); }

  TempFolder registry_;
  TempFolder windows_;
  TempFolder keys_;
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

}  // namespace qv::transport::testing
