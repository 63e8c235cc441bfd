// HTTP-level scripting of the gateway: split and held writes, dropped
// connections, gzip, chunked requests, status codes and headers, and server
// authentication challenges.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/gzip.h"
#include "tests/gateway/lib/signature.h"
#include "tests/gateway/tests/curl_client.h"
#include "tests/gateway/tests/request_text.h"

namespace qv::gateway {
namespace {

// The gateway's own test client and request helpers.
using namespace testing;

// The gate's offset counts bytes of the framed body. In "<P,3>abc<R,2>ok" offset 4 falls inside
// the first packet's header, so the client holds "<P,3" and lacks the closing bracket until the
// gate opens.
TEST(GatewayHttp, AGateHoldsTheBodyAtItsOffsetUntilOpened) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Packets({Packet::Progress("abc"), Packet::Final("ok")}).GateAt(4, "mid"));
  std::mutex mutex;
  std::condition_variable arrived;
  std::string received;
  HttpCall call = SignedCall(gw);
  // Runs on the thread that calls Perform, while the test thread reads the same string, so both
  // sides take the mutex.
  call.onData = [&](std::string_view piece) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      received += piece;
    }
    arrived.notify_all();
  };
  // Perform blocks until the response ends, and the response cannot end before the gate opens, so
  // the call needs a thread of its own.
  auto pending = std::async(std::launch::async, [&] { return Perform(call); });
  ASSERT_TRUE(gw.AwaitGateReached("mid"));
  {
    // The client can only have what was written before the gate.
    std::unique_lock<std::mutex> lock(mutex);
    // Reaching the gate does not mean that the client has read the bytes yet, so the test waits
    // for them. On a timeout the comparison below fails and shows what did arrive.
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return received.size() >= 4; });
    EXPECT_EQ(received, "<P,3");
  }
  // Has to come before pending.get(), which would otherwise wait for a response that is still
  // held.
  gw.OpenGate("mid");
  const HttpResult result = pending.get();
  EXPECT_EQ(result.code, CURLE_OK);
  EXPECT_EQ(result.body, "<P,3>abc<R,2>ok");
}

// Three packets give two packet delays, after the single delay before the headers: 90000, 70000,
// 70000.
TEST(GatewayHttp, ScriptedDelaysGoThroughTheInjectedSleeper) {
  std::mutex mutex;
  std::vector<long long> slept;
  GatewayOptions options;
  // Records each wait and returns at once, so 230 seconds of scripted delay cost no real time. The
  // mutex and the list are declared before the gateway and therefore outlive it.
  options.sleep = [&](std::chrono::milliseconds ms) {
    std::lock_guard<std::mutex> lock(mutex);
    slept.push_back(ms.count());
  };
  Gateway gw(options);
  Exchange exchange = Exchange::Packets({Packet::Progress("a"), Packet::Progress("b"), Packet::Final("c")});
  exchange.packetDelay = std::chrono::milliseconds(70000);
  exchange.delayBeforeHeaders = std::chrono::milliseconds(90000);
  gw.Serve(u"GetBugValue", exchange);
  const HttpResult result = Perform(SignedCall(gw));
  EXPECT_EQ(result.body, "<P,1>a<P,1>b<R,1>c");
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(slept, (std::vector<long long>{90000, 70000, 70000}));
}

// The full body would be "<R,5>hello"; cut after 3 bytes, "<R," is left. The client must notice
// the cut under either framing: with a content length bytes are missing, and with chunked transfer
// the closing chunk is.
TEST(GatewayHttp, DroppingMidBodyCutsTheConnection) {
  struct Case {
    const char* name;
    bool chunked;
  };
  for (const Case c : {Case{"content length", false}, Case{"chunked transfer", true}}) {
    SCOPED_TRACE(c.name);
    Gateway gw;
    Exchange exchange = Exchange::Final("hello").DropAfter(3);
    exchange.chunkedTransfer = c.chunked;
    gw.Serve(u"GetBugValue", exchange);
    const HttpResult result = Perform(SignedCall(gw));
    EXPECT_NE(result.code, CURLE_OK);
    EXPECT_EQ(result.body, "<R,");
  }
}

