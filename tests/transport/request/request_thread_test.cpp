// The plain request thread against the loopback gateway: framing of the
// answer, polls, failures, signature, reports and cookies (re-sends after
// a failed connection: resend_test.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/signature.h"
#include "tests/transport/request/fake_link_object.h"
#include "transport/errors/transport_errors.h"

namespace qv::transport::testing {
namespace {

using gateway::Exchange;
using gateway::GatewayRequest;
using gateway::Packet;
using gateway::Reply;
using std::chrono::milliseconds;

// Replies are scripted on the loopback gateway, a request is posted through the fixture, and once
// the thread has ended the outcome is read from the thread, the gateway's log and object_. Pauses
// and time-outs run on clock_, which a test can move forward by hand; its total sleep tells how
// the thread went on, such as 0 ms for an immediate retry and 1000 ms for a poll after a switch.
// Where a reply is held before its headers, the test waits until that gate is reached before it
// moves the clock or cancels, and opens the gate after the thread has ended.
class RequestThread : public RequestThreadTest {
 protected:
  // Returns a copy of the log as it stands now, so take it after WaitFor, when the thread has no
  // more requests to send.
  std::vector<GatewayRequest> Requests() { return gateway_.Log().Requests(); }
  static std::string Utf8(const std::u16string& text) { return text::Utf16ToUtf8(text); }
};

TEST_F(RequestThread, AnswerIsThePayloadOfTheFinalPacket) {
  struct Case {
    const char* name;
    Exchange exchange;
    std::string answer;
    bool compressed = false;  // the request offers gzip
  };
  Exchange split = Exchange::Packets({Packet::Final("0123456789")});
  split.Split(4);  // "<R,1" and then "0>0123456789"
  Exchange slow = Exchange::Packets({Packet::Final(std::string(100000, 'z'))});
  // The body is "<R,100000>" plus the payload, 100010 bytes, so the cuts at 3000 and 70000 both
  // fall inside the payload.
  slow.Split(3000).Split(70000);
  // A euro sign is three bytes: the cuts fall inside characters.
  std::string euros;
  for (int i = 0; i < 30000; ++i) euros += "\xE2\x82\xAC";
  Exchange multiByte = Exchange::Packets({Packet::Final(euros)});
  // The header "<R,90000>" takes 9 bytes, so the first cut leaves 2992 payload bytes: 997 whole
  // characters and one byte of the next. Decoding piece by piece would damage that character.
  multiByte.Split(3001).Split(70002);
  Exchange chunked = Exchange::Final("by chunks");
  chunked.chunkedTransfer = true;
  Exchange gzipped = Exchange::Final("compressed answer");
  gzipped.gzip = gateway::GzipMode::kWhenAccepted;
  const Case cases[] = {
      {"final", Exchange::Final("hello"), "hello"},
      {"header split across chunks", split, "0123456789"},
      {"large answer in pieces", slow, std::string(100000, 'z')},
      {"characters cut by the pieces", multiByte, euros},
      {"chunked transfer", chunked, "by chunks"},
      {"gzip", gzipped, "compressed answer", true},
  };
  for (const Case& c : cases) {
    // The passes share one gateway and one function name, so each relies on its own Serve taking
    // the place of the one before.
    gateway_.Serve(u"GetBugValue", Reply(c.exchange));
    auto metadata = Metadata(u"GetBugValue");
    metadata.AcceptCompressed = c.compressed;
    auto thread = Post(metadata);
    thread->WaitFor();
    // The raw UTF-8 bytes and the converted text are checked separately, so a loss in framing can
    // be told from a loss in conversion.
    EXPECT_EQ(thread->AnswerBytes(), c.answer) << c.name;
    EXPECT_EQ(thread->GetAnswer(), text::Utf8ToUtf16(c.answer)) << c.name;
    EXPECT_TRUE(thread->AnswerIsUtf8()) << c.name;
    EXPECT_FALSE(thread->SignatureFailed()) << c.name;
    EXPECT_FALSE(thread->HasKeptException()) << c.name;
  }
  // A poll would have added its pause here, so zero shows that every case was answered by its
  // first exchange.
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(0));
}

TEST_F(RequestThread, RequestCarriesItsHeadersAndSignature) {
  object_->cookie = u"SID=abc;";
  // On the wire the answer is "<R,2>ok", 5 bytes of header and 2 of payload. That makes the 7
  // response bytes expected in the statistics below.
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Final("ok").Header("Set-Cookie", "SID=def; Path=/")));
  auto metadata = Metadata(u"GetBugValue");
  metadata.ExecutionMode = u"NON_INTERACTIVE";
  auto thread = Post(metadata);
  thread->WaitFor();
  ASSERT_EQ(Requests().size(), 1u);
  // Requests() returns a temporary vector, so the element is copied out before the vector goes.
  const GatewayRequest request = Requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.signature, gateway::SignatureCheck::kValid);
  EXPECT_EQ(request.Header("EXECUTION_MODE"), "NON_INTERACTIVE");
  EXPECT_EQ(request.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(request.Header("Cookie"), "SID=abc;");
  EXPECT_EQ(request.Function(), u"GetBugValue");
  // The whole header line is handed over, name and attributes included, not just the cookie's
  // value.
  EXPECT_EQ(object_->SetCookieLines(), (std::vector<std::u16string>{u"Set-Cookie: SID=def; Path=/"}));
  EXPECT_EQ(thread->ResponseStatus(), 200);
  EXPECT_EQ(object_->Reports(),
            (std::vector<std::u16string>{u"send 7 3 0F8FAD5B-D9CB-469F-A165-70867728950E GetBugValue",
                                         u"received 7 3 0F8FAD5B-D9CB-469F-A165-70867728950E GetBugValue"}));
  // The function's statistics count the answer.
  EXPECT_EQ(object_->statistics.GetOrCreate(u"GetBugValue")->TotalResponseBytes, 7);
}

