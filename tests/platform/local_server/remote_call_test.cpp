// Local servers over the real transport, with real programs: a class
// registered only as a local server and a class hosted by the surrogate
// host are called early-bound with in-out arguments, raise events to a
// client sink, end with their last object, and fail at once when the
// server dies mid-call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>

#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/local_server/server_process.h"
#include "platform/remoting/rpc_errors.h"
#include "platform/text/utf.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/platform/local_server/support/tally_object.h"
#include "tests/test_paths.h"

namespace qv::local_server::testing {
namespace {

class CTallySink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<_DTallyEvents> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTallySink)
    QV_INTERFACE(_DTallyEvents)
    QV_INTERFACE_AS(IDispatch, _DTallyEvents)
  QV_INTERFACE_MAP_END()

  HRESULT Added(LONG total) override {
    std::lock_guard lock(mutex_);
    totals_.push_back(total);
    return S_OK;
  }
  std::vector<LONG> Totals() {
    std::lock_guard lock(mutex_);
    return totals_;
  }

 private:
  std::mutex mutex_;
  std::vector<LONG> totals_;
};

// A sink advised on a tally for the life of the object.
class AdvisedSink {
 public:
  explicit AdvisedSink(ITally* tally) {
    CComObject<CTallySink>::CreateInstance(&sink_);
    ref_ = CComPtr<IUnknown>(static_cast<_DTallyEvents*>(sink_));
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(tally->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    if (container) {
      EXPECT_EQ(container->FindConnectionPoint(DIID__DTallyEvents, &point_), S_OK);
    }
    if (point_) {
      EXPECT_EQ(point_->Advise(ref_.get(), &cookie_), S_OK);
    }
  }
  ~AdvisedSink() {
    if (point_) {
      EXPECT_EQ(point_->Unadvise(cookie_), S_OK);
    }
  }
  std::vector<LONG> Totals() { return sink_->Totals(); }

 private:
  CComObject<CTallySink>* sink_ = nullptr;
  CComPtr<IUnknown> ref_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

// Adds amount with a note; gives the total and the note that came back.
std::pair<LONG, std::u16string> AddTo(ITally* tally, LONG amount, const char16_t* note) {
  BSTR text = AllocBstr(note);
  LONG total = -1;
  EXPECT_EQ(tally->Add(amount, &text, &total), S_OK);
  std::u16string back(BstrView(text));
  SysFreeString(text);
  return {total, back};
}

LONG PidOf(ITally* tally) {
  LONG pid = 0;
  EXPECT_EQ(tally->ServerPid(&pid), S_OK);
  return pid;
}

// Activation over the transport local servers use unless given another.
class RemoteCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    servers_ = std::make_unique<LocalServers>(LocalServerOptions{.default_surrogate = QV_COM_SURROGATE});
    servers_->Install();
  }
  void TearDown() override {
    servers_.reset();
    CoUninitialize();
    ResetServerProcessForTesting();
  }

  static CComPtr<ITally> Create(REFCLSID clsid) {
    CComPtr<ITally> tally;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_ITally, reinterpret_cast<void**>(&tally)),
              S_OK);
    return tally;
  }

  std::unique_ptr<LocalServers> servers_;
};

TEST_F(RemoteCallTest, OneServerForTwoObjectsCarriesCallsAndEventsAndEndsAfterTheLastRelease) {
  const std::string log = FreshPath("tally.log");
  SetClassText(ClassKey(CLSID_Tally) + u"\\LocalServer32", Quoted(QV_TEST_TALLY_SERVER) + u" " + Quoted(log));

  CComPtr<ITally> first = Create(CLSID_Tally);
  CComPtr<ITally> second = Create(CLSID_Tally);
  ASSERT_TRUE(first && second);
  const std::vector<pid_t> started = LoggedPids(log, "start");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(PidOf(first.get()), started[0]);
  EXPECT_EQ(PidOf(second.get()), started[0]);
  EXPECT_NE(started[0], getpid());

  {
    AdvisedSink sink(first.get());
    EXPECT_EQ(AddTo(first.get(), 5, u"a"), std::make_pair(LONG{5}, std::u16string(u"[a]")));
    EXPECT_EQ(AddTo(first.get(), 2, u""), std::make_pair(LONG{7}, std::u16string(u"[]")));
    EXPECT_EQ(AddTo(second.get(), 4, u"b"), std::make_pair(LONG{4}, std::u16string(u"[b]")));
    // Raised inside each Add on the first object, before it returned.
    EXPECT_EQ(sink.Totals(), (std::vector<LONG>{5, 7}));
  }

  // The class object crosses too; an outer object cannot hold an inner one
  // in another process.
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_Tally, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CComPtr<IUnknown> inner;
  EXPECT_EQ(factory->CreateInstance(first.get(), IID_IUnknown, reinterpret_cast<void**>(&inner)),
            CLASS_E_NOAGGREGATION);
  factory.Release();

  first.Release();
  second.Release();
  ASSERT_TRUE(AwaitProcessEnd(started[0]));
  EXPECT_EQ(LoggedPids(log, "end"), started);  // ended by itself, cleanly
}