// Crosses the gateway's gzip mode with what the client accepts. In each case the signature is that
// of the bare payload "hello", without the packet header and whether or not the body was
// compressed.
TEST(GatewayHttp, GzipBodiesAndTheSignatureOfTheirPayload) {
  struct Case {
    const char* name;
    GzipMode mode;
    bool clientAccepts;
    bool compressed;
  };
  const Case cases[] = {
      {"always", GzipMode::kAlways, false, true},
      {"when accepted, accepted", GzipMode::kWhenAccepted, true, true},
      {"when accepted, not accepted", GzipMode::kWhenAccepted, false, false},
      {"off", GzipMode::kOff, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gateway gw;
    Exchange exchange = Exchange::Final("hello");
    exchange.gzip = c.mode;
    gw.Serve(u"GetBugValue", exchange);
    HttpCall call = SignedCall(gw);
    // Added as a plain header and not through acceptGzip, so curl leaves the body compressed and
    // the test can unpack it itself.
    if (c.clientAccepts) call.headers.push_back("Accept-Encoding: gzip");
    const HttpResult result = Perform(call);
    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.Header("Content-Encoding"), c.compressed ? "gzip" : "");
    EXPECT_EQ(c.compressed ? Gunzip(result.body) : result.body, "<R,5>hello");
    EXPECT_EQ(result.Header("X-QV-ID"), Signature(gw.SignatureIdentifier(), "hello"));
  }
}

// The client uploads in pieces of at most 7 bytes. The logged body must equal the whole text
// again, and the signature, which was made over that text, must still match.
TEST(GatewayHttp, ChunkedRequestBodiesAreRead) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  HttpCall call = SignedCall(gw);
  call.chunkedUpload = true;
  const HttpResult result = Perform(call);
  EXPECT_EQ(result.body, "<R,2>ok");
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(log[0].body, call.body);
  EXPECT_EQ(log[0].signature, SignatureCheck::kValid);
}

// Goes through several replies for the same function on one gateway; after each Serve the next
// request is expected to get the new reply.
TEST(GatewayHttp, StatusHeadersCookiesAndSignatureModes) {
  Gateway gw;
  Exchange exchange = Exchange::Final("x");
  exchange.status = 503;
  exchange.Header("Set-Cookie", "SID=abcdef; Path=/; HttpOnly").Header("Set-Cookie", "B=uvw");
  gw.Serve(u"GetBugValue", exchange);
  HttpResult result = Perform(SignedCall(gw));
  EXPECT_EQ(result.status, 503);
  // Two headers of the same name must arrive as two values in the order they were added, not
  // merged into one.
  EXPECT_EQ(result.HeaderValues("Set-Cookie"), (std::vector<std::string>{"SID=abcdef; Path=/; HttpOnly", "B=uvw"}));

  // A wrong signature is present but does not match; an omitted one gives an empty string, which
  // does not match either. That is why the second check holds for both modes.
  const std::pair<SignatureMode, bool> modes[] = {{SignatureMode::kWrong, true}, {SignatureMode::kOmitted, false}};
  for (const auto& [mode, present] : modes) {
    Exchange e = Exchange::Final("x");
    e.signature = mode;
    gw.Serve(u"GetBugValue", e);
    result = Perform(SignedCall(gw));
    EXPECT_EQ(!result.Header("X-QV-ID").empty(), present);
    EXPECT_NE(result.Header("X-QV-ID"), Signature(gw.SignatureIdentifier(), "x"));
  }
  // A header given by the exchange replaces the automatic one.
  gw.Serve(u"GetBugValue", Exchange::Final("x").Header("X-QV-ID", "custom"));
  // Comparing the whole list also shows that the automatic signature was not sent next to the
  // custom one.
  EXPECT_EQ(Perform(SignedCall(gw)).HeaderValues("X-QV-ID"), (std::vector<std::string>{"custom"}));
}

// The request is signed, so the path alone accounts for the refusal. It still gets an entry in the
// log.
TEST(GatewayHttp, PathsOutsideTheGatewayAre404) {
  Gateway gw;
  HttpCall call = SignedCall(gw);
  call.url = gw.BaseUrl() + "/servlet/qvservlet/Other";
  EXPECT_EQ(Perform(call).status, 404);
  EXPECT_EQ(gw.Log().Requests()[0].outcome, Outcome::kNotFound);
}

