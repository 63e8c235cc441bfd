// The HTTP component against the loopback gateway: answers, events,
// challenges, compression, cancelling and time-outs.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/gzip.h"
#include "tests/gateway/lib/signature.h"
#include "tests/transport/http/http_fixture.h"
#include "transport/http/inet_error.h"
#include "transport/http/winhttp_codes.h"

namespace qv::transport {
namespace {

using gateway::AuthPolicy;
using gateway::AuthScheme;
using gateway::Exchange;
using gateway::Gateway;
using gateway::GatewayOptions;
using gateway::Packet;
using testing::EventRecorder;
using testing::HttpFixture;
using testing::LogCapture;

class AdvWinHttpTest : public HttpFixture {};

AuthPolicy Policy(AuthScheme scheme, std::string user, std::string password) {
  AuthPolicy policy;
  policy.scheme = scheme;
  policy.user = std::move(user);
  policy.password = std::move(password);
  return policy;
}
AuthPolicy DigestPolicy(std::string user, std::string password) { return Policy(AuthScheme::kDigest, user, password); }
AuthPolicy BasicPolicy(std::string user, std::string password) { return Policy(AuthScheme::kBasic, user, password); }

TEST_F(AdvWinHttpTest, PostsTheBodyAndStreamsTheAnswer) {
  Gateway gw;
  // The rest of the answer leaves the gateway only once the owner has been
  // handed the first packet: streaming is what lets it through.
  gw.Serve(u"GetBugValue",
           Exchange::Packets({Packet::Progress("abc"), Packet::Final("hello")}).GateAt(8, "first packet handed over"));
  TAdvWinHttp http;
  EventRecorder events(http);
  std::string streamed;
  std::optional<std::string> streamedBeforeTheRest;
  // Each chunk is copied before the stream is cleared. Clearing means the stream holds no earlier
  // data when the next chunk comes, so the position has to be asked for anew each time instead of
  // being summed up here.
  http.OnDataAvailable = [&](TAdvWinHttp& sender) {
    events.Note("DataAvailable");
    const std::string chunk(sender.ResponseStream().BytesFrom(sender.NewestChunkPosition()));
    EXPECT_EQ(sender.NewestChunkSize(), static_cast<std::int64_t>(chunk.size()));
    streamed += chunk;
    sender.ResponseStream().Clear();
    // "<P,3>abc" is 8 bytes long, the same 8 at which the gateway holds the answer back. A
    // component that waited for the whole body would never get here, the gate would stay shut and
    // Run would fail.
    if (!streamedBeforeTheRest && streamed.size() >= 8) {
      streamedBeforeTheRest = streamed;
      gw.OpenGate("first packet handed over");
    }
  };
  PreparePost(http, gw, u"GetBugValue");
  http.RequestHeaders().push_back(u"EXECUTION_MODE: NON_INTERACTIVE");
  ASSERT_TRUE(http.Run(20000)) << http.LastError();

  EXPECT_EQ(streamedBeforeTheRest, "<P,3>abc");
  EXPECT_EQ(streamed, "<P,3>abc<R,5>hello");
  EXPECT_EQ(http.StatusCode(), 200);
  ASSERT_FALSE(http.ResponseHeaders().empty());
  // rfind with position 0 is a starts-with test: the status line comes first in the response
  // headers, and the reason text after 200 is left open.
  EXPECT_EQ(http.ResponseHeaders().front().rfind(u"HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(events.Count("RequestComplete"), 1u);
  EXPECT_EQ(events.Count("Error"), 0u);
  EXPECT_TRUE(events.InOrder({"ConnectingToServer", "ConnectedToServer", "SendingRequest", "RequestSent",
                              "ReceivingResponse", "HeadersAvailable", "DataAvailable", "RequestComplete"}))
      << events.Joined();

  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].signature, gateway::SignatureCheck::kValid);
  EXPECT_EQ(log[0].Header("EXECUTION_MODE"), "NON_INTERACTIVE");
  EXPECT_EQ(log[0].Header("User-Agent"), text::Utf16ToUtf8(http.UserAgent()));
  // Nothing the owner did not ask for.
  EXPECT_FALSE(log[0].HasHeader("Expect"));
  EXPECT_FALSE(log[0].HasHeader("Accept"));
  EXPECT_FALSE(log[0].HasHeader("Accept-Encoding"));
  EXPECT_FALSE(log[0].HasHeader("Cookie"));
}

TEST_F(AdvWinHttpTest, KeepsTheConnectionForTheNextRequest) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("one"));
  TAdvWinHttp http;
  EventRecorder events(http);
  for (int i = 0; i < 3; ++i) {
    PreparePost(http, gw, u"GetBugValue");
    ASSERT_TRUE(http.Run(20000));
    EXPECT_EQ(http.Text(), "<R,3>one");
  }
  // One connection for three requests is the proof of reuse; a component that reconnected would
  // count three here as well.
  EXPECT_EQ(events.Count("ConnectedToServer"), 1u);
  EXPECT_EQ(events.Count("SendingRequest"), 3u);
  EXPECT_EQ(gw.Log().Size(), 3u);
}