TEST_F(RemoteCallTest, AServerKilledDuringACallFailsItAtOnceAndTheNextActivationStartsAnother) {
  const std::string log = FreshPath("tally.log");
  const std::string fifo = FreshPath("inside.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for writing too, so that waiting on it sees no end before the
  // server has written.
  const int signal = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(signal, 0);
  SetClassText(ClassKey(CLSID_Tally) + u"\\LocalServer32", Quoted(QV_TEST_TALLY_SERVER) + u" " + Quoted(log));

  CComPtr<ITally> tally = Create(CLSID_Tally);
  ASSERT_TRUE(tally);
  auto held = std::async(std::launch::async, [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    BSTR path = AllocBstr(text::Utf8ToUtf16(fifo));
    const HRESULT hr = tally->Hold(path);
    SysFreeString(path);
    CoUninitialize();
    return hr;
  });
  pollfd p{signal, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1);  // a guard against a hang only
  char line[64] = {};
  ASSERT_GT(read(signal, line, sizeof line - 1), 0);
  close(signal);
  std::string word;
  pid_t server = 0;
  std::istringstream(line) >> word >> server;
  ASSERT_EQ(word, "inside");
  ASSERT_EQ(LoggedPids(log, "start"), std::vector<pid_t>{server});

  ASSERT_EQ(kill(server, SIGKILL), 0);
  ASSERT_EQ(held.wait_for(std::chrono::seconds(20)), std::future_status::ready);  // a guard only
  EXPECT_EQ(held.get(), remoting::RPC_E_DISCONNECTED);
  LONG pid = 0;
  EXPECT_EQ(tally->ServerPid(&pid), remoting::RPC_E_DISCONNECTED);
  tally.Release();
  ASSERT_TRUE(AwaitProcessEnd(server));

  CComPtr<ITally> again = Create(CLSID_Tally);
  ASSERT_TRUE(again);
  const std::vector<pid_t> started = LoggedPids(log, "start");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(PidOf(again.get()), started[1]);
  EXPECT_NE(started[1], server);
  again.Release();
  ASSERT_TRUE(AwaitProcessEnd(started[1]));
}

TEST_F(RemoteCallTest, TheSurrogateHostServesARegisteredInProcessClass) {
  const std::u16string appid = u"{3C8E5A20-0000-4000-8000-0000000000E1}";
  SetClassText(ClassKey(CLSID_HostedTally) + u"\\InprocServer32", text::Utf8ToUtf16(QV_TEST_HOSTED_TALLY));
  SetClassText(ClassKey(CLSID_HostedTally), appid, u"AppID");
  SetClassText(u"AppID\\" + appid, u"", u"DllSurrogate");

  CComPtr<ITally> tally = Create(CLSID_HostedTally);
  ASSERT_TRUE(tally);
  const pid_t host = PidOf(tally.get());
  EXPECT_NE(host, getpid());
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(host) + "/exe"),
            std::filesystem::canonical(QV_COM_SURROGATE));
  {
    AdvisedSink sink(tally.get());
    EXPECT_EQ(AddTo(tally.get(), 3, u"x"), std::make_pair(LONG{3}, std::u16string(u"[x]")));
    EXPECT_EQ(sink.Totals(), std::vector<LONG>{3});
  }
  tally.Release();
  ASSERT_TRUE(AwaitProcessEnd(host));
}

}  // namespace
}  // namespace qv::local_server::testing