// Each case sets the policy, the client's credentials and the expected outcome. An accepted
// request must show no challenge at all: for digest, the client drops the headers of the first 401
// when the next status line arrives.
TEST(GatewayHttp, ServerAuthenticationChallenges) {
  struct Case {
    const char* name;
    AuthPolicy policy;
    std::string userPwd;
    long scheme;
    std::vector<std::string> extraHeaders;
    long status;
    std::vector<std::string> challenges;  // prefixes of the WWW-Authenticate values
  };
  AuthPolicy basic{AuthScheme::kBasic, "ann", "secret", "qv", {}, {}};
  AuthPolicy digest{AuthScheme::kDigest, "ann", "secret", "qv", {}, {}};
  AuthPolicy zrn{AuthScheme::kCustom, "", "", "", {"OAuth realm=\"zrn\""}, {}};
  // Unlike the policy above it, this one also names an Authorization value, "Bearer token", which
  // its case sends as an extra header.
  AuthPolicy custom{AuthScheme::kCustom, "", "", "", {"Bearer realm=\"x\""}, "Bearer token"};
  const Case cases[] = {
      {"basic accepted", basic, "ann:secret", static_cast<long>(CURLAUTH_BASIC), {}, 200, {}},
      {"basic refused", basic, "ann:wrong", static_cast<long>(CURLAUTH_BASIC), {}, 401, {"Basic realm=\"qv\""}},
      {"digest accepted", digest, "ann:secret", static_cast<long>(CURLAUTH_DIGEST), {}, 200, {}},
      {"digest refused", digest, "ann:wrong", static_cast<long>(CURLAUTH_DIGEST), {}, 401, {"Digest realm=\"qv\""}},
      {"zrn never accepted", zrn, "", 0, {}, 401, {"OAuth realm=\"zrn\""}},
      {"custom accepted", custom, "", 0, {"Authorization: Bearer token"}, 200, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayOptions options;
    options.auth = c.policy;
    Gateway gw(options);
    gw.Serve(u"GetBugValue", Exchange::Final("ok"));
    HttpCall call = SignedCall(gw);
    call.userPwd = c.userPwd;
    call.authScheme = c.scheme;
    call.headers.insert(call.headers.end(), c.extraHeaders.begin(), c.extraHeaders.end());
    const HttpResult result = Perform(call);
    EXPECT_EQ(result.status, c.status);
    const auto values = result.HeaderValues("WWW-Authenticate");
    ASSERT_EQ(values.size(), c.challenges.size());
    // Compares beginnings only, because a digest challenge carries further parameters after the
    // realm, such as a nonce that changes.
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].rfind(c.challenges[i], 0), 0u) << values[i];
    const auto log = gw.Log().Requests();
    ASSERT_FALSE(log.empty());
    // Looks at the last entry because digest takes more than one request: curl needs the server's
    // challenge before it can compute its answer.
    EXPECT_EQ(log.back().outcome, c.status == 200 ? Outcome::kAnswered : Outcome::kAuthRefused);
  }
}

// The gate is left closed on purpose, so that Stop alone can free the held write. The client then
// sees a broken transfer with just the 2 bytes "<R" that went out before the gate.
TEST(GatewayHttp, StopReleasesAWriteHeldAtAGate) {
  auto gw = std::make_unique<Gateway>();
  gw->Serve(u"GetBugValue", Exchange::Final("hello").GateAt(2, "never"));
  const HttpCall call = SignedCall(*gw);
  auto pending = std::async(std::launch::async, [&] { return Perform(call); });
  ASSERT_TRUE(gw->AwaitGateReached("never"));
  const auto start = std::chrono::steady_clock::now();
  // Called only once the gate is known to be reached; earlier, Stop might find no write to
  // release.
  gw->Stop();
  // A Stop that left the gate closed would return only once the write gave
  // up waiting there; any shorter bound is a guess at the machine's speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, GatewayOptions().gateLimit);
  const HttpResult result = pending.get();
  EXPECT_NE(result.code, CURLE_OK);
  EXPECT_EQ(result.body, "<R");
}

}  // namespace
}  // namespace qv::gateway