// One component, requests of changing form one after another: a request
// like the one before keeps the transfer library's settings and sets only
// its URL, header lines and body again, so whatever differs must still
// reach the wire and nothing of an earlier request may stay.
TEST_F(AdvWinHttpTest, EachRequestGoesOutAsSetThoughTheHandleIsKept) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("one"));
  gw.Serve(u"CreateBug", Exchange::Final("two"));
  struct Step {
    std::u16string method;
    std::u16string function;  // empty: no body
    std::u16string userAgent;
    std::string expectedMethod;
  };
  // Neighbouring steps differ in one respect or a few: the body alone, the method together with a
  // missing body, the user agent alone. The POST after HEAD shows whether the body comes back, and
  // the GET near the end whether it goes away again.
  const Step steps[] = {
      {u"POST", u"GetBugValue", u"agent-1", "POST"},
      {u"POST", u"CreateBug", u"agent-1", "POST"},
      {u"HEAD", u"", u"agent-1", "HEAD"},
      {u"POST", u"GetBugValue", u"agent-1", "POST"},
      {u"POST", u"GetBugValue", u"agent-2", "POST"},
      {u"POST", u"CreateBug", u"agent-2", "POST"},
      {u"GET", u"", u"agent-2", "GET"},
      {u"POST", u"GetBugValue", u"agent-2", "POST"},
  };
  TAdvWinHttp http;
  std::vector<std::string> bodies;
  for (const Step& step : steps) {
    if (step.function.empty()) {
      http.SetURL(text::Utf8ToUtf16(gw.TreatmentUrl()));
      // The header list stays with the component between requests, so an X-QV-ID line set for an
      // earlier body would otherwise go out with a request that has none.
      std::erase_if(http.RequestHeaders(), [](const std::u16string& line) { return line.rfind(u"X-QV-ID:", 0) == 0; });
      http.SetText("");
      bodies.emplace_back();
    } else {
      PreparePost(http, gw, step.function);
      bodies.push_back(testing::RequestBody(step.function));
    }
    http.SetMethod(step.method);
    http.SetUserAgent(step.userAgent);
    // The result is not looked at, because this test judges by what the gateway logged and not by
    // how it answered.
    http.Run(20000);
  }
  const auto log = gw.Log().Requests();
  // Must hold before the loop, which uses the log's index for steps and bodies too.
  ASSERT_EQ(log.size(), std::size(steps));
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].method, steps[i].expectedMethod);
    EXPECT_EQ(log[i].body, bodies[i]);
    EXPECT_EQ(log[i].Header("User-Agent"), text::Utf16ToUtf8(steps[i].userAgent));
    if (!steps[i].function.empty()) {
      EXPECT_EQ(log[i].Function(), steps[i].function);
    }
  }
}

TEST_F(AdvWinHttpTest, HeaderLinesWithLineBreaksAreNotSent) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  TAdvWinHttp http;
  PreparePost(http, gw, u"GetBugValue");
  // The whole line is dropped, not just the part after the break, so EXECUTION_MODE is missing
  // from the request as well. The cookie text gets the same treatment, while the ordinary line
  // added between them still goes out.
  http.RequestHeaders().push_back(u"EXECUTION_MODE: x\r\nX-Injected: 1");
  http.RequestHeaders().push_back(u"X-Plain: 2");
  http.SetCookie(u"SID=abc\r\nX-Other: 3");
  ASSERT_TRUE(http.Run(20000));
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].HasHeader("X-Injected"));
  EXPECT_FALSE(log[0].HasHeader("EXECUTION_MODE"));
  EXPECT_FALSE(log[0].HasHeader("X-Other"));
  EXPECT_FALSE(log[0].HasHeader("Cookie"));
  EXPECT_EQ(log[0].Header("X-Plain"), "2");
}

TEST_F(AdvWinHttpTest, SendsTheCookieText) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  TAdvWinHttp http;
  PreparePost(http, gw, u"GetBugValue");
  http.SetCookie(u"A=xyz;B=uvw;");
  // Created before Run, so that it is in place when the request writes its cookie line.
  LogCapture log;
  ASSERT_TRUE(http.Run(20000));
  EXPECT_EQ(gw.Log().Requests().at(0).Header("Cookie"), "A=xyz;B=uvw;");
  // The debug log names the cookies but never shows their values.
  EXPECT_TRUE(log.Contains(u"cookie = A=***;B=***;"));
  EXPECT_FALSE(log.Contains(u"xyz"));
}

