// Re-sends by the request's identity: a request whose connection fails
// before any of its answer came goes out again with the same text, so with
// the same GUID, and the gateway answers the second from the answer it
// kept: nothing runs twice and nothing is lost, with or without a session
// to poll in. Once a packet header came the request is not sent again. A
// retry packet means "send it again" whatever the status, and a poll that
// finds no answer pending sends the request again, once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "tests/gateway/lib/answer.h"
#include "tests/gateway/lib/forward_proxy.h"
#include "tests/transport/request/fake_link_object.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;
using gateway::Exchange;
using gateway::GatewayRequest;
using gateway::Outcome;
using gateway::Packet;
using gateway::Reply;
using std::chrono::milliseconds;

class Resend : public RequestThreadTest {
 protected:
  std::vector<GatewayRequest> Requests() { return gateway_.Log().Requests(); }
  // CreateBug answers with `reply(run)`, run counting from 1.
  void ServeCreate(std::function<Reply(int run)> reply) {
    runs_ = 0;
    gateway_.Handle(u"CreateBug", [this, reply = std::move(reply)](const GatewayRequest&) { return reply(++runs_); });
  }
  void ServeCreate(Reply reply) {
    ServeCreate([reply = std::move(reply)](int) { return reply; });
  }
  std::atomic<int> runs_{0};
};

std::u16string Session(LONG session) { return session == -1 ? u"no session" : u"in a session"; }

TEST_F(Resend, AConnectionLostBeforeTheAnswerSendsTheSameRequestAgain) {
  const std::string big(5000, 'x');
  struct Case {
    const char* name;
    Exchange before;  // the answer that leaves the connection kept
    Exchange create;  // what the server answers when it carries CreateBug out
    std::u16string answer;
    Outcome first;   // the gateway's outcome of the request's first send
    Outcome second;  // and of the same request sent again
  };
  const Case cases[] = {
      {"closed after reading, before the status line", Exchange::Final("first"),
       Exchange::Final("created").CloseBeforeStatus(), u"created", Outcome::kAnswered, Outcome::kKeptAnswer},
      {"closed idle, before reading the request", Exchange::Final("first").CloseWhenIdle(),
       Exchange::Final("created"), u"created", Outcome::kNeverRead, Outcome::kAnswered},
  };
  // Without a session there is nothing to poll in (Login, GetServerSettings).
  for (const LONG session : {7, -1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(text::Utf16ToUtf8(Session(session)));
      gateway_.Log().Clear();
      gateway_.Serve(u"GetBugValue", Reply(c.before));
      ServeCreate(Reply(c.create));
      auto first = Post(Metadata(u"GetBugValue", session));
      first->WaitFor();
      ASSERT_EQ(first->GetAnswer(), u"first");
      const milliseconds slept = clock_.TotalSlept();
      auto thread = Post(Metadata(u"CreateBug", session));
      thread->WaitFor();
      EXPECT_EQ(thread->GetAnswer(), c.answer);
      EXPECT_FALSE(thread->SignatureFailed());
      EXPECT_FALSE(thread->HasKeptException());
      EXPECT_EQ(runs_.load(), 1) << "carried out once";
      // Sent again at once, 30 ms later, not polled for.
      EXPECT_EQ(clock_.TotalSlept() - slept, milliseconds(30));
      const auto requests = Requests();
      ASSERT_EQ(requests.size(), 3u);
      EXPECT_EQ(requests[1].Function(), u"CreateBug");
      EXPECT_EQ(requests[1].outcome, c.first);
      EXPECT_EQ(requests[2].Function(), u"CreateBug");
      EXPECT_EQ(requests[2].outcome, c.second);
      EXPECT_EQ(requests[2].call->requestGuid, requests[1].call->requestGuid);
      EXPECT_EQ(requests[2].body, requests[1].body);
    }
  }
}

// A packet header came, so the server read the request and was answering
// it: a server that keeps no answer would carry the request out again if
// it were sent again. A final answer cut in its body is an answer that
// cannot be read (the caller reports it as such); nothing is sent after it,
// with or without a session.
TEST_F(Resend, AnAnswerCutAfterItsPacketSizeIsNotSentAgain) {
  const std::string big(5000, 'x');
  const struct {
    const char* name;
    Exchange create;
  } cases[] = {
      {"cut in the final packet", Exchange::Packets({Packet::Final(big)}).DropAfter(20)},
      {"cut in the final packet after a progress packet",
       Exchange::Packets({Packet::Progress("half way"), Packet::Final(big)}).DropAfter(40)},
  };
  for (const LONG session : {7, -1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(text::Utf16ToUtf8(Session(session)));
      gateway_.Log().Clear();
      ServeCreate(Reply(c.create));
      auto thread = Post(Metadata(u"CreateBug", session));
      thread->WaitFor();
      EXPECT_TRUE(thread->SignatureFailed());
      EXPECT_EQ(runs_.load(), 1);
      const auto requests = Requests();
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].Function(), u"CreateBug");
      EXPECT_EQ(requests[0].outcome, Outcome::kAnswered);
    }
  }
}

