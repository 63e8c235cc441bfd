// The two sides in two processes: a fresh peer program serves or imports,
// and the test ends it at a point it has observed (never after a delay),
// then checks that nothing hangs and nothing stays held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/remoting/channel.h"
#include "platform/remoting/rpc_errors.h"
#include "tests/platform/remoting/service_object.h"
#include "tests/test_paths.h"

namespace qv::remoting::testing {
namespace {

// The peer program on one end of a socket pair, with a pipe it signals on.
class Peer {
 public:
  explicit Peer(const char* mode) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_), 0);
    EXPECT_EQ(::pipe2(signal_, O_CLOEXEC), 0);
    // Everything the child needs is made before the fork: between fork and
    // exec it only calls what is safe in a copy of a threaded process.
    const std::string fd = std::to_string(socket_[0]);
    const std::string signal = std::to_string(signal_[1]);
    const char* argv[] = {QV_REMOTING_PEER, mode, fd.c_str(), signal.c_str(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::fcntl(socket_[0], F_SETFD, 0);
      ::fcntl(signal_[1], F_SETFD, 0);
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0);
    ::close(socket_[0]);
    ::close(signal_[1]);
  }
  ~Peer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(signal_[0]);
  }

  // This side's end of the socket, to be taken over by a channel.
  int Socket() const { return socket_[1]; }
  // Blocks until the peer signals c.
  void Await(char c) {
    char got = 0;
    ASSERT_EQ(::read(signal_[0], &got, 1), 1);
    ASSERT_EQ(got, c);
  }
  void Kill() { ::kill(pid_, SIGKILL); }
  // Ends the peer and waits until it is gone, its end of the socket closed.
  void KillAndReap() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int socket_[2] = {-1, -1};
  int signal_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(RemotingProcess, WhenTheServerDiesPendingAndLaterCallsFailAtOnce) {
  Peer peer("serve");
  auto client = Channel::Create(peer.Socket());
  CComPtr<IRemoteService> service;
  ASSERT_EQ(client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&service)), S_OK);
  CComPtr<IRemoteCounter> counter;
  ASSERT_EQ(service->NewCounter(3, &counter), S_OK);
  LONG count = 0;
  ASSERT_EQ(counter->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);

  HRESULT pending = S_OK;
  std::thread caller([&] {
    LONG value = 0;
    pending = service->Park(&value);
  });
  peer.Await('p');  // the call is inside the server now
  peer.Kill();
  caller.join();
  EXPECT_EQ(pending, RPC_E_DISCONNECTED);
  EXPECT_EQ(counter->get_Count(&count), RPC_E_DISCONNECTED);
  EXPECT_FALSE(client->Connected());
}

// The null interface is the liveness probe: a live peer answers that it has
// no such interface, a dead one fails the question, which the proxy must
// not answer by itself.
TEST(RemotingProcess, TheNullInterfaceProbesWhetherThePeerLives) {
  Peer peer("serve");
  auto client = Channel::Create(peer.Socket());
  CComPtr<IRemoteService> service;
  ASSERT_EQ(client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&service)), S_OK);
  IUnknown* probe = nullptr;
  EXPECT_EQ(service->QueryInterface(IID_NULL, reinterpret_cast<void**>(&probe)), E_NOINTERFACE);
  EXPECT_EQ(probe, nullptr);
  peer.KillAndReap();
  EXPECT_EQ(service->QueryInterface(IID_NULL, reinterpret_cast<void**>(&probe)), RPC_E_DISCONNECTED);
  EXPECT_EQ(probe, nullptr);
}

TEST(RemotingProcess, WhenTheClientDiesTheServerReleasesEverythingItHeld) {
  const int before = g_live_objects.Count();
  Peer peer("hold");
  IRemoteService* root = CService::Make();
  auto server = Channel::Create(peer.Socket(), root);
  root->Release();
  peer.Await('r');
  EXPECT_EQ(g_live_objects.Count(), before + 3);  // the service and the two counters the peer holds
  peer.Kill();
  server->WaitForPeer();
  EXPECT_EQ(server->ExportedObjects(), 0u);
  g_live_objects.WaitFor(before);  // the counters and the service itself
}

// A text argument, freed after the call.
class Text {
 public:
  explicit Text(std::u16string_view text) : bstr_(AllocBstr(text)) {}
  ~Text() { SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

// A custom-interface sink of this side, which the peer's ledger calls back.
class CNotes : public CComObjectRootEx<CComMultiThreadModel>, public IRemoteNotes {
 public:
  QV_INTERFACE_MAP_BEGIN(CNotes)
    QV_INTERFACE(IRemoteNotes)
  QV_INTERFACE_MAP_END()

  HRESULT Noted(BSTR text, LONG* seen) override {
    heard = BstrView(text);
    heard_on = std::this_thread::get_id();
    *seen += 10;
    return S_OK;
  }

  std::u16string heard;
  std::thread::id heard_on;
};

// A ledger of the peer process, reached through the service as IUnknown and
// asked for its custom interface.
CComPtr<IRemoteLedger2> NewLedger(IRemoteService* service) {
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(service->NewLedger(&unknown), S_OK);
  CComPtr<IRemoteLedger2> ledger;
  if (unknown) {
    EXPECT_EQ(unknown->QueryInterface(IID_IRemoteLedger2, reinterpret_cast<void**>(&ledger)), S_OK);
  }
  return ledger;
}

SAFEARRAY* Longs(std::initializer_list<LONG> values) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 1};
  SAFEARRAY* array = SafeArrayCreate(VT_I4, 1, &bound);
  LONG i = 1;
  for (LONG v : values) {
    SafeArrayPutElement(array, &i, &v);
    ++i;
  }
  return array;
}