TEST_F(RequestThread, ProgressPacketIsSignalledAndHeldWhileRead) {
  Exchange exchange = Exchange::Packets({Packet::Progress("abc"), Packet::Final("ok")});
  // Two bytes past the progress packet means "<R" is already out: the thread has to keep half a
  // header until the gate opens.
  exchange.GateAt(10, "after-progress");  // "<P,3>abc" is 8 bytes, "<R,2>" follows
  gateway_.Serve(u"GetBugValue", Reply(exchange));
  auto thread = Post(Metadata(u"GetBugValue"));
  // The progress event stands first because the wait reports the lowest signalled index. Should
  // the thread end without progress, the result is WAIT_OBJECT_0 + 1 and the test fails instead of
  // hanging.
  const HANDLE handles[] = {thread->ProgressEvent(), thread->Handle()};
  ASSERT_EQ(WaitForMultipleObjects(2, handles, FALSE, INFINITE), WAIT_OBJECT_0);
  // The hold must come before the gate opens, or the final packet could replace "abc" before it is
  // read.
  thread->HoldPacketReading();
  gateway_.OpenGate("after-progress");
  EXPECT_EQ(thread->GetAnswer(), u"abc");
  // While held, the final packet does not replace the progress text.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(thread->GetAnswer(), u"abc");
  // Released before WaitFor: the final packet is not taken while reading is held, so waiting first
  // might never return.
  thread->ReleasePacketReading();
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"ok");
}

TEST_F(RequestThread, SwitchLeadsToAPollWithTheSameRequestIdentity) {
  // The second exchange answers the poll, although the poll goes out as GetProgressData: it
  // continues the script of the request it asks about.
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Packets({Packet::Switch()})).Then(Exchange::Final("done")));
  auto thread = Post(Metadata(u"GetBugValue"));
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"done");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Function(), u"GetProgressData");
  EXPECT_EQ(requests[1].call->requestGuid, requests[0].call->requestGuid);
  EXPECT_EQ(requests[1].call->sequenceNumber, requests[0].call->sequenceNumber);
  EXPECT_EQ(requests[1].signature, gateway::SignatureCheck::kValid);
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(1000));
}

TEST_F(RequestThread, FailedPollIsRepeatedAsAPoll) {
  Exchange silentPoll = Exchange::Final("too late");
  silentPoll.gateBeforeHeaders = "poll";
  gateway_.Serve(u"GetBugValue",
                 Reply(Exchange::Packets({Packet::Switch()})).Then(silentPoll).Then(Exchange::Final("done")));
  auto thread = Post(Metadata(u"GetBugValue"));
  // The clock may move only once the poll is waiting; time that passes earlier would not count
  // against it.
  ASSERT_TRUE(gateway_.AwaitGateReached("poll"));
  clock_.Advance(std::chrono::seconds(241));
  thread->WaitFor();
  // Opened only after the thread has ended, so "too late" cannot win over the repeated poll.
  gateway_.OpenGate("poll");
  EXPECT_EQ(thread->GetAnswer(), u"done");
  const auto requests = Requests();
  // The request, the poll that timed out and its repetition: the failure does not lead back to
  // sending GetBugValue again.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Function(), u"GetProgressData");
  EXPECT_EQ(requests[2].Function(), u"GetProgressData");
  EXPECT_EQ(requests[2].signature, gateway::SignatureCheck::kValid);
}

