// The request pipeline against the gateway: the session check, special and
// failed answers, signature failures, callbacks and cancelling.
#include <set>
#include <thread>

#include "platform/text/utf.h"
#include "tests/transport/link/link_fixture.h"
#include "transport/errors/transport_errors.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;
using gateway::Exchange;
using gateway::Reply;

constexpr HRESULT kBadResponse = static_cast<HRESULT>(0x80000482u);

class Pipeline : public LinkTest {
 protected:
  // Goes in before a test body opens the link. Several tests compare exact request counts, which a
  // request from outside the test's own calls would upset.
  Pipeline() { PutSetting(u"PING_ENABLE", u"N"); }

  // Hands back the outcome through Run, S_OK with an empty message when nothing was thrown. The
  // answer text is dropped; a test that needs it calls GenericFRecCall itself.
  Failure Call(std::u16string function = u"GetBugValue") {
    return Run([&] {
      std::u16string answer;
      link_->GenericFRecCall(function, u"{}", answer);
    });
  }
  std::size_t CallsOf(std::u16string_view function) {
    std::size_t count = 0;
    for (const auto& request : Requests()) count += request.Function() == function;
    return count;
  }
};

TEST_F(Pipeline, ACheckedCallWithoutSessionFailsAndSendsNothing) {
  Open();
  // Open without Login: the settings are there but no session is, so the failure is the session
  // check's and not that of unread settings.
  const Failure failure = Call();
  EXPECT_EQ(failure.code, E_UNEXPECTED);
  EXPECT_EQ(failure.message, messages::kSessionDisconnected);
  EXPECT_EQ(CallsOf(u"GetBugValue"), 0u);
  // Without the check the same call goes out.
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"42"));
  std::u16string answer;
  link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
  EXPECT_EQ(answer, u"42");
}

TEST_F(Pipeline, SpecialAndBrokenAnswersFailTheCall) {
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  // In the last case 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte (0x80
  // to 0xBF), so the text cannot be decoded.
  const Case cases[] = {
      {"server not available", gateway::SpecialAnswer("-3"), "Server is not available "},
      {"empty answer", Exchange::Final(""), "Server has been disconnected while performing GetBugValue action"},
      {"-1", gateway::SpecialAnswer("-1"), "Server has been disconnected while performing GetBugValue action"},
      {"not a record", Exchange::Final("garbage"), ""},
      {"invalid UTF-8", Exchange::Final("{0: \"\xC3\x28\"}"), std::string(messages::kInvalidServerResponse)},
  };
  // One login serves the whole loop, since none of these answers may end the session; the
  // Disconnected check below holds them to that.
  OpenAndLogin();
  for (const Case& c : cases) {
    gateway_.Serve(u"GetBugValue", c.reply);
    const Failure failure = Call();
    EXPECT_EQ(failure.code, E_UNEXPECTED) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(failure.message, c.message) << c.name;
    }
    EXPECT_FALSE(link_->Disconnected()) << c.name;
  }
}

TEST_F(Pipeline, TheServersErrorFailsTheCallWithItsCodeAndDetails) {
  OpenAndLogin();
  // ServerCode turns 0x80041234 into -2147216844, and the link must give back the same 32 bits.
  // Details, when present, become the message; without them, as in the second answer, the text
  // does.
  gateway_.Serve(u"GetBugValue", Answer::Error(ServerCode(0x80041234u), u"text", u"details"));
  Failure failure = Call();
  EXPECT_EQ(failure.code, static_cast<HRESULT>(0x80041234u));
  EXPECT_EQ(failure.message, "details");
  gateway_.Serve(u"GetBugValue", Answer::Error(ServerCode(0x80041234u), u"text"));
  EXPECT_EQ(Call().message, "text");
  // Not a lost session: the next call goes out.
  gateway_.Serve(u"GetBugValue", Answer().Text(u"fine"));
  EXPECT_EQ(Call().code, S_OK);
}