TEST_F(AdvWinHttpTest, ChallengesAreAnsweredUpToTheRetryCount) {
  GatewayOptions options;
  options.auth = DigestPolicy("user", "right");
  Gateway gw(options);
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));

  struct Case {
    const char16_t* password;
    bool succeeds;
    std::size_t requests;
  };
  // The first request goes out without a valid answer to a challenge. With the wrong password
  // three more follow, 1 + 3 = 4; with the right one the second is accepted, which makes 2.
  for (const Case& c : {Case{u"wrong", false, 4}, Case{u"right", true, 2}}) {
    // The gateway serves both cases, so its log is emptied to count the requests of one case
    // alone.
    gw.Log().Clear();
    TAdvWinHttp http;
    EventRecorder events(http);
    int asked = 0;
    http.OnNeedAuth = [&](TAdvWinHttp& sender) {
      events.Note("NeedAuth");
      ++asked;
      sender.SetUserName(u"user");
      sender.SetPassword(c.password);
    };
    PreparePost(http, gw, u"GetBugValue");
    LogCapture log;
    EXPECT_EQ(http.Run(20000), c.succeeds);
    EXPECT_EQ(gw.Log().Size(), c.requests);
    if (c.succeeds) {
      EXPECT_EQ(http.LastError(), 0u);
      EXPECT_EQ(http.Text(), "<R,2>ok");
      EXPECT_EQ(events.Count("RequestComplete"), 1u);
    } else {
      // Three challenges answered, the fourth ends the request.
      EXPECT_EQ(asked, 3);
      EXPECT_EQ(http.LastError(), kWinHttpOperationCancelled);
      EXPECT_EQ(events.Count("RequestComplete"), 0u);
      EXPECT_GE(events.Count("Error"), 1u);
    }
    // Whether the login worked or not, the password must not turn up in the debug log.
    EXPECT_FALSE(log.Contains(u"wrong"));
    EXPECT_FALSE(log.Contains(u"right"));
  }
}

TEST_F(AdvWinHttpTest, TheSingleSignOnRealmEndsTheRequestUnanswered) {
  struct Case {
    std::string challenge;
    DWORD error;
    std::size_t requests;
  };
  // The realm is compared with its letter case. An exact match ends the request at the first
  // answer with an error code of its own; otherwise the usual limit of three retries applies,
  // although no OnNeedAuth handler is set here to supply credentials.
  const Case cases[] = {
      {"OAuth realm=\"zrn\"", kZrnAccessDenied, 1},
      // Another letter case is an ordinary challenge.
      {"OAuth realm=\"ZRN\"", kWinHttpOperationCancelled, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.challenge);
    GatewayOptions options;
    options.auth.scheme = AuthScheme::kCustom;
    options.auth.customChallenges = {c.challenge};
    Gateway gw(options);
    TAdvWinHttp http;
    EventRecorder events(http);
    PreparePost(http, gw, u"GetBugValue");
    EXPECT_FALSE(http.Run(20000));
    EXPECT_EQ(http.LastError(), c.error);
    EXPECT_EQ(gw.Log().Size(), c.requests);
    EXPECT_EQ(events.Count("RequestComplete"), 0u);
    EXPECT_GE(events.Count("Error"), 1u);
    // Headers are reported for the challenge answers too, once for each request sent.
    EXPECT_EQ(events.Count("HeadersAvailable"), c.requests);
  }
}

