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
#include "tests/transport/support/no_proxy_environment.h"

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
  qv::transport::testing::NoProxyEnvironment noProxy_;
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock useClock_{clock_};
  gateway::Gateway gateway_;
};

}  // namespace qv::transport::testing