TEST_F(RequestThread, RetryPacketSendsTheSameRequestAtOnce) {
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Packets({Packet::Retry()})).Then(Exchange::Final("done")));
  auto thread = Post(Metadata(u"GetBugValue"));
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"done");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  // An equal body means an equal GUID too, so the gateway can recognise the request.
  EXPECT_EQ(requests[1].body, requests[0].body);
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(0));
}

TEST_F(RequestThread, FinalPacketWithProgressIsPolledAfterTenSeconds) {
  // HasProgress turns a final packet into an interim one: its text is replaced by the poll's
  // answer, not joined to it, and the pause is 10 s instead of the 1 s after a switch.
  gateway_.Serve(u"GetBugValue",
                 Reply(Exchange::Packets({Packet::Final("partial", {{"HasProgress", "Y"}})})).Then(Exchange::Final("all")));
  auto thread = Post(Metadata(u"GetBugValue"));
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"all");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Function(), u"GetProgressData");
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(10000));
}

TEST_F(RequestThread, BytesAfterTheFinalPacketAreDropped) {
  Exchange exchange = Exchange::Packets({Packet::Final("ok"), Packet::Final("bad")});
  // Signed over "ok" alone, so the check passes only if the second packet is left out of the
  // signed bytes as well as out of the answer.
  exchange.Header("X-QV-ID", gateway::Signature(gateway_.SignatureIdentifier(), "ok"));
  gateway_.Serve(u"GetBugValue", Reply(exchange));
  auto thread = Post(Metadata(u"GetBugValue"));
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"ok");
  EXPECT_FALSE(thread->SignatureFailed());
}

TEST_F(RequestThread, IncompleteOrUnknownPacketsGiveNoAnswer) {
  Packet cut = Packet::Final("abcd");
  // Ten bytes are announced and four arrive; the part that came is not given out as an answer.
  cut.announcedSize = 10;
  const struct {
    Exchange exchange;
    std::u16string answer;
  } cases[] = {
      {Exchange::Packets({cut}), u""},
      {Exchange::Raw("<X,0>"), u""},
      // No packet at all: the thread would poll, but there is no session.
      {Exchange::Raw("no packets at all"), u"-1"},
  };
  for (const auto& [exchange, answer] : cases) {
    gateway_.Serve(u"GetBugValue", Reply(exchange));
    // Session -1 rules out polling, so a case cannot be rescued by a second exchange.
    auto thread = Post(Metadata(u"GetBugValue", -1));
    thread->WaitFor();
    EXPECT_EQ(thread->GetAnswer(), answer);
    // What the server sent is kept for the error message.
    EXPECT_FALSE(thread->ReceivedText().empty());
  }
  EXPECT_EQ(Requests().size(), 3u);  // never sent twice
}

TEST_F(RequestThread, WrongSignatureIsNoticedOnPostsOnly) {
  Exchange wrong = Exchange::Final("ok");
  wrong.signature = gateway::SignatureMode::kWrong;
  gateway_.Serve(u"GetBugValue", Reply(wrong));
  auto post = Post(Metadata(u"GetBugValue"));
  post->WaitFor();
  EXPECT_TRUE(post->SignatureFailed());

  // The same wrongly signed exchange now answers a GET that opens a session. It is captured by
  // reference, so it has to outlive that request.
  gateway_.HandleSessionOpen([&](const GatewayRequest&) { return wrong; });
  auto get = Post(Metadata(u"GetBugValue"), kRequestGet | kSessionOpeningRequest,
                  text::Utf8ToUtf16(gateway_.ServletUrl()));
  get->WaitFor();
  EXPECT_EQ(get->GetAnswer(), u"ok");
  EXPECT_FALSE(get->SignatureFailed());
  EXPECT_EQ(Requests().back().method, "GET");
}

TEST_F(RequestThread, UnreachableServerAnswersMinusThreeWithoutResending) {
  const ClosedLoopbackPort closed;
  const std::u16string url =
      u"http://127.0.0.1:" + text::Utf8ToUtf16(std::to_string(closed.Number())) + u"/nbbin/servlet/qvservlet";
  auto thread = Post(Metadata(u"GetBugValue"), kDefaultRequestOptions, url);
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"-3");
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(0));  // no re-send, no poll
  // Not even a "send" report is made, since no connection was established.
  EXPECT_EQ(object_->Reports().size(), 0u);
}

TEST_F(RequestThread, NoAnswerWithinTheTimeOutIsPolledNotSentAgain) {
  Exchange silent = Exchange::Final("too late");
  silent.gateBeforeHeaders = "silent";
  gateway_.Serve(u"GetBugValue", Reply(silent).Then(Exchange::Final("polled")));
  auto thread = Post(Metadata(u"GetBugValue"));
  // The gateway has the request by now, so the time-out strikes while the answer is awaited, not
  // while connecting or sending.
  ASSERT_TRUE(gateway_.AwaitGateReached("silent"));
  clock_.Advance(std::chrono::seconds(241));  // past the component's 2 x 120 s / 2
  thread->WaitFor();
  gateway_.OpenGate("silent");
  // The timed-out connection is closed: the answer is asked for, the
  // request is not written a second time.
  EXPECT_EQ(thread->GetAnswer(), u"polled");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Function(), u"GetProgressData");
  // One pause before the poll. The 241 s moved by hand do not count as sleep.
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(1000));
}