// The call that learns of the loss already carries its code, so that its
// caller logs in again at once, as it does on the calls after it.
TEST_F(Pipeline, SessionLostAtTheSingleSignOnService) {
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {
      {"answer -401", gateway::SpecialAnswer("-401")},
      {"refusal of the service",
       Exchange::Raw("", 401).Header("WWW-Authenticate", "OAuth realm=\"zrn\"")},
  };
  for (const Case& c : cases) {
    // Logs in again for each case, because the one before left the link disconnected.
    OpenAndLogin();
    sink_->Clear();
    gateway_.Serve(u"GetBugValue", c.reply);
    const Failure first = Call();
    EXPECT_EQ(first.code, kZrnAccessDeniedCode) << c.name;
    EXPECT_EQ(first.message, messages::kDisconnectedBySso) << c.name;
    EXPECT_EQ(sink_->Texts(u"OnDataAvailable 80040437").size(), 1u) << c.name;
    EXPECT_TRUE(link_->Disconnected()) << c.name;

    // Taken after the first failure: an unchanged count after the second call shows that the link
    // refused it itself, without asking the gateway.
    const std::size_t sent = Requests().size();
    const Failure next = Call();
    EXPECT_EQ(next.code, kZrnAccessDeniedCode) << c.name;
    EXPECT_EQ(next.message, messages::kDisconnectedBySso) << c.name;
    EXPECT_EQ(Requests().size(), sent) << c.name;
  }
}

TEST_F(Pipeline, SessionEndedByTheServerStaysEndedUntilTheNextLogin) {
  OpenAndLogin();
  gateway_.Serve(u"GetBugValue", Answer::Error(ServerCode(0x80040435u), u"disconnected"));
  EXPECT_EQ(Call().code, kDisconnectedByAdminCode);
  const std::size_t sent = Requests().size();
  const Failure next = Call();
  EXPECT_EQ(next.code, kDisconnectedByAdminCode);
  EXPECT_EQ(next.message, messages::kSessionDisconnected);
  EXPECT_EQ(Requests().size(), sent);

  std::u16string answer;
  // No second Open is needed: the link keeps its settings, and the Login answer served by
  // OpenAndLogin is used again.
  link_->Login(u"{User: \"alice\"}", answer);
  EXPECT_FALSE(link_->Disconnected());
  gateway_.Serve(u"GetBugValue", Answer().Text(u"fine"));
  EXPECT_EQ(Call().code, S_OK);
}

TEST_F(Pipeline, AnswersThatFailTheSignatureCheck) {
  struct Case {
    const char* name;
    int status;
    std::string setCookie;
    HRESULT code;
    std::string message;
  };
  // The signature is wrong in each case; the status and the cookie decide which failure is
  // reported. A 403 or a logged-off proxy takes precedence over the plain bad-signature code.
  const Case cases[] = {
      {"bad signature", 200, "", kBadResponse, std::string(messages::kInvalidServerResponse)},
      {"forbidden", 403, "", kForbiddenCode, "403 Forbidden"},
      {"proxy logged off", 200, "SMSESSION=LOGGEDOFF; Path=/", kProxyTimeoutCode, ""},
  };
  for (const Case& c : cases) {
    OpenAndLogin();
    Exchange exchange = Answer().Text(u"x").ToExchange();
    exchange.signature = gateway::SignatureMode::kWrong;
    exchange.status = c.status;
    if (!c.setCookie.empty()) exchange.Header("Set-Cookie", c.setCookie);
    gateway_.Serve(u"GetBugValue", exchange);
    const Failure failure = Call();
    EXPECT_EQ(failure.code, c.code) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(failure.message.substr(0, c.message.size()), c.message) << c.name;
    }
    EXPECT_EQ(link_->Disconnected(), c.code == kProxyTimeoutCode) << c.name;
  }
}

