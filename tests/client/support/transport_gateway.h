#pragma once
// The loopback gateway of a client test with the transport library loaded
// from its build, registered in the test's own registry as an installer
// registers it, and the keep-alive ping off, so that the gateway sees only
// the calls the test makes. The library stays loaded: the program shares
// the runtime's process-wide state with it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "tests/test_paths.h"
#include "tests/transport/support/isolated_gateway.h"

namespace qv::testing {

class TransportGateway : public qv::transport::testing::IsolatedGateway {
 protected:
  // For SetUp, under ASSERT_NO_FATAL_FAILURE; TearDown balances its
  // CoInitialize.
  void LoadTransport() {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    library_ = dlopen(QV_WIRESPAN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library_, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    PutSetting(u"PING_ENABLE", u"N");
  }

 private:
  void* library_ = nullptr;
};

}  // namespace qv::testing