TEST_F(AdvWinHttpTest, CredentialsLongerThan255CharactersFailClearly) {
  GatewayOptions options;
  options.auth = DigestPolicy("user", "right");
  Gateway gw(options);
  TAdvWinHttp http;
  EventRecorder events(http);
  http.OnNeedAuth = [](TAdvWinHttp& sender) {
    sender.SetUserName(u"user");
    // One character over the limit. The failure shows in LastError as an invalid parameter, not as
    // a refused login.
    sender.SetPassword(std::u16string(256, u'p'));
  };
  PreparePost(http, gw, u"GetBugValue");
  EXPECT_FALSE(http.Run(20000));
  EXPECT_EQ(http.LastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Nothing cut short was sent: the request ended at the first challenge.
  EXPECT_EQ(gw.Log().Size(), 1u);
  EXPECT_EQ(events.Count("RequestComplete"), 0u);
}

TEST_F(AdvWinHttpTest, BasicHeaderUpFrontIsSentOnceAndNeverOverPlainHttp) {
  GatewayOptions options;
  options.auth = BasicPolicy("user", "secret");
  Gateway gw(options);
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  const std::string basic = gateway::BasicAuthorization("user", "secret");

  struct Case {
    const char* name;
    bool allowSetting;
    const char16_t* user;
    // Four is the full count of a login that does not succeed: the first request and three
    // retries.
    std::size_t requests;  // for the first Run
    bool sentUpFront;
    // The flag is used up when the header goes out up front and stays set when the header was held
    // back.
    bool flagAfter;
  };
  const Case cases[] = {
      {"allowed by the setting", true, u"user", 1, true, false},
      {"no user name", true, u"", 4, false, true},
      {"plain http without the setting", false, u"user", 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made for each case, because the last one relies on the setting written for the earlier ones
    // being gone.
    testing::ScopedRegistry registry;
    if (c.allowSetting) registry.SetWeb(u"AllowBasicAuthOverHttp", u"Y");
    gw.Log().Clear();
    TAdvWinHttp http;
    // The handler is the one place where this test supplies credentials, so a header on the very
    // first request means that the component asked for them before sending, without waiting for a
    // challenge.
    http.OnNeedAuth = [&](TAdvWinHttp& sender) {
      sender.SetUserName(c.user);
      sender.SetPassword(u"secret");
    };
    PreparePost(http, gw, u"GetBugValue");
    http.SetUseBasicAuthHeader(true);
    http.Run(20000);
    const auto log = gw.Log().Requests();
    ASSERT_EQ(log.size(), c.requests);
    // Compares two truth values: the header must match the expected text exactly when the case
    // says it was sent up front. An absent or different header counts as not sent.
    EXPECT_EQ(log[0].Header("Authorization") == basic, c.sentUpFront);
    EXPECT_EQ(http.UseBasicAuthHeader(), c.flagAfter);
    // Without the setting even the retries after a challenge carry no credentials, so the check
    // runs over the whole log and not just the first request.
    if (!c.allowSetting) {
      for (const auto& request : log) EXPECT_FALSE(request.HasHeader("Authorization"));
    }
  }
}

TEST_F(AdvWinHttpTest, BasicHeaderGoesOutOnlyOnTheFirstRequest) {
  testing::ScopedRegistry registry;
  registry.SetWeb(u"AllowBasicAuthOverHttp", u"Y");
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  TAdvWinHttp http;
  http.OnNeedAuth = [](TAdvWinHttp& sender) {
    sender.SetUserName(u"user");
    sender.SetPassword(u"secret");
  };
  PreparePost(http, gw, u"GetBugValue");
  http.SetUseBasicAuthHeader(true);
  ASSERT_TRUE(http.Run(20000));
  // The same component runs again without the flag being set anew. The first request used it up,
  // so the second goes out without the header; this gateway asks for no login and answers both.
  PreparePost(http, gw, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000));
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].HasHeader("Authorization"));
  EXPECT_FALSE(log[1].HasHeader("Authorization"));
}

