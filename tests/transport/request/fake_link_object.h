#pragma once
// A server-link object as the request threads see it, recording what they
// tell it; and the fixture of the request threads' tests: a registry of
// their own, no proxy from the environment, a fake clock and a gateway.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/shared/temp_folder.h"
#include "tests/transport/support/loopback_port.h"
#include "tests/transport/support/no_proxy_environment.h"
#include "transport/callback/vuvazad_object.h"
#include "transport/http/adv_win_http.h"
#include "transport/request/http_thread_factory.h"
#include "transport/wire/invoke_value.h"

namespace qv::transport::testing {

class FakeLinkObject final : public IVuvazadObject, public TRequestReporterPoint {
 public:
  FakeLinkObject();

  void DoOnProgress(std::u16string_view, LONG, LONG, IUnknown*) override {}
  void DoFuncFailure(HRESULT, IUnknown*) override {}
  void DoFuncSuccess(IUnknown*) override {}
  void DoOnServerProgress(LONG, std::u16string_view, IUnknown*) override {}
  void DoOnMessage(std::u16string_view) override {}
  void DoOnDisconnected() override {}
  VuvazadObjectProperties GetProperties() override;
  TVuvazadStatistics& GetStatistics() override { return statistics; }
  TRequestReporterPoint& GetConnectionPoint() override { return *this; }
  std::shared_ptr<TCertCallbacks> GetCertCallbacks() override { return nullptr; }
  std::uintptr_t GetOwnerWindow() override { return 0; }
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headers) override;
  void GetCookieFromStore(std::u16string& text) override;

  void OnSendingRequestToServer(LONG sessionId, LONG projectConnectionId, std::u16string_view requestGuid,
                                std::u16string_view functionName) override;
  void OnReceivedResponseFromServer(LONG sessionId, LONG projectConnectionId, std::u16string_view requestGuid,
                                    std::u16string_view functionName) override;

  std::vector<std::u16string> Reports() const;
  std::vector<std::u16string> SetCookieLines() const;

  VuvazadObjectProperties properties;
  TVuvazadStatistics statistics;
  std::u16string cookie;

 private:
  mutable std::mutex mutex_;
  std::vector<std::u16string> reports_;
  std::vector<std::u16string> setCookies_;
};

class RequestThreadTest : public ::testing::Test {
 protected:
  RequestThreadTest();
  ~RequestThreadTest() override;

  // The metadata of a request of `function` in session 7, with a GUID of
  // its own (the first one of a test is always the same).
  TRequestMetadata Metadata(std::u16string function, LONG sessionId = 7);
  static std::u16string RequestText(const TRequestMetadata& metadata, const InvokeValues& inputs = {});
  std::u16string Url() const;
  // Posts a request on the plain thread with the object's component.
  std::shared_ptr<THttpThr> Post(const TRequestMetadata& metadata, TRequestOptions options = kDefaultRequestOptions,
                                 std::optional<std::u16string> url = std::nullopt);

  TempFolder registry_;
  qv::sys::ScopedEnv registryEnv_;
  qv::transport::testing::NoProxyEnvironment noProxy_;
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock useClock_{clock_};
  gateway::Gateway gateway_;
  std::shared_ptr<FakeLinkObject> object_ = std::make_shared<FakeLinkObject>();
  std::shared_ptr<TAdvWinHttp> http_;
  int requests_ = 0;
};

}  // namespace qv::transport::testing