TEST_F(RequestThread, LargeTimeOutSettingsDoNotWrapAround) {
  struct Case {
    int seconds;
    DWORD componentTimeoutMs;  // half the request's time
  };
  // Doubled, 2147483 s is 4294966000 ms and still fits below 4294967295; 2147484 s gives
  // 4294968000 and does not. From there on the component gets the largest signed 32-bit value
  // instead of a small wrapped one.
  const Case cases[] = {
      {120, 120000},
      {2147483, 2147483000},
      // 2 x 2147484 s in milliseconds no longer fits 32 bits.
      {2147484, 0x7FFFFFFF},
      {0x7FFFFFFF, 0x7FFFFFFF},
  };
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Final("ok")));
  for (const Case& c : cases) {
    // Set before Post, because the time-out is looked up while the thread is being made.
    object_->properties.Timeouts.Set(u"CONNECTION_TIMEOUT", c.seconds);
    auto thread = Post(Metadata(u"GetBugValue"));
    thread->WaitFor();
    EXPECT_EQ(thread->GetAnswer(), u"ok") << c.seconds;
    EXPECT_EQ(http_->ConnectTimeout(), c.componentTimeoutMs) << c.seconds;
  }
}

TEST_F(RequestThread, UnregisteredTimeoutFailsBeforeSending) {
  auto metadata = Metadata(u"GetBugValue");
  metadata.TimeoutName = u"NO_SUCH_TIMEOUT";
  try {
    // The lookup throws out of Post itself, so the caller gets no thread to wait for and nothing
    // reaches the gateway.
    Post(metadata);
    FAIL() << "the thread was made";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "THttpThr failed. Specific Connection Timeout 'NO_SUCH_TIMEOUT' is not registered.");
  }
  EXPECT_EQ(Requests().size(), 0u);
}

TEST_F(RequestThread, CancelEndsAWaitingRequest) {
  Exchange held = Exchange::Final("late");
  held.gateBeforeHeaders = "never";
  gateway_.Serve(u"GetBugValue", Reply(held));
  auto thread = Post(Metadata(u"GetBugValue"));
  ASSERT_TRUE(gateway_.AwaitGateReached("never"));
  thread->Cancel();
  // A zero wait only looks at the event: it must already be set when Cancel returns.
  EXPECT_EQ(WaitForSingleObject(thread->CancelEvent(), 0), WAIT_OBJECT_0);
  // Returns although the gate is still closed, so the cancel alone ended the wait.
  thread->WaitFor();
  EXPECT_TRUE(thread->Terminated());
  EXPECT_NE(thread->GetAnswer(), u"late");
  gateway_.OpenGate("never");
}

TEST_F(RequestThread, ForbiddenIsTheStatus) {
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Raw("denied", 403)));
  auto thread = Post(Metadata(u"GetBugValue", -1));
  thread->WaitFor();
  std::u16string text;
  EXPECT_TRUE(thread->IsForbidden(text));
  EXPECT_EQ(text, u"403 Forbidden");
  // A refusal also shows as a failed signature, so that flag alone does not tell the two apart.
  EXPECT_TRUE(thread->SignatureFailed());
}

TEST_F(RequestThread, ProxyTimeoutCookie) {
  auto thread = Post(Metadata(u"GetBugValue", -1));
  thread->WaitFor();
  EXPECT_FALSE(thread->IsKeyToDisconnectByProxyTimeout());
  // Changed after the thread has ended: the cookie is read from the link object at the time of the
  // call, not remembered from the request.
  object_->cookie = u"A=1;SMSESSION=LOGGEDOFF;";
  EXPECT_TRUE(thread->IsKeyToDisconnectByProxyTimeout());
}

TEST_F(RequestThread, ThreadOwnsAComponentWhenNoneIsGiven) {
  gateway_.Serve(u"PingToServer", Reply(Exchange::Final("pong")));
  THTTPThreadFactory factory;
  const auto metadata = Metadata(u"PingToServer");
  // The factory is called directly with no component, as Post would hand over the fixture's http_.
  auto thread = factory.CreateThread(object_, nullptr, kDefaultRequestOptions, metadata, RequestText(metadata), Url());
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"pong");
  EXPECT_NE(&thread->Http(), http_.get());
}

}  // namespace
}  // namespace qv::transport::testing
