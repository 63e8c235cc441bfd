#pragma once
// The component's integration tests: a registry of their own, no proxy
// from the environment, an event recorder and a request to the gateway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gateway/lib/gateway.h"
#include "tests/transport/http/test_support.h"
#include "tests/transport/support/loopback_port.h"
#include "tests/transport/support/no_proxy_environment.h"
#include "transport/http/adv_win_http.h"

namespace qv::transport::testing {

class HttpFixture : public ::testing::Test {
 protected:
  HttpFixture();
  ~HttpFixture() override;

  // Method, URL (the gateway's treatment path), body and its signature.
  static void PreparePost(TAdvWinHttp& http, const gateway::Gateway& gw, std::u16string_view function,
                          const std::string& url = {});

 private:
  ScopedRegistry registry_;
  qv::transport::testing::NoProxyEnvironment noProxy_;
};

// Records the names of the events the component raises, in order.
class EventRecorder {
 public:
  explicit EventRecorder(TAdvWinHttp& http);
  void Note(const std::string& name) { names_.push_back(name); }
  std::size_t Count(const std::string& name) const;
  // True when the names occur in this order (others may come between).
  bool InOrder(const std::vector<std::string>& names) const;
  std::string Joined() const;
  void Clear() { names_.clear(); }

 private:
  std::vector<std::string> names_;
};

}  // namespace qv::transport::testing