TEST_F(Resend, AProxyThatClosesAfterEachAnswerLosesNoRequest) {
  // The proxy ends its client connection after every answer, just as the
  // client sends the next request on it: that request never reaches the
  // server, and the client cannot tell it from one the server read.
  gateway::ProxyOptions options;
  options.closeAfterEachAnswer = true;
  gateway::ForwardProxy proxy(options);
  object_->properties.Proxy.SetProxyInfo(u"127.0.0.1", text::Utf8ToUtf16(std::to_string(proxy.Port())), false);
  const struct {
    std::u16string function;
    LONG session;
  } calls[] = {{u"GetServerSettings", -1}, {u"Login", -1}, {u"ConnectProject", 7}, {u"GetBugValue", 7}};
  std::atomic<int> runs{0};
  for (const auto& call : calls) {
    gateway_.Handle(call.function, [&runs, function = call.function](const GatewayRequest&) {
      ++runs;
      return Reply(Exchange::Final(text::Utf16ToUtf8(function) + " done"));
    });
  }
  for (const auto& call : calls) {
    auto thread = Post(Metadata(call.function, call.session));
    thread->WaitFor();
    EXPECT_EQ(thread->GetAnswer(), call.function + u" done");
    EXPECT_FALSE(thread->HasKeptException());
  }
  EXPECT_EQ(runs.load(), 4);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 4u) << "every request reached the server once";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Function(), calls[i].function);
    EXPECT_EQ(requests[i].outcome, Outcome::kAnswered);
  }
  // Each request after the first came first on a connection the proxy had
  // given up, then again on a new one.
  const auto entries = proxy.Log();
  ASSERT_EQ(entries.size(), 7u);
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].givenUp, i % 2 == 1) << i;
}

TEST_F(Resend, ARetryPacketSendsTheRequestAgainWhateverTheStatus) {
  for (const int status : {200, 500, 503}) {
    SCOPED_TRACE(status);
    gateway_.Log().Clear();
    Exchange retry = Exchange::Packets({Packet::Retry()});
    retry.status = status;
    ServeCreate(Reply(retry).Then(Exchange::Final("created")));
    auto thread = Post(Metadata(u"CreateBug"));
    thread->WaitFor();
    EXPECT_EQ(thread->GetAnswer(), u"created");
    EXPECT_FALSE(thread->HasKeptException());
    EXPECT_EQ(runs_.load(), 1);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, status);
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(requests[1].outcome, Outcome::kPending);
  }
}

TEST_F(Resend, AServerThatKeepsAskingForTheRequestIsGivenUpAfterTenSends) {
  ServeCreate([](int) {
    Exchange retry = Exchange::Packets({Packet::Retry()});
    retry.status = 503;
    return Reply(retry);
  });
  auto thread = Post(Metadata(u"CreateBug"));
  thread->WaitFor();
  // No answer: the caller reports the server gone during the call.
  EXPECT_EQ(thread->GetAnswer(), u"");
  EXPECT_EQ(runs_.load(), 10);
  EXPECT_EQ(Requests().size(), 10u);
}

TEST_F(Resend, APollThatFindsNoAnswerPendingSendsTheRequestAgainOnce) {
  // The server said the answer would come (a switch), then a poll finds
  // nothing pending under the GUID: it lost the request, which goes out
  // again with the same text. A server that keeps losing it ends the
  // request without an answer instead of going round.
  const Reply noAnswer = Answer::Error(1, u"No answer is pending");
  const Reply retry = Reply(Exchange::Packets({Packet::Retry()}));
  struct Case {
    const char* name;
    Reply poll;
    int switches;  // runs of CreateBug answered with a switch
    std::u16string answer;
    std::vector<std::u16string> functions;
  };
  const Case cases[] = {
      {"an error record", noAnswer, 1, u"created", {u"CreateBug", u"GetProgressData", u"CreateBug"}},
      {"a retry packet", retry, 1, u"created", {u"CreateBug", u"GetProgressData", u"CreateBug"}},
      {"lost again", noAnswer, 2, u"",
       {u"CreateBug", u"GetProgressData", u"CreateBug", u"GetProgressData"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.Log().Clear();
    gateway_.Serve(u"GetProgressData", c.poll);
    ServeCreate([switches = c.switches](int run) {
      return run <= switches ? Reply(Exchange::Packets({Packet::Switch()})) : Reply(Exchange::Final("created"));
    });
    auto thread = Post(Metadata(u"CreateBug"));
    thread->WaitFor();
    EXPECT_EQ(thread->GetAnswer(), c.answer);
    EXPECT_FALSE(thread->HasKeptException());
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), c.functions.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].Function(), c.functions[i]) << i;
      EXPECT_EQ(requests[i].call->requestGuid, requests[0].call->requestGuid) << i;
      if (requests[i].Function() == u"CreateBug") {
        EXPECT_EQ(requests[i].body, requests[0].body) << i;
      }
    }
  }
}

}  // namespace
}  // namespace qv::transport::testing