TEST_F(AdvWinHttpTest, GzipAnswers) {
  struct Case {
    const char* name;
    std::string body;
    bool corrupt;
  };
  const std::string framed = "<R,5>hello";
  const std::string packed = gateway::Gzip(framed);
  std::string badCrc = packed;
  // A gzip member ends with a four-byte CRC-32 and a four-byte length. Six from the end is the
  // third byte of the CRC, so the compressed data stays intact and only the check can notice.
  badCrc[badCrc.size() - 6] ^= 0x55;
  // An empty body passes although it holds no gzip member, and two members in a row decode to one
  // text, "<R,5>" followed by "hello". The short body lacks just the four length bytes, so all its
  // data can be decoded before the fault shows.
  const Case cases[] = {
      {"whole", packed, false},
      {"empty", "", false},
      {"two members", gateway::Gzip("<R,5>") + gateway::Gzip("hello"), false},
      {"not gzip", "<R,5>hello", true},
      {"wrong check value", badCrc, true},
      {"cut short", packed.substr(0, packed.size() - 4), true},
      {"trailing bytes", packed + "xx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gateway gw;
    Exchange exchange = Exchange::Raw(c.body);
    exchange.Header("Content-Encoding", "gzip");
    gw.Serve(u"GetBugValue", exchange);
    for (bool raise : {false, true}) {
      TAdvWinHttp http;
      EventRecorder events(http);
      PreparePost(http, gw, u"GetBugValue");
      // Offers gzip to the server, which the Accept-Encoding check at the end of the outer loop
      // confirms. Without the offer a gzip answer would be refused before any decoding.
      http.SetInternetFlags(http.InternetFlags().With(ifAcceptCompressedResponse));
      http.SetRaiseExceptions(raise);
      std::string received;
      http.OnDataAvailable = [&](TAdvWinHttp& sender) {
        events.Note("DataAvailable");
        received += sender.ResponseStream().BytesFrom(sender.NewestChunkPosition());
      };
      bool raised = false;
      try {
        http.Run(20000);
      } catch (const EInetError& e) {
        raised = true;
        EXPECT_STREQ(e.what(), "Error in decompression of HTTP response");
      }
      // An exception takes both a corrupt body and the owner's wish for exceptions; otherwise the
      // failure shows in LastError alone.
      EXPECT_EQ(raised, raise && c.corrupt);
      // Decoded data is delivered as it comes; a corrupt body fails the
      // request, whatever of it was delivered.
      EXPECT_EQ(http.LastError(), c.corrupt ? kWinHttpInvalidServerResponse : 0u);
      // Completion is reported for a corrupt body too, so an owner cannot take this event for
      // success and has to look at the error.
      EXPECT_EQ(events.Count("RequestComplete"), 1u);
      // For a corrupt body the data delivered before the fault is left open, as it depends on
      // where decoding stopped.
      if (!c.corrupt) {
        EXPECT_EQ(received, c.body.empty() ? "" : framed);
      }
    }
    EXPECT_EQ(gw.Log().Requests().at(0).Header("Accept-Encoding"), "gzip");
  }
}

TEST_F(AdvWinHttpTest, OnlyTheExactGzipLineDecompresses) {
  Gateway gw;
  Exchange exchange = Exchange::Raw("<R,2>ok");
  // A coding other than gzip is named, so the body must come through byte for byte.
  exchange.Header("Content-Encoding", "identity");
  gw.Serve(u"GetBugValue", exchange);
  TAdvWinHttp http;
  PreparePost(http, gw, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000));
  EXPECT_EQ(http.Text(), "<R,2>ok");
}

