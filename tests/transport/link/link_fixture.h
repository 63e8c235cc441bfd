#pragma once
// The fixture of the server-link tests: a registry, a Windows folder and a
// protection key of their own, no proxy from the environment, a fake clock,
// a loopback gateway and a link object with a recording sink advised.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/transport/support/isolated_gateway.h"
#include "tests/transport/support/loopback_port.h"
#include "transport/callback/call_attention.h"
#include "transport/idl/callbacks.h"
#include "transport/link/vuvazad_com_object.h"

namespace qv::transport::testing {

// The link as the product's server class sets it up.
class TestLink final : public TVuvAzadComObject {
 public:
  TestLink() = default;

 protected:
  void Initialize() override;
  IID EventInterface() const override { return IQvProgressNotify::kIid; }
  std::u16string GatewayFileName() const override { return u"/wcomsrv.dll"; }
  std::u16string SessionServletPath() const override { return u"/servlet/qvservlet"; }
};

// Records every callback with the thread it came on.
class RecordingSink final : public IQvProgressNotify, public IRequestReporter, public IQvCallAttention {
 public:
  struct Event {
    std::u16string text;
    std::thread::id thread;
  };

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT OnProgress(LONG current, LONG total, BSTR message) override;
  HRESULT OnDataAvailable(ULONG code) override;
  HRESULT OnServerProgress(LONG time, BSTR message) override;
  HRESULT OnMessage(BSTR message) override;
  HRESULT OnSendingRequestToServer(LONG sessionId, LONG projectSessionId, BSTR requestId, BSTR requestType) override;
  HRESULT OnReceivedResponseFromServer(LONG sessionId, LONG projectSessionId, BSTR requestId,
                                       BSTR requestType) override;
  HRESULT UpdateRequestPerformanceInfo(BSTR requestId, BSTR info) override;
  HRESULT FollowsRunningCalls() override {
    if (onAttention) onAttention();
    return *attention;
  }

  std::vector<Event> Events() const;
  std::vector<std::u16string> Texts(std::u16string_view prefix) const;
  // Blocks (real time, at most 10 s) until an event starting with `prefix`
  // was recorded; that event, or nullopt.
  std::optional<Event> AwaitEvent(std::u16string_view prefix);
  void Clear();
  // Run inside OnDataAvailable, on the thread of the callback.
  std::function<void(ULONG code)> onDataAvailable;
  // What the sink answers as IQvCallAttention; without a value it does not
  // have that interface.
  std::optional<HRESULT> attention;
  // Run inside FollowsRunningCalls, before it answers.
  std::function<void()> onAttention;

 private:
  void Add(std::u16string text);
  std::atomic<ULONG> refs_{1};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class LinkTest : public IsolatedGateway {
 protected:
  LinkTest();
  ~LinkTest() override;

  void PutIni(const std::string& text);
  // QvapiInit against the gateway.
  void Open();
  // Open, then Login with the given answer values.
  void OpenAndLogin(long long sessionId = 12, std::u16string token = u"TOKEN-1", long long pingInterval = 1000,
                    long long onlyPingTimeout = 0);
  // The HRESULT and message the COM face would report for the call.
  struct Failure {
    HRESULT code = S_OK;
    std::string message;
  };
  static Failure Run(const std::function<void()>& call);

  std::shared_ptr<TestLink> link_;
  RecordingSink* sink_ = new RecordingSink;
  DWORD sinkCookie_ = 0;
};

// An HRESULT as the server writes it in an answer: a signed decimal.
constexpr long long ServerCode(unsigned code) { return static_cast<std::int32_t>(code); }

}  // namespace qv::transport::testing
