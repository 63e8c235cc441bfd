#pragma once
// Removes, for its lifetime, every environment variable through which
// libcurl would send a loopback request to a proxy, so that a proxy set
// on the developer's or the build machine cannot disturb the tests.
#include <optional>

#include "platform/system/environment.h"

namespace qv::transport::testing {

class NoProxyEnvironment {
 private:
  qv::sys::ScopedEnv httpProxy_{"http_proxy", std::nullopt};
  qv::sys::ScopedEnv httpsProxy_{"https_proxy", std::nullopt};
  qv::sys::ScopedEnv httpProxyUpper_{"HTTP_PROXY", std::nullopt};
  qv::sys::ScopedEnv httpsProxyUpper_{"HTTPS_PROXY", std::nullopt};
  qv::sys::ScopedEnv allProxy_{"ALL_PROXY", std::nullopt};
  qv::sys::ScopedEnv allProxyLower_{"all_proxy", std::nullopt};
  qv::sys::ScopedEnv noProxy_{"no_proxy", std::nullopt};
  qv::sys::ScopedEnv noProxyUpper_{"NO_PROXY", std::nullopt};
};

}  // namespace qv::transport::testing
