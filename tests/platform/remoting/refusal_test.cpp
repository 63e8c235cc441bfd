// A peer that sends what it should not: requests for objects that were
// never exported, unknown members, bodies that end early, stray replies and
// releases; each is answered with a failure or ignored and the connection
// goes on. A header outside the format ends the connection instead.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include "platform/remoting/channel.h"
#include "platform/remoting/message.h"
#include "platform/remoting/rpc_errors.h"
#include "tests/platform/remoting/remoting_fixture.h"
#include "tests/platform/remoting/service_object.h"

namespace qv::remoting::testing {
namespace {

// The peer's end of the socket, written and read by hand.
class RawPeer {
 public:
  RawPeer() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    IRemoteService* root = CService::Make();
    server = Channel::Create(fds[0], root);
    root->Release();
    fd_ = fds[1];
  }
  ~RawPeer() {
    server->Close();
    ::close(fd_);
  }

  void Send(MessageType type, std::uint64_t call, const std::vector<std::uint8_t>& body) {
    SendHeader(static_cast<std::uint32_t>(body.size()), static_cast<std::uint8_t>(type), call);
    if (!body.empty()) {
      ASSERT_EQ(::send(fd_, body.data(), body.size(), MSG_NOSIGNAL), static_cast<ssize_t>(body.size()));
    }
  }
  void SendHeader(std::uint32_t length, std::uint8_t type, std::uint64_t call) {
    std::uint8_t head[kHeaderSize] = {};
    std::memcpy(head, &length, 4);
    head[4] = type;
    std::memcpy(head + 8, &call, 8);
    const std::uint64_t chain = 0x100;
    std::memcpy(head + 16, &chain, 8);
    ASSERT_EQ(::send(fd_, head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
  }
  // The result of the reply to `call`; false when the connection ended.
  bool Reply(std::uint64_t call, HRESULT* hr) {
    std::uint8_t head[kHeaderSize];
    if (!ReadExact(head, sizeof head)) return false;
    const auto header = ParseHeader(std::span<const std::uint8_t, kHeaderSize>(head));
    EXPECT_TRUE(header);
    EXPECT_EQ(header->type, MessageType::kReply);
    EXPECT_EQ(header->call_id, call);
    std::vector<std::uint8_t> body(header->length);
    if (!ReadExact(body.data(), body.size())) return false;
    std::int32_t result = 0;
    std::memcpy(&result, body.data(), sizeof result);
    *hr = result;
    return true;
  }
  // The next message other than a release, with its body; false when the
  // connection ended.
  bool Next(MessageHeader* header, std::vector<std::uint8_t>* body) {
    for (;;) {
      std::uint8_t head[kHeaderSize];
      if (!ReadExact(head, sizeof head)) return false;
      const auto parsed = ParseHeader(std::span<const std::uint8_t, kHeaderSize>(head));
      if (!parsed) return false;
      body->assign(parsed->length, 0);
      if (!ReadExact(body->data(), body->size())) return false;
      if (parsed->type == MessageType::kRelease) continue;
      *header = *parsed;
      return true;
    }
  }
  bool ReadExact(void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size) {
      const ssize_t n = ::recv(fd_, p, size, 0);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Answers the request `to` with `body`, and `after` in the same send.
  void Answer(const MessageHeader& to, std::vector<std::uint8_t> body, const std::vector<std::uint8_t>& after = {}) {
    const MessageHeader reply{static_cast<std::uint32_t>(body.size()), MessageType::kReply, to.call_id, to.chain};
    std::uint8_t head[kHeaderSize];
    WriteHeader(reply, head);
    body.insert(body.begin(), head, head + kHeaderSize);
    body.insert(body.end(), after.begin(), after.end());
    ASSERT_EQ(::send(fd_, body.data(), body.size(), MSG_NOSIGNAL), static_cast<ssize_t>(body.size()));
  }

  int Fd() const { return fd_; }

  std::shared_ptr<Channel> server;

 private:
  int fd_ = -1;
};

std::vector<std::uint8_t> Request(std::uint64_t object, std::uint16_t method, std::vector<std::uint8_t> rest = {}) {
  std::vector<std::uint8_t> body(10 + rest.size());
  std::memcpy(body.data(), &object, 8);
  std::memcpy(body.data() + 8, &method, 2);
  if (!rest.empty()) std::memcpy(body.data() + 10, rest.data(), rest.size());
  return body;
}

std::vector<std::uint8_t> Iid(const IID& iid) {
  std::vector<std::uint8_t> bytes(sizeof iid);
  std::memcpy(bytes.data(), &iid, sizeof iid);
  return bytes;
}

// A custom member's request: the face, the member's place, its arguments.
std::vector<std::uint8_t> Member(const IID& face, std::uint32_t index, std::vector<std::uint8_t> args = {}) {
  std::vector<std::uint8_t> bytes = Iid(face);
  bytes.resize(bytes.size() + 4);
  std::memcpy(bytes.data() + bytes.size() - 4, &index, 4);
  bytes.insert(bytes.end(), args.begin(), args.end());
  return bytes;
}

TEST(RemotingRefusal, BadRequestsAreAnsweredWithAFailureAndTheConnectionGoesOn) {
  RawPeer peer;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> body;
    HRESULT expected;
  };
  const Case cases[] = {
      {"object never exported", Request(77, 1, Iid(IID_IRemoteService)), CO_E_OBJNOTCONNECTED},
      {"unknown member", Request(0, 99), RPC_X_BAD_STUB_DATA},
      {"body shorter than its request", Request(0, 1, {1, 2, 3}), RPC_X_BAD_STUB_DATA},
      {"trailing bytes", Request(0, 1, [] { auto b = Iid(IID_IUnknown); b.push_back(0); return b; }()),
       RPC_X_BAD_STUB_DATA},
      {"no object id", {1, 2}, RPC_X_BAD_STUB_DATA},
      {"invoke with more arguments than it holds", Request(0, 3, {1, 0, 0, 0, 0, 4, 0, 0, 1, 0, 0xFF, 0xFF, 0, 0,
                                                                  0, 0, 0, 0}),
       RPC_X_BAD_STUB_DATA},
      {"interface the object lacks", Request(0, 1, Iid(IID_IConnectionPoint)), E_NOINTERFACE},
      {"class object member of an object that is none", Request(0, 8, Iid(IID_IRemoteService)), E_NOINTERFACE},
      {"lock flag outside 0 and 1", Request(0, 9, {2, 0, 0, 0}), RPC_X_BAD_STUB_DATA},
      {"custom member of a dispatch interface", Request(0, 10, Member(IID_IRemoteService, 0)), E_NOINTERFACE},
      {"custom member of an interface the object lacks",
       Request(0, 10, Member(IID_IRemoteLedger, 3, {8, 0, 0xFF, 0xFF, 0xFF, 0xFF})), E_NOINTERFACE},
      {"custom member beyond the interface's chain", Request(0, 10, Member(IID_IRemoteLedger, 4)),
       RPC_X_BAD_STUB_DATA},
      {"custom member's argument of another type",
       Request(0, 10, Member(IID_IRemoteLedger, 3, {3, 0, 1, 0, 0, 0})), RPC_X_BAD_STUB_DATA},
      {"custom member without its arguments", Request(0, 10, Member(IID_IRemoteLedger, 3)), RPC_X_BAD_STUB_DATA},
  };
  std::uint64_t call = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer.Send(MessageType::kRequest, call, c.body);
    HRESULT hr = S_OK;
    ASSERT_TRUE(peer.Reply(call, &hr));
    EXPECT_EQ(hr, c.expected);
    ++call;
  }
  // Ignored: a reply nobody waits for, a release of an unknown object.
  peer.Send(MessageType::kReply, 12345, {0, 0, 0, 0});
  std::vector<std::uint8_t> release(12, 0);
  release[0] = 55;
  peer.Send(MessageType::kRelease, 0, release);
  peer.Send(MessageType::kRequest, call, Request(0, 1, Iid(IID_IRemoteService)));
  HRESULT hr = E_FAIL;
  ASSERT_TRUE(peer.Reply(call, &hr));
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(peer.server->Connected());
}

// Appends the bytes of a value as they lie in memory.
template <class T>
void Put(std::vector<std::uint8_t>& bytes, T value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + sizeof value);
}

// A late-bound call's arguments: the member, no named arguments, each value
// (given as its bytes, type first) passed by value, the result wanted.
std::vector<std::uint8_t> Invoke(DISPID member, const std::vector<std::vector<std::uint8_t>>& values) {
  std::vector<std::uint8_t> bytes;
  Put<std::int32_t>(bytes, member);
  Put<std::uint32_t>(bytes, 0);
  Put<std::uint16_t>(bytes, DISPATCH_METHOD);
  Put<std::uint32_t>(bytes, static_cast<std::uint32_t>(values.size()));
  Put<std::uint32_t>(bytes, 0);
  for (const auto& value : values) {
    bytes.push_back(0);
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
  bytes.push_back(1);
  return bytes;
}

// An object of the peer names one interface. A peer that names it again as
// another (here a custom interface's object as an IDispatch, whose members
// it does not have) is refused, never handed out as that interface.
TEST(RemotingRefusal, AnObjectOfThePeerIsTakenOnlyAsTheInterfaceItCameAs) {
  RawPeer peer;
  MessageHeader header;
  std::vector<std::uint8_t> body;
  // A ledger of the service: result, no error information, argument error,
  // then the IUnknown: its type, the sender's kind and its id.
  peer.Send(MessageType::kRequest, 1, Request(0, 3, Invoke(13, {})));
  ASSERT_TRUE(peer.Next(&header, &body));
  ASSERT_EQ(header.call_id, 1u);
  ASSERT_EQ(body.size(), 4u + 1 + 4 + 2 + 1 + 8);
  std::uint64_t ledger = 0;
  std::memcpy(&ledger, body.data() + 12, 8);

  // Tell, with notes of this peer's (object 77): the ledger calls them, and
  // holds them as IRemoteNotes while the call waits here.
  std::vector<std::uint8_t> tell;
  tell.push_back(1);
  Put<std::uint64_t>(tell, 77);
  Put<std::uint16_t>(tell, VT_BSTR);
  Put<std::uint32_t>(tell, 0);  // an empty text
  peer.Send(MessageType::kRequest, 2, Request(ledger, 10, Member(IID_IRemoteLedger, 2, tell)));
  ASSERT_TRUE(peer.Next(&header, &body));
  ASSERT_EQ(header.type, MessageType::kRequest);
  const MessageHeader noted = header;

  // Meanwhile the same object as the text of Describe, typed as IDispatch.
  std::vector<std::uint8_t> number{3, 0, 1, 0, 0, 0};
  std::vector<std::uint8_t> object{VT_DISPATCH, 0, 1};
  Put<std::uint64_t>(object, 77);
  peer.Send(MessageType::kRequest, 3,
            Request(0, 3, Invoke(2, {number, number, number, object, number, number})));
  ASSERT_TRUE(peer.Next(&header, &body));
  EXPECT_EQ(header.call_id, 3u);
  std::int32_t hr = 0;
  ASSERT_GE(body.size(), 4u);
  std::memcpy(&hr, body.data(), 4);
  EXPECT_EQ(hr, RPC_X_BAD_STUB_DATA);

  // The notes refuse; the ledger's call ends with that and the connection
  // goes on.
  std::vector<std::uint8_t> refusal;
  Put<std::int32_t>(refusal, E_ACCESSDENIED);
  refusal.push_back(0);
  peer.Answer(noted, refusal);
  ASSERT_TRUE(peer.Next(&header, &body));
  EXPECT_EQ(header.call_id, 2u);
  std::memcpy(&hr, body.data(), 4);
  EXPECT_EQ(hr, E_ACCESSDENIED);
  EXPECT_TRUE(peer.server->Connected());
}

// An object of this side coming home is taken as the interface it went out
// as, or as what the object answers itself: a custom-interface object named
// as an IDispatch is refused, never handed to a member (or called) as one.
TEST(RemotingRefusal, AnObjectComingHomeIsTakenOnlyAsWhatItAnswers) {
  RawPeer peer;
  MessageHeader header;
  std::vector<std::uint8_t> body;
  std::uint64_t call = 1;
  // The object id of what a late-bound call of the root answers: result,
  // no error information, argument error, then the value's type, kind, id.
  auto returned = [&](DISPID member, const std::vector<std::vector<std::uint8_t>>& values, HRESULT* hr) {
    peer.Send(MessageType::kRequest, call, Request(0, 3, Invoke(member, values)));
    EXPECT_TRUE(peer.Next(&header, &body));
    EXPECT_EQ(header.call_id, call);
    ++call;
    std::int32_t result = E_FAIL;
    if (body.size() >= 4) std::memcpy(&result, body.data(), 4);
    *hr = result;
    std::uint64_t id = 0;
    if (SUCCEEDED(result) && body.size() == 4u + 1 + 4 + 2 + 1 + 8) std::memcpy(&id, body.data() + 12, 8);
    return id;
  };
  auto coming_home = [](VARTYPE vt, std::uint64_t id) {
    std::vector<std::uint8_t> value;
    Put<std::uint16_t>(value, vt);
    value.push_back(2);  // an object of the receiver
    Put<std::uint64_t>(value, id);
    return value;
  };
  HRESULT hr = E_FAIL;
  const std::uint64_t ledger = returned(13, {}, &hr);  // NewLedger, out as IUnknown
  ASSERT_NE(ledger, 0u);
  std::vector<std::uint8_t> start{3, 0, 5, 0, 0, 0};
  const std::uint64_t counter = returned(5, {start}, &hr);  // NewCounter, out as IDispatch
  ASSERT_NE(counter, 0u);

  struct Case {
    const char* what;
    VARTYPE vt;
    std::uint64_t id;
    HRESULT expected;
  };
  const Case cases[] = {
      {"custom object as IDispatch", VT_DISPATCH, ledger, RPC_X_BAD_STUB_DATA},
      {"custom object as the IUnknown it went out as", VT_UNKNOWN, ledger, S_OK},
      {"dispatch object as its IUnknown", VT_UNKNOWN, counter, S_OK},
      {"dispatch object as the IDispatch it went out as", VT_DISPATCH, counter, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t echoed = returned(1, {coming_home(c.vt, c.id)}, &hr);  // Echo
    EXPECT_EQ(hr, c.expected);
    if (FAILED(hr)) continue;
    EXPECT_NE(echoed, 0u);
    // Whatever went out again can be called as what it is.
    peer.Send(MessageType::kRequest, call, Request(echoed, 3, Invoke(1, {})));
    ASSERT_TRUE(peer.Next(&header, &body));
    EXPECT_EQ(header.call_id, call);
    ++call;
  }
  EXPECT_TRUE(peer.server->Connected());
}

// An interface reference to an object of a third party (a proxy of another
// connection) is keyed by the object's identity, which that party answers.
// While it takes its time, calls on this connection go on.
TEST(RemotingRefusal, AnIdentityAskedOfAHungPeerHoldsUpNoOtherConnection) {
  RawPeer hung;  // answers by hand, here only when the test says so
  MessageHeader header;
  std::vector<std::uint8_t> body;
  CComPtr<IDispatch> remote;
  auto imported = std::async(std::launch::async, [&] {
    return hung.server->ImportRoot(IID_IDispatch, reinterpret_cast<void**>(&remote));
  });
  ASSERT_TRUE(hung.Next(&header, &body));
  std::vector<std::uint8_t> root{0, 0, 0, 0, 0, 1};  // S_OK, no error information, the sender's object
  Put<std::uint64_t>(root, 5);
  hung.Answer(header, root);
  ASSERT_EQ(imported.get(), S_OK);

  ChannelPair pair;
  pair.service->Keep(remote.get());
  CComPtr<IRemoteService> service = pair.Import();
  auto kept = std::async(std::launch::async, [&] {
    CComPtr<IDispatch> object;
    return service->get_Kept(&object);
  });
  // The server asks the hung peer for the kept object's identity ...
  ASSERT_TRUE(hung.Next(&header, &body));
  ASSERT_EQ(header.type, MessageType::kRequest);
  std::uint16_t method = 0;
  ASSERT_GE(body.size(), 10u);
  std::memcpy(&method, body.data() + 8, 2);
  EXPECT_EQ(method, static_cast<std::uint16_t>(Method::kQueryInterface));
  // ... and meanwhile answers another call on the client's connection. The
  // limit only turns a hang into a failure.
  auto label = std::async(std::launch::async, [&] {
    BSTR text = nullptr;
    const HRESULT hr = service->get_Label(&text);
    SysFreeString(text);
    return hr;
  });
  EXPECT_EQ(label.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  std::vector<std::uint8_t> identity{0, 0, 0, 0, 0, 1};
  Put<std::uint64_t>(identity, 6);
  hung.Answer(header, identity);
  EXPECT_EQ(label.get(), S_OK);
  EXPECT_EQ(kept.get(), S_OK);
}

// A reply that came whole answers its call, even when what follows it (read
// with it, here in the same send) ends the connection.
TEST(RemotingRefusal, AReplyBeforeAHeaderOutsideTheFormatStillAnswersItsCall) {
  RawPeer peer;
  MessageHeader header;
  std::vector<std::uint8_t> body;
  CComPtr<IDispatch> remote;
  auto imported = std::async(std::launch::async, [&] {
    return peer.server->ImportRoot(IID_IDispatch, reinterpret_cast<void**>(&remote));
  });
  ASSERT_TRUE(peer.Next(&header, &body));
  // A refusal: its answer needs nothing of the connection once it is read.
  std::vector<std::uint8_t> refusal;
  Put<std::int32_t>(refusal, E_ACCESSDENIED);
  refusal.push_back(0);  // no error information
  std::vector<std::uint8_t> unknown_type(kHeaderSize, 0);
  unknown_type[4] = 9;
  peer.Answer(header, refusal, unknown_type);
  EXPECT_EQ(imported.get(), E_ACCESSDENIED);
  peer.server->WaitForPeer();
  EXPECT_FALSE(peer.server->Connected());
}

TEST(RemotingRefusal, AHeaderOutsideTheFormatEndsTheConnection) {
  struct Case {
    const char* what;
    std::uint8_t type;
    std::uint32_t length;
  };
  const Case cases[] = {{"unknown type", 9, 0}, {"body above the limit", 1, kMaxBody + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = g_live_objects.Count();
    {
      RawPeer peer;
      peer.SendHeader(c.length, c.type, 1);
      HRESULT hr = S_OK;
      EXPECT_FALSE(peer.Reply(1, &hr));  // the server closed the socket
      peer.server->WaitForPeer();
      EXPECT_FALSE(peer.server->Connected());
    }
    g_live_objects.WaitFor(before);
  }
}

}  // namespace
}  // namespace qv::remoting::testing