TEST_F(AdvWinHttpTest, AnEncodingTheRequestDidNotOfferIsRefused) {
  struct Case {
    const char* name;
    std::string encoding;
    bool offered;
    bool taken;
  };
  const std::string framed = "<R,2>ok";
  // Two things decide: identity is taken without any offer, gzip only when offered. Offering gzip
  // does not open the door to another coding such as br.
  const Case cases[] = {
      {"gzip offered", "gzip", true, true},
      {"gzip not offered", "gzip", false, false},
      {"another coding", "br", true, false},
      {"identity", "identity", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gateway gw;
    // The br case sends plain text under that label, which is enough because the refusal goes by
    // the header.
    Exchange exchange = Exchange::Raw(c.encoding == "gzip" ? gateway::Gzip(framed) : framed);
    exchange.Header("Content-Encoding", c.encoding);
    gw.Serve(u"GetBugValue", exchange);
    TAdvWinHttp http;
    PreparePost(http, gw, u"GetBugValue");
    if (c.offered) http.SetInternetFlags(http.InternetFlags().With(ifAcceptCompressedResponse));
    EXPECT_EQ(http.Run(20000), c.taken);
    if (c.taken) {
      EXPECT_EQ(http.Text(), framed);
    } else {
      EXPECT_EQ(http.LastError(), kWinHttpInvalidServerResponse);
      EXPECT_NE(text::Utf16ToUtf8(http.FailureText()).find("\"" + c.encoding + "\" was not offered"),
                std::string::npos);
      // A refused answer must leave nothing behind that an owner could read as the text.
      EXPECT_EQ(http.Text(), "");
    }
  }
}

TEST_F(AdvWinHttpTest, DecodedDataIsDeliveredInBoundedPieces) {
  std::string payload;
  // The condition reads as i < (1 << 20), so the payload is 1 MiB. Seven letters in rotation
  // compress very well, so a small piece of input can unfold into far more output than one
  // delivery may hold.
  for (int i = 0; i < 1 << 20; ++i) payload.push_back(static_cast<char>('a' + i % 7));
  const std::string framed = "<R," + std::to_string(payload.size()) + ">" + payload;
  Gateway gw;
  Exchange exchange = Exchange::Raw(gateway::Gzip(framed));
  exchange.Header("Content-Encoding", "gzip");
  gw.Serve(u"GetBugValue", exchange);
  TAdvWinHttp http;
  PreparePost(http, gw, u"GetBugValue");
  http.SetInternetFlags(http.InternetFlags().With(ifAcceptCompressedResponse));
  std::string received;
  std::int64_t largest = 0;
  http.OnDataAvailable = [&](TAdvWinHttp& sender) {
    // Keeps the largest delivery seen, since the bound has to hold for each chunk and not for
    // their average. Clearing the stream afterwards keeps it from growing to the whole answer.
    largest = std::max(largest, sender.NewestChunkSize());
    received += sender.ResponseStream().BytesFrom(sender.NewestChunkPosition());
    sender.ResponseStream().Clear();
  };
  ASSERT_TRUE(http.Run(20000)) << http.LastError();
  EXPECT_EQ(received, framed);
  EXPECT_LE(largest, static_cast<std::int64_t>(GzipDecoder::kPieceSize));
}

TEST_F(AdvWinHttpTest, ADecompressedAnswerOverTheLimitFails) {
  testing::ScopedRegistry registry;
  registry.SetWebDword(u"MaxDecompressedAnswerMB", 1);
  Gateway gw;
  // 3 MiB of zeros pack into a few kilobytes, so the limit of 1 MB has to be applied to the
  // decoded size; the transferred size would stay far below it.
  Exchange exchange = Exchange::Raw(gateway::Gzip(std::string(3u << 20, '\0')));
  exchange.Header("Content-Encoding", "gzip");
  gw.Serve(u"GetBugValue", exchange);
  for (bool raise : {false, true}) {
    TAdvWinHttp http;
    PreparePost(http, gw, u"GetBugValue");
    http.SetInternetFlags(http.InternetFlags().With(ifAcceptCompressedResponse));
    http.SetRaiseExceptions(raise);
    std::size_t received = 0;
    http.OnDataAvailable = [&](TAdvWinHttp& sender) {
      received += static_cast<std::size_t>(sender.NewestChunkSize());
      sender.ResponseStream().Clear();
    };
    bool raised = false;
    try {
      // When exceptions are on, Run throws and this expectation is skipped. The checks after the
      // try block therefore cover both ways.
      EXPECT_FALSE(http.Run(20000));
    } catch (const EInetError& e) {
      raised = true;
      EXPECT_NE(std::string(e.what()).find("MaxDecompressedAnswerMB"), std::string::npos) << e.what();
    }
    EXPECT_EQ(raised, raise);
    EXPECT_EQ(http.LastError(), kWinHttpInvalidServerResponse);
    EXPECT_NE(text::Utf16ToUtf8(http.FailureText()).find("larger than 1 MB"), std::string::npos);
    // Pieces may be delivered before the limit is reached, but their sum must not go beyond it.
    EXPECT_LE(received, std::size_t{1} << 20);
  }
}

TEST_F(AdvWinHttpTest, UnreachableServer) {
  const testing::ClosedLoopbackPort closed;
  const int port = closed.Number();
  TAdvWinHttp http;
  EventRecorder events(http);
  http.SetRaiseExceptions(false);
  http.SetURL(u"http://127.0.0.1:" + text::Utf8ToUtf16(std::to_string(port)) + u"/nbbin/servlet");
  http.SetMethod(u"POST");
  http.SetText("x");
  EXPECT_FALSE(http.Run(20000));
  EXPECT_EQ(http.LastError(), kWinHttpCannotConnect);
  EXPECT_EQ(events.Count("RequestComplete"), 0u);
  // A failure to connect gives one error and no completion, unlike a connection lost in the middle
  // of an answer, which reports both.
  EXPECT_EQ(events.Count("Error"), 1u);

  // The same component is run again with exceptions on: the code in LastError stays the same, and
  // only the way of reporting changes.
  http.SetRaiseExceptions(true);
  EXPECT_THROW(http.Run(20000), EInetError);
  EXPECT_EQ(http.LastError(), kWinHttpCannotConnect);
}

TEST_F(AdvWinHttpTest, CancelFromAnotherThreadEndsTheRequest) {
  Gateway gw;
  // The gate sits right after the 8 bytes of "<P,3>abc", so the cancel strikes while the answer is
  // half received.
  gw.Serve(u"GetBugValue", Exchange::Packets({Packet::Progress("abc"), Packet::Final("late")}).GateAt(8, "hold"));
  TAdvWinHttp http;
  EventRecorder events(http);
  PreparePost(http, gw, u"GetBugValue");
  std::promise<void> firstData;
  bool noted = false;
  http.OnDataAvailable = [&](TAdvWinHttp&) {
    // A promise can be fulfilled once; a second set_value would throw inside the handler and be
    // taken for a handler failure.
    if (!noted) {
      noted = true;
      firstData.set_value();
    }
  };
  // The time-out of 60 seconds is much longer than the 10 seconds waited below, so an end within
  // them comes from Cancel and not from the time-out.
  auto running = std::async(std::launch::async, [&] { return http.Run(60000); });
  ASSERT_TRUE(gw.AwaitGateReached("hold"));
  // Waits until the owner has been handed data; the gate being reached only tells that the gateway
  // has sent it.
  firstData.get_future().wait();
  http.Cancel();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(running.get());
  EXPECT_EQ(http.LastError(), kWinHttpOperationCancelled);
  EXPECT_EQ(events.Count("RequestComplete"), 0u);
  // Lets the exchange that the gateway still holds run to its end before a new one is served.
  gw.OpenGate("hold");

  // The component serves the next request.
  gw.Serve(u"GetBugValue", Exchange::Final("next"));
  PreparePost(http, gw, u"GetBugValue");
  EXPECT_TRUE(http.Run(20000));
  EXPECT_EQ(http.Text(), "<R,4>next");
}

TEST_F(AdvWinHttpTest, CancelWhileAnsweringAChallengeIsNoSuccess) {
  GatewayOptions options;
  options.auth = DigestPolicy("user", "right");
  Gateway gw(options);
  TAdvWinHttp http;
  EventRecorder events(http);
  // The owner is told to stop while it supplies the credentials.
  http.OnNeedAuth = [](TAdvWinHttp& sender) {
    sender.SetUserName(u"user");
    sender.SetPassword(u"right");
    // The right credentials are already set at this point, so carrying on would succeed. The
    // single entry in the gateway's log proves that the cancel wins over the retry.
    sender.Cancel();
  };
  PreparePost(http, gw, u"GetBugValue");
  EXPECT_FALSE(http.Run(20000));
  EXPECT_EQ(http.LastError(), kWinHttpOperationCancelled);
  EXPECT_EQ(gw.Log().Size(), 1u);
  EXPECT_EQ(events.Count("RequestComplete"), 0u);
}

TEST_F(AdvWinHttpTest, ASilentServerTimesOutOnTheComponentsClock) {
  Gateway gw;
  Exchange exchange = Exchange::Final("late");
  // With the gate before the headers not a single byte of the answer arrives, so the receive
  // time-out is what ends the request.
  exchange.gateBeforeHeaders = "never";
  gw.Serve(u"GetBugValue", exchange);
  // Time moves for the component only through Advance. The clock is declared before the component,
  // which holds its address, and so outlives it.
  sys::FakeClock clock;
  TAdvWinHttp http(ProcessProxyGetter(), &clock);
  EventRecorder events(http);
  PreparePost(http, gw, u"GetBugValue");
  auto running = std::async(std::launch::async, [&] { return http.Run(20000); });
  // Time may move only once the request has reached the gateway; otherwise the advance could fall
  // into connecting or sending.
  ASSERT_TRUE(gw.AwaitGateReached("never"));
  // Just short of the receive time-out (half the request's time-out)
  // nothing happens; past it the request ends.
  clock.Advance(std::chrono::milliseconds(9000));
  // These 300 milliseconds are real time, giving the request thread a chance to end too early if
  // it were going to.
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Half of 20000 is 10000. The 9000 so far lie below it, and 9000 + 1001 = 10001 is just past it.
  clock.Advance(std::chrono::milliseconds(1001));
  ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(running.get());
  EXPECT_EQ(http.LastError(), kWinHttpTimeout);
  EXPECT_EQ(http.ConnectTimeout(), 10000u);
  gw.OpenGate("never");
}

TEST_F(AdvWinHttpTest, AnUploadStreamIsTheBody) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  const std::string body = testing::RequestBody(u"GetBugValue");
  std::string file(100000, '\0');
  // Steps of 7 modulo 256 pass through all byte values, zeros and line breaks included, so any
  // treatment of the file as text would show.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  TMemoryStream upload;
  upload.Assign(body + file);

  TAdvWinHttp http;
  EventRecorder events(http);
  PreparePost(http, gw, u"GetBugValue");
  // Gives the length of the leading part alone. Body and file travel as one run of bytes, and this
  // number marks where the file begins.
  http.RequestHeaders().push_back(u"X-QV-Content-Length: " + text::Utf8ToUtf16(std::to_string(body.size())));
  http.SetUploadStream(&upload);
  ASSERT_TRUE(http.Run(20000)) << http.LastError();
  auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].fileData, file);
  EXPECT_EQ(http.BytesSent(), static_cast<std::int64_t>(body.size() + file.size()));

  // An empty upload stream sends nothing and raises nothing.
  TMemoryStream empty;
  http.SetUploadStream(&empty);
  events.Clear();
  EXPECT_TRUE(http.Run(20000));
  EXPECT_EQ(gw.Log().Size(), 1u);
  EXPECT_EQ(events.Joined(), "");
}