// An answer large enough to be hashed and decoded on other threads of the
// link while it arrives: the text is whole, the check still fails a wrong
// signature, and an answer cut short lets its jobs go and fails the call
// as one that cannot be read, without sending the request again (the
// server read it), leaving the link able to take the next call.
TEST_F(Pipeline, ALargeAnswerIsCheckedWhileItArrives) {
  // U+00E9 takes two bytes in UTF-8, so the text is 2 * 716,800 + 3 = 1,433,603 bytes. The cut at
  // 1200 * 1024 = 1,228,800 therefore falls inside it; with one-byte characters the answer would
  // end before the cut.
  const std::u16string text = std::u16string(700 * 1024, u'\u00E9') + u"END";
  enum class Kind { kWhole, kWrongSignature, kCutShort, kWholeAgain };
  // The order matters: the last whole answer comes after the broken ones and shows that they left
  // the link usable.
  for (Kind kind : {Kind::kWhole, Kind::kWrongSignature, Kind::kCutShort, Kind::kWholeAgain}) {
    SCOPED_TRACE(static_cast<int>(kind));
    OpenAndLogin();
    Exchange exchange = Answer().Text(text).ToExchange();
    if (kind == Kind::kWrongSignature) exchange.signature = gateway::SignatureMode::kWrong;
    if (kind == Kind::kCutShort) exchange.dropAfter = 1200 * 1024;
    gateway_.Serve(u"GetBugValue", exchange);
    std::u16string answer;
    const Failure failure = Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); });
    if (kind == Kind::kCutShort) {
      const auto requests = Requests();
      ASSERT_FALSE(requests.empty());
      EXPECT_EQ(requests.back().Function(), u"GetBugValue");
      EXPECT_EQ(requests.back().outcome, gateway::Outcome::kAnswered);
    }
    if (kind == Kind::kWrongSignature || kind == Kind::kCutShort) {
      EXPECT_EQ(failure.code, kBadResponse);
    } else {
      EXPECT_EQ(failure.code, S_OK) << failure.message;
      // EXPECT_EQ would print both texts on a mismatch, over 700,000 characters each.
      EXPECT_TRUE(answer == text);
    }
  }
}

// A 0 character ends the answer's record where it stands, however the
// answer was read: a short one, a long value read where it lies, and one
// decoded beside the transfer (where the decoding tells the reader whether
// to look for a 0 at all).
TEST_F(Pipeline, AZeroCharacterInTheAnswerEndsItsRecord) {
  for (std::size_t size : {std::size_t{100}, std::size_t{8 * 1024}, std::size_t{1200 * 1024}}) {
    SCOPED_TRACE(size);
    OpenAndLogin();
    std::u16string text(size, u'a');
    // The 0 falls in the middle, at 50, 4,096 or 614,400, so the record breaks off inside its text
    // value and cannot be read. The call must fail and hand out no part of the text.
    text[size / 2] = u'\0';
    gateway_.Serve(u"GetBugValue", Answer().Text(text));
    std::u16string answer;
    const Failure failure = Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); });
    EXPECT_EQ(failure.code, E_UNEXPECTED) << failure.message;
    EXPECT_TRUE(answer.empty());
  }
}

TEST_F(Pipeline, SinksHearProgressAndTheRequestReporterEachRequest) {
  OpenAndLogin(12);
  link_->SetProjectConnectionId(5);
  sink_->Clear();
  gateway_.Handle(u"GetBugValue", [](const gateway::GatewayRequest&) {
    Answer answer = Answer().Text(u"ok");
    answer.report = u"perf-report";
    return Reply(answer);
  });
  EXPECT_EQ(Call().code, S_OK);
  // The id as the gateway received it: the sink must be told the same one in its Sending, Received
  // and Performance events, or a listener could not match them to the request. 36 is 32 hex digits
  // and 4 hyphens.
  const std::u16string guid = Requests().back().call->requestGuid;
  ASSERT_EQ(guid.size(), 36u);
  EXPECT_EQ(sink_->Texts(u"OnProgress"),
            (std::vector<std::u16string>{u"OnProgress 1 100 GetBugValue", u"OnProgress 100 100 GetBugValue"}));
  EXPECT_EQ(sink_->Texts(u"Sending"), (std::vector<std::u16string>{u"Sending 12 5 " + guid + u" GetBugValue"}));
  EXPECT_EQ(sink_->Texts(u"Received"), (std::vector<std::u16string>{u"Received 12 5 " + guid + u" GetBugValue"}));
  EXPECT_EQ(sink_->Texts(u"Performance"), (std::vector<std::u16string>{u"Performance " + guid + u" perf-report"}));
  EXPECT_EQ(sink_->Texts(u"OnDataAvailable"), (std::vector<std::u16string>{u"OnDataAvailable 00000000"}));
}

