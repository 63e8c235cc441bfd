// The connection's progress relay on its server link. A progress report
// arriving on a transport thread while the connection lets go of its
// server: a sink that calls back into the connection must neither block
// the release nor be blocked by it for good. What the relay tells the link
// about the connection's clients.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/com/connection_point.h"
#include "tests/client/connection/support/fake_link_class.h"

namespace qv::testing {
namespace {

constexpr DISPID kOnDisconnectingServer = 5;

// A hand-off between two threads: Wait returns once Set was called.
class Signal {
 public:
  void Set() {
    const std::lock_guard lock(lock_);
    set_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The server-link stand-in with the progress point the connection advises
// its relay on.
class ProgressServer final : public FakeServerApi, public qv::com::ConnectionPointContainer {
 public:
  ProgressServer() { AddConnectionPoint(&point_); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == IID_IConnectionPointContainer) {
      *ppv = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    return FakeServerApi::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return FakeServerApi::AddRef(); }
  ULONG Release() override { return FakeServerApi::Release(); }

  CComPtr<IQvProgressNotify> Relay() const {
    CComPtr<IQvProgressNotify> relay;
    for (const CComPtr<IUnknown>& sink : point_.Sinks()) {
      sink->QueryInterface(IID_IQvProgressNotify, reinterpret_cast<void**>(&relay));
    }
    return relay;
  }

 private:
  qv::com::ConnectionPoint point_{this, IID_IQvProgressNotify};
};

// A late-bound sink that runs a call for each event it receives.
class CallingSink final : public IDispatch {
 public:
  explicit CallingSink(std::function<void(DISPID)> onEvent) : onEvent_(std::move(onEvent)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__DIProgressEvents &&
        riid != DIID__DIZephEvents) {
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return 2; }  // owned by the test
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    onEvent_(id);
    return S_OK;
  }

 private:
  std::function<void(DISPID)> onEvent_;
};

void Advise(IUnknown* object, const IID& events, IDispatch* sink) {
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(events, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
}

// The transport thread's sink calls back into the connection (which takes
// the object lock) only once the release holds that lock and is about to
// cut the relay: the release must not wait for that call.
TEST(ProgressRelease, ASinkCallingBackDuringTheReleaseDoesNotDeadlock) {
  CoInitializeEx(nullptr, 0);
  {
    ProgressServer server;
    QV_FAKE_SERVER_ON(server, QvapiInitEx, [](BSTR, BSTR* answer) {
      *answer = qv::AllocBstr(u"{}");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(server, QvapiRelease, [] { return S_OK; });
    FakeLinkClass linkClass{server};
    // The sinks outlive the connection, which lets go of them when it goes.
    IQvConnection13* target = nullptr;
    Signal reporting;      // the transport thread is in the progress sink
    Signal releaseLocked;  // the release holds the object lock
    HRESULT callBack = E_UNEXPECTED;
    CallingSink progressSink([&](DISPID) {
      reporting.Set();
      releaseLocked.Wait();
      VARIANT_BOOL connected = VARIANT_TRUE;
      callBack = target->get_Connected(&connected);
    });
    CallingSink zephSink([&](DISPID id) {
      if (id == kOnDisconnectingServer) releaseLocked.Set();
    });
    CComObject<CQvConnection>* object = nullptr;
    ASSERT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    CComPtr<IQvConnection13> connection(object);
    target = connection.get();
    BSTR url = SysAllocString(u"http://host/bin");
    ASSERT_EQ(connection->InitConnectionEx(url), S_OK);
    SysFreeString(url);
    CComPtr<IQvProgressNotify> relay = server.Relay();
    ASSERT_TRUE(relay);

    Advise(connection.get(), DIID__DIProgressEvents, &progressSink);
    Advise(connection.get(), DIID__DIZephEvents, &zephSink);
    SetUsingProgress(true);

    std::thread transport([&] {
      BSTR message = SysAllocString(u"GetSomething");
      relay->OnProgress(1, 2, message);
      SysFreeString(message);
    });
    reporting.Wait();
    EXPECT_EQ(connection->ReleaseConnection(), S_OK);
    transport.join();
    EXPECT_EQ(callBack, S_OK);

    // Once released, reports through the old relay reach nobody.
    BSTR message = SysAllocString(u"late");
    EXPECT_EQ(relay->OnProgress(2, 2, message), S_OK);
    SysFreeString(message);
  }
  CoUninitialize();
}

// The relay tells the link whether a running call's progress would reach
// anybody: only while progress is on and a client listens to the
// connection's progress events, and never once the connection let go.
TEST(ProgressRelay, TellsTheLinkWhetherAnybodyFollowsARunningCall) {
  CoInitializeEx(nullptr, 0);
  {
    ProgressServer server;
    QV_FAKE_SERVER_ON(server, QvapiInitEx, [](BSTR, BSTR* answer) {
      *answer = qv::AllocBstr(u"{}");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(server, QvapiRelease, [] { return S_OK; });
    FakeLinkClass linkClass{server};
    CallingSink progressSink([](DISPID) {});
    CComObject<CQvConnection>* object = nullptr;
    ASSERT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    CComPtr<IQvConnection13> connection(object);
    BSTR url = SysAllocString(u"http://host/bin");
    ASSERT_EQ(connection->InitConnectionEx(url), S_OK);
    SysFreeString(url);
    CComPtr<IQvProgressNotify> relay = server.Relay();
    ASSERT_TRUE(relay);
    CComPtr<IQvCallAttention> attention;
    ASSERT_EQ(relay->QueryInterface(IQvCallAttention::kIid, reinterpret_cast<void**>(&attention)), S_OK);
    SetUsingProgress(true);

    EXPECT_EQ(attention->FollowsRunningCalls(), S_FALSE) << "nobody listens";
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(connection->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__DIProgressEvents, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&progressSink, &cookie), S_OK);
    EXPECT_EQ(attention->FollowsRunningCalls(), S_OK) << "a progress client";
    SetUsingProgress(false);
    EXPECT_EQ(attention->FollowsRunningCalls(), S_FALSE) << "progress off";
    SetUsingProgress(true);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(attention->FollowsRunningCalls(), S_FALSE) << "the client went";
    ASSERT_EQ(point->Advise(&progressSink, &cookie), S_OK);
    EXPECT_EQ(connection->ReleaseConnection(), S_OK);
    EXPECT_EQ(attention->FollowsRunningCalls(), S_FALSE) << "the connection let go of the link";
  }
  CoUninitialize();
}

}  // namespace
}  // namespace qv::testing