TEST_F(AdvWinHttpTest, AHandlerFailureEndsReadingAndIsPassedOnOnlyWhenAsked) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  for (bool raise : {false, true}) {
    TAdvWinHttp http;
    EventRecorder events(http);
    PreparePost(http, gw, u"GetBugValue");
    http.SetRaiseExceptions(raise);
    // The exception is not one of the component's own. With exceptions on it must arrive with its
    // type unchanged; with them off it is swallowed and Run even returns true. Completion is
    // reported once either way.
    http.OnDataAvailable = [](TAdvWinHttp&) { throw std::runtime_error("handler failed"); };
    if (raise) {
      EXPECT_THROW(http.Run(20000), std::runtime_error);
    } else {
      EXPECT_TRUE(http.Run(20000));
    }
    EXPECT_EQ(events.Count("RequestComplete"), 1u);
  }
}

TEST_F(AdvWinHttpTest, AConnectionLostInTheAnswerStillCompletesTheRequest) {
  Gateway gw;
  // The connection drops after 20 bytes, inside the final packet: 8 for "<P,3>abc", 8 for
  // "<R,5000>" and 4 of the 5000 payload bytes.
  for (bool raise : {false, true}) {
    // Served anew: the gateway would answer the same request again from
    // the answer it kept.
    gw.Serve(u"GetBugValue", Exchange::Packets({Packet::Progress("abc"), Packet::Final(std::string(5000, 'x'))})
                                 .DropAfter(20));
    TAdvWinHttp http;
    EventRecorder events(http);
    std::string received;
    http.OnDataAvailable = [&](TAdvWinHttp& sender) {
      received += sender.ResponseStream().BytesFrom(sender.NewestChunkPosition());
    };
    PreparePost(http, gw, u"GetBugValue");
    http.SetRaiseExceptions(raise);
    if (raise) {
      EXPECT_THROW(http.Run(20000), EInetError);
    } else {
      EXPECT_FALSE(http.Run(20000));
    }
    EXPECT_EQ(http.LastError(), kWinHttpConnectionError);
    // Only the first packet is compared; how much of the broken second one was delivered is left
    // open.
    EXPECT_EQ(received.substr(0, 8), "<P,3>abc");
    // The owner learns of the end through the completion and the error.
    EXPECT_EQ(events.Count("RequestComplete"), 1u);
    EXPECT_EQ(events.Count("Error"), 1u);
  }
}

