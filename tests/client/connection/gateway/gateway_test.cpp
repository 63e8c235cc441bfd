// A connection binding to the loopback gateway through the real transport
// library, registered in the test's own registry and created through it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/gateway/lib/forward_proxy.h"
#include "tests/client/support/transport_gateway.h"
#include "transport/callback/call_attention.h"

namespace {

using qv::gateway::Answer;
using qv::gateway::GatewayRequest;

// Frees the text after copying it, so each BSTR may be passed here once.
std::u16string Take(BSTR text) {
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  return result;
}

// Hears each request the connection's server link sends, with the thread
// it was told on, and wants no report while a call runs.
class RequestThreads final : public IRequestReporter, public IQvCallAttention {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both bases derive from IUnknown, so the cast has to name one of them. IUnknown must give the
    // same pointer each time, because COM compares it for identity.
    if (riid == IID_IUnknown || riid == IRequestReporter::kIid) {
      *ppv = static_cast<IRequestReporter*>(this);
    } else if (riid == IQvCallAttention::kIid) {
      *ppv = static_cast<IQvCallAttention*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT OnSendingRequestToServer(LONG, LONG, BSTR, BSTR) override {
    // Requests may be reported on the caller's thread or on the link's own, so the list is
    // guarded.
    const std::lock_guard lock(lock_);
    threads_.push_back(std::this_thread::get_id());
    return S_OK;
  }
  HRESULT OnReceivedResponseFromServer(LONG, LONG, BSTR, BSTR) override { return S_OK; }
  HRESULT UpdateRequestPerformanceInfo(BSTR, BSTR) override { return S_OK; }
  // S_FALSE keeps this sink from counting as a follower; otherwise listening would itself move the
  // first call to the link's thread.
  HRESULT FollowsRunningCalls() override { return S_FALSE; }

  std::vector<std::thread::id> Threads() const {
    const std::lock_guard lock(lock_);
    return threads_;
  }

 private:
  // Private, so an instance cannot live on the stack and goes away through Release.
  ~RequestThreads() = default;
  // Starts at 1: the creator owns a reference and has to release it.
  std::atomic<ULONG> refs_{1};
  mutable std::mutex lock_;
  std::vector<std::thread::id> threads_;
};

class ConnectionAtTheGateway : public qv::testing::TransportGateway {
 protected:
  void SetUp() override {
    // Leaves SetUp when loading the transport failed, since creating the connection depends on it.
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    // Reads settings_ when the request arrives, so a test can change the answer up to its InitEx
    // call.
    gateway_.Handle(u"GetServerSettings", [this](const GatewayRequest&) {
      return qv::gateway::Reply(Answer().Text(settings_));
    });
    CComObject<CQvConnection>* object = nullptr;
    ASSERT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    object_ = object;
    connection_ = CComPtr<IQvConnection13>(object);
  }
  void TearDown() override {
    // The connection must go before COM is uninitialized, and the fixture's members are destroyed
    // only later.
    connection_.Release();
    CoUninitialize();
  }

  std::u16string Server() const { return qv::text::Utf8ToUtf16(gateway_.BaseUrl()); }
  HRESULT InitEx(const std::u16string& server) {
    BSTR name = qv::AllocBstr(server);
    const HRESULT hr = connection_->InitConnectionEx(name);
    SysFreeString(name);
    return hr;
  }

  std::u16string settings_ = u"{BRAND:Gate,SERVER_ADDRESS:gate.local}";
  CQvConnection* object_ = nullptr;
  CComPtr<IQvConnection13> connection_;
};

TEST_F(ConnectionAtTheGateway, BindingOpensTheSessionAtTheGateway) {
  ASSERT_EQ(InitEx(Server()), S_OK);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].call->function, u"GetServerSettings");
  // The base URL has no library name; the binding added it before sending the request.
  EXPECT_NE(requests[0].call->TextInput(0).find(Server() + u"/wcomsrv.dll"), std::u16string::npos);