TEST_F(Pipeline, RequestsOfOneCallAfterAnotherRunOnOneThreadOfTheLink) {
  OpenAndLogin(12);
  gateway_.Serve(u"GetBugValue", Answer().Text(u"ok"));
  sink_->Clear();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Call().code, S_OK);
  std::set<std::thread::id> threads;
  // The sink notes the thread of each callback, so one id in the set means that the three calls
  // shared a thread. It must not be the caller's own.
  for (const auto& event : sink_->Events()) {
    if (event.text.starts_with(u"Sending")) threads.insert(event.thread);
  }
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST_F(Pipeline, CancelFromAnotherThreadEndsTheCall) {
  OpenAndLogin();
  Exchange held = Answer().Text(u"late").ToExchange();
  // The gateway holds the answer back until the gate opens, and the canceller waits until the
  // request has reached it. So the cancel cannot come too early, and the call cannot end by an
  // answer.
  held.gateBeforeHeaders = "hold";
  gateway_.Serve(u"GetBugValue", held);
  std::thread canceller([&] {
    if (gateway_.AwaitGateReached("hold")) link_->CancelRequest();
  });
  const Failure failure = Call();
  canceller.join();
  // Opened only after the call has returned, so its result owes nothing to the late answer.
  gateway_.OpenGate("hold");
  EXPECT_EQ(failure.code, kCancelRequestCode);
  // Nothing is left to cancel once the call is over.
  link_->CancelRequest();
}

TEST_F(Pipeline, BeforeTheSettingsAreReadNoRequestCanBeMade) {
  const Failure failure = Run([&] {
    TArrayOfVariant results;
    // Open was not called. The call is unchecked, so that the missing timeout setting fails it and
    // not the session check, which has another message.
    link_->Invoke({}, {}, u"GetBugValue", results, kInvokeUnchecked);
  });
  EXPECT_EQ(failure.code, E_UNEXPECTED);
  EXPECT_NE(failure.message.find("Specific Connection Timeout 'CONNECTION_TIMEOUT' is not registered."),
            std::string::npos)
      << failure.message;
  EXPECT_TRUE(Requests().empty());
}

TEST_F(Pipeline, SequenceNumbersStopAtTheirLimit) {
  link_->SetSequenceNumberForTesting(999999999);
  // 999,999,999 steps up to 1,000,000,000, and the next call gives that number again instead of
  // going on or wrapping round.
  EXPECT_EQ(link_->NextRequestNumber(), 1000000000);
  EXPECT_EQ(link_->NextRequestNumber(), 1000000000);
}

TEST_F(Pipeline, IdleSessionIsEndedUnlessKeptAlive) {
  struct Case {
    const char* name;
    std::u16string keep;
    HRESULT code;
  };
  const Case cases[] = {
      {"idle past the limit", u"", kDisconnectedByAdminCode},
      {"kept alive", u"Keep", S_OK},
  };
  for (const Case& c : cases) {
    OpenAndLogin(12, u"T", /*pingInterval=*/1000, /*onlyPingTimeout=*/5000);
    // Both cases call this before the time passes; only the text differs, and "Keep" is what holds
    // the session open.
    link_->PingToServer(c.keep);
    gateway_.Serve(u"GetBugValue", Answer().Text(u"ok"));
    // The clock is a fake, so nothing waits. 6,001 ms is one more than ping interval and ping
    // timeout together, 1,000 + 5,000.
    clock_.Advance(std::chrono::milliseconds(6001));
    EXPECT_EQ(Call().code, c.code) << c.name;
  }
}

}  // namespace
}  // namespace qv::transport::testing