TEST_F(AdvWinHttpTest, RedirectsAreFollowed) {
  Gateway target;
  target.Serve(u"GetBugValue", Exchange::Final("moved"));
  Gateway first;
  // Status 307 asks for the same method and body at the new address, so the target must receive
  // the POST complete, with a signature that still holds.
  Exchange redirect = Exchange::Raw("", 307);
  redirect.Header("Location", target.TreatmentUrl());
  first.Serve(u"GetBugValue", redirect);
  TAdvWinHttp http;
  EventRecorder events(http);
  PreparePost(http, first, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000)) << http.LastError();
  EXPECT_EQ(http.Text(), "<R,5>moved");
  EXPECT_EQ(events.Count("Redirect"), 1u);
  // The location is kept as the server gave it, so the owner can see where the answer came from.
  EXPECT_EQ(http.RedirectLocation(), text::Utf8ToUtf16(target.TreatmentUrl()));
  EXPECT_EQ(target.Log().Requests().at(0).signature, gateway::SignatureCheck::kValid);
}

TEST_F(AdvWinHttpTest, HeadAndGetRequests) {
  Gateway gw;
  gw.HandleSessionOpen([](const gateway::GatewayRequest&) { return Exchange::Final("opened"); });
  TAdvWinHttp http;
  EventRecorder events(http);
  http.SetRaiseExceptions(false);
  http.SetURL(text::Utf8ToUtf16(gw.ServletUrl()));
  http.SetMethod(u"HEAD");
  ASSERT_TRUE(http.Run(20000));
  EXPECT_EQ(http.StatusCode(), 200);
  EXPECT_EQ(events.Count("HeadersAvailable"), 1u);
  EXPECT_EQ(events.Count("RequestComplete"), 1u);

  http.SetMethod(u"GET");
  // The text is emptied so that the GET has no body to send.
  http.SetText("");
  ASSERT_TRUE(http.Run(20000));
  EXPECT_EQ(http.Text(), "<R,6>opened");
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "HEAD");
  EXPECT_EQ(log[1].method, "GET");

  // A line break in the method could smuggle a header line into the request. The call fails before
  // anything is sent, and the gateway's log stays at two entries.
  http.SetMethod(u"GET\r\nX: y");
  EXPECT_FALSE(http.Run(20000));
  EXPECT_EQ(http.LastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(gw.Log().Size(), 2u);
}

}  // namespace
}  // namespace qv::transport