  VARIANT_BOOL connected = VARIANT_FALSE;
  ASSERT_EQ(connection_->get_Connected(&connected), S_OK);
  EXPECT_EQ(connected, VARIANT_TRUE);
  BSTR text = nullptr;
  ASSERT_EQ(connection_->get_DomainName(&text), S_OK);
  EXPECT_EQ(Take(text), u"DEFAULT");
  ASSERT_EQ(connection_->get_ServerURL(&text), S_OK);
  EXPECT_EQ(Take(text), Server());
  ASSERT_EQ(connection_->get_ServerAddress(&text), S_OK);
  EXPECT_EQ(Take(text), u"gate.local");
}

TEST_F(ConnectionAtTheGateway, TheLinksProgressReachesTheConnectionsSinks) {
  qv::testing::EventSink progress{DIID__DIProgressEvents};
  progress.AdviseOn(connection_.get());
  ASSERT_EQ(InitEx(Server()), S_OK);
  // Progress while the answer comes, then the end of the call.
  const auto events = progress.Events();
  // How many progress events arrive depends on how the answer comes in, so only the first and the
  // last are checked.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().id, 1);
  EXPECT_EQ(events.back().id, 2);
  EXPECT_EQ(events.back().args, std::vector<std::u16string>{u"0"});
  // The sink is a local and is destroyed before TearDown, so the connection is released while the
  // sink still exists.
  connection_.Release();
}

// The connection's relay is always advised on its link, but a call runs on
// the link's own thread only while a client of the connection follows its
// progress; otherwise the calling thread runs it.
TEST_F(ConnectionAtTheGateway, CallsRunOnTheCallersThreadUnlessAClientFollowsTheirProgress) {
  qv::testing::EventSink progress{DIID__DIProgressEvents};
  // The link exists only once the connection is bound, so this comes before the search for its
  // connection point.
  ASSERT_EQ(InitEx(Server()), S_OK);
  gateway_.Serve(u"GetDomainList", Answer().Text(u"{}"));
  RequestThreads* requests = new RequestThreads;
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(object_->Link().Server()->QueryInterface(IID_IConnectionPointContainer,
                                                     reinterpret_cast<void**>(&container)),
            S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IRequestReporter::kIid, &point), S_OK);
  DWORD cookie = 0;
  // Advised on the link itself and not on the connection, so this sink hears requests without
  // being a progress client.
  ASSERT_EQ(point->Advise(static_cast<IRequestReporter*>(requests), &cookie), S_OK);

  CComPtr<IList> domains;
  // The first call runs before the progress sink is advised and the second after it; nothing else
  // differs between them.
  ASSERT_EQ(connection_->get_DomainsList(&domains), S_OK);
  progress.AdviseOn(connection_.get());
  // Empties the pointer so that the second call does not overwrite a reference it still holds.
  domains.Release();
  ASSERT_EQ(connection_->get_DomainsList(&domains), S_OK);

  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  // Copied before the release below, which may delete the object.
  const std::vector<std::thread::id> threads = requests->Threads();
  requests->Release();
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads[0], std::this_thread::get_id()) << "no client follows the call";
  EXPECT_NE(threads[1], std::this_thread::get_id()) << "a progress client follows it";
  EXPECT_FALSE(progress.Events().empty());
  connection_.Release();
}

TEST_F(ConnectionAtTheGateway, AProxyOfTheSettingsCarriesTheFirstRequest) {
  qv::gateway::ForwardProxy proxy;
  BSTR host = SysAllocString(u"127.0.0.1");
  // Has to come before InitEx, because the settings are handed to the link while it is being
  // bound.
  ASSERT_EQ(object_->ConnectionSettings()->SetProxy(host, proxy.Port()), S_OK);
  SysFreeString(host);
  ASSERT_EQ(InitEx(Server()), S_OK);
  const auto log = proxy.Log();
  // The proxy's own log proves the route; the gateway would see the request either way.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].target.find("/servlet/anonymous/"), std::string::npos) << log[0].target;
}

}  // namespace