std::vector<std::u16string> Texts(SAFEARRAY* array) {
  std::vector<std::u16string> texts;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(array, 1, &lo);
  SafeArrayGetUBound(array, 1, &hi);
  for (LONG i = lo; i <= hi; ++i) {
    BSTR text = nullptr;
    SafeArrayGetElement(array, &i, &text);
    texts.emplace_back(BstrView(text));
    SysFreeString(text);
  }
  return texts;
}

class RemotingCustomInterfaces : public ::testing::Test {
 protected:
  RemotingCustomInterfaces() : peer_("serve"), client_(Channel::Create(peer_.Socket())) {
    EXPECT_EQ(client_->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&service_)), S_OK);
  }

  Peer peer_;
  std::shared_ptr<Channel> client_;
  CComPtr<IRemoteService> service_;
};

TEST_F(RemotingCustomInterfaces, ArgumentsAndResultsCrossTypedByTheMember) {
  CComPtr<IRemoteLedger2> ledger = NewLedger(service_.get());
  ASSERT_TRUE(ledger);
  SAFEARRAY* amounts = Longs({5, 7, -2});
  LONG total = -1;
  SAFEARRAY* entries = reinterpret_cast<SAFEARRAY*>(0x1);  // an [out] is cleared before the call
  ASSERT_EQ(ledger->Append(Text(u"rent"), amounts, &total, &entries), S_OK);
  EXPECT_EQ(total, 10);
  ASSERT_TRUE(entries);
  SafeArrayDestroy(entries);
  ASSERT_EQ(ledger->Append(nullptr, amounts, &total, &entries), S_OK);  // a null text stays one
  EXPECT_EQ(total, 20);
  EXPECT_EQ(Texts(entries), (std::vector<std::u16string>{u"rent", u""}));
  SafeArrayDestroy(entries);
  SafeArrayDestroy(amounts);

  // [in, out]: the callee's new text replaces (and frees) the caller's.
  BSTR name = AllocBstr(u"household");
  VARIANT previous;
  VariantInit(&previous);
  ASSERT_EQ(ledger->Rename(&name, &previous), S_OK);
  EXPECT_EQ(BstrView(name), u"renamed household");
  ASSERT_EQ(previous.vt, VT_BSTR);
  EXPECT_EQ(BstrView(previous.bstrVal), u"ledger");
  SysFreeString(name);
  VariantClear(&previous);

  // A member of the base interface, reached through the derived one's
  // proxy, and an interface result that is the same object again.
  CComPtr<IRemoteLedger2> same;
  ASSERT_EQ(ledger->Same(&same), S_OK);
  EXPECT_EQ(same.get(), ledger.get());
  IRemoteLedger* base = ledger.get();
  ASSERT_EQ(base->Append(Text(u"food"), amounts = Longs({1}), &total, &entries), S_OK);
  EXPECT_EQ(total, 21);
  SafeArrayDestroy(entries);
  SafeArrayDestroy(amounts);
}

TEST_F(RemotingCustomInterfaces, AnInterfaceArgumentIsCalledBackOnTheCallingThread) {
  CComPtr<IRemoteLedger2> ledger = NewLedger(service_.get());
  ASSERT_TRUE(ledger);
  CComObject<CNotes>* notes = nullptr;
  ASSERT_EQ(CComObject<CNotes>::CreateInstance(&notes), S_OK);
  CComPtr<IRemoteNotes> held(notes);
  LONG seen = 0;
  ASSERT_EQ(ledger->Tell(notes, Text(u"audit"), &seen), S_OK);
  EXPECT_EQ(seen, 11);  // the peer's 1, then this side's callback added 10
  EXPECT_EQ(notes->heard, u"audit");
  EXPECT_EQ(notes->heard_on, std::this_thread::get_id());
}

TEST_F(RemotingCustomInterfaces, AFailureComesBackWithItsErrorInformation) {
  CComPtr<IRemoteLedger2> ledger = NewLedger(service_.get());
  ASSERT_TRUE(ledger);
  EXPECT_EQ(ledger->Refuse(Text(u"closed for the year")), kLedgerRefusal);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr, source = nullptr;
  info->GetDescription(&description);
  info->GetSource(&source);
  EXPECT_EQ(BstrView(description), u"closed for the year");
  EXPECT_EQ(BstrView(source), u"Ledger");
  SysFreeString(description);
  SysFreeString(source);
}

TEST_F(RemotingCustomInterfaces, WhenTheServerDiesAPendingCallFailsAtOnce) {
  CComPtr<IRemoteLedger2> ledger = NewLedger(service_.get());
  ASSERT_TRUE(ledger);
  HRESULT pending = S_OK;
  LONG value = -1;
  std::thread caller([&] { pending = ledger->Wait(&value); });
  peer_.Await('p');  // the call is inside the server now
  peer_.Kill();
  caller.join();
  EXPECT_EQ(pending, RPC_E_DISCONNECTED);
  EXPECT_EQ(value, 0);  // the [out] was cleared and never written
  BSTR name = AllocBstr(u"kept");
  VARIANT previous;
  VariantInit(&previous);
  EXPECT_EQ(ledger->Rename(&name, &previous), RPC_E_DISCONNECTED);
  EXPECT_EQ(BstrView(name), u"kept");  // an [in, out] is left alone
  SysFreeString(name);
}

}  // namespace
}  // namespace qv::remoting::testing
