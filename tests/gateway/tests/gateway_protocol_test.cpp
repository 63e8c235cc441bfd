// The gateway's side of the protocol: request records, signatures, answer
// records, packets and the pending table, driven by a plain HTTP client.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/signature.h"
#include "tests/gateway/tests/curl_client.h"
#include "tests/gateway/tests/request_text.h"

namespace qv::gateway {
namespace {

// The gateway's own test client and request helpers.
using namespace testing;

// Reads attribute i of the record carried by a "<R,n>" body.
std::u16string AnswerAttribute(const std::string& body, int i) {
  // The record starts after the first closing bracket, which ends the packet header. If there is
  // none, npos + 1 wraps to 0 and the whole body is taken as the record.
  const std::size_t close = body.find('>');
  shared::TQvFileRecW rec(true);
  rec.OpenString(text::Utf8ToUtf16(body.substr(close + 1)));
  EXPECT_TRUE(rec.ReadRecord());
  // Attributes are looked up by their number written as text, so 2 becomes "2".
  return rec.GetAttr(text::Utf8ToUtf16(std::to_string(i)));
}

// The answer is one packet: a kind letter, the payload's length and the payload. The signature
// covers "hello" and not the "<R,5>" in front of it, and the expected digest is written out so
// that the gateway's own Signature function is not its only check.
TEST(GatewayProtocol, ServesAFinalPacketWithItsSignature) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("hello"));
  const HttpResult result = Perform(SignedCall(gw));
  ASSERT_EQ(result.code, CURLE_OK);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "<R,5>hello");
  // SHA-256 of "{C3859048-73AB-4890-91F2-F21B3F995BAB}hello", computed elsewhere.
  EXPECT_EQ(result.Header("X-QV-ID"), "863D47D9040D8B136CB933A7BB3D9CFA1F283F5D16E12EA12970B802824EA7F0");
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].signature, SignatureCheck::kValid);
  EXPECT_EQ(log[0].outcome, Outcome::kAnswered);
  EXPECT_EQ(log[0].Servlet(), "qvservlet");
}

TEST(GatewayProtocol, AServedReplyAnswersEveryRequestAlike) {
  // The reply is laid out and signed once; each request gets the whole
  // body and the signature of its mode.
  struct Case {
    const char* name;
    SignatureMode mode;
    bool valid;
  };
  // The wrong mode still sends a header of 64 characters, so the test compares its value with the
  // right signature and checks the length separately.
  const Case cases[] = {{"valid", SignatureMode::kValid, true}, {"wrong", SignatureMode::kWrong, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gateway gw;
    Exchange progress = Exchange::Packets({Packet::Progress("50"), Packet::Final("done")});
    progress.signature = c.mode;
    progress.packetDelay = std::chrono::milliseconds(1);
    gw.Serve(u"GetBugValue", Reply(progress).Then(Exchange::Final("again")));
    // The two requests need different GUIDs. The same request sent twice would be answered from
    // the kept answer or the pending table, and the count of 2 below would not come about.
    for (std::u16string guid : {u"0F8FAD5B-D9CB-469F-A165-70867728950E", u"1F8FAD5B-D9CB-469F-A165-70867728950E"}) {
      TestRequest request;
      request.guid = guid;
      const HttpResult result = Perform(SignedCall(gw, request));
      EXPECT_EQ(result.body, "<P,2>50<R,4>done");
      // Of the two packets, the signature is over the final one's payload, "done", and leaves the
      // progress text out.
      EXPECT_EQ(result.Header("X-QV-ID") == Signature(gw.SignatureIdentifier(), "done"), c.valid);
      EXPECT_EQ(result.Header("X-QV-ID").size(), 64u);
    }
    // Each request left the later exchange of its reply pending.
    EXPECT_EQ(gw.PendingCount(), 2u);
  }
}

// Shows that the check and its consequence are separate: a wrong signature is logged as wrong even
// where the option lets the request through to a 200.
TEST(GatewayProtocol, BadSignaturesAreLoggedAndRefusedUnlessAllowed) {
  struct Case {
    const char* name;
    bool sendHeader;
    bool correct;
    bool reject;
    SignatureCheck logged;
    long status;
  };
  const Case cases[] = {
      {"wrong, rejected", true, false, true, SignatureCheck::kWrong, 403},
      {"missing, rejected", false, false, true, SignatureCheck::kMissing, 403},
      {"wrong, allowed", true, false, false, SignatureCheck::kWrong, 200},
      {"lower-case digits are wrong", true, true, true, SignatureCheck::kWrong, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayOptions options;
    options.rejectBadSignature = c.reject;
    Gateway gw(options);
    gw.Serve(u"GetBugValue", Exchange::Final("ok"));
    HttpCall call;
    call.url = gw.TreatmentUrl();
    call.body = TestRequest{}.Body();
    if (c.sendHeader) {
      // A wrong value is a proper signature of a different text, the body plus one space. The
      // correct one is turned to lower case below, which must be refused too, as the digits are
      // compared with regard to case.
      std::string value = Signature(gw.SignatureIdentifier(), c.correct ? call.body : call.body + " ");
      if (c.correct) {
        for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      call.headers = {"X-QV-ID: " + value};
    }
    const HttpResult result = Perform(call);
    EXPECT_EQ(result.status, c.status);
    const auto log = gw.Log().Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].signature, c.logged);
    EXPECT_EQ(log[0].outcome, c.reject ? Outcome::kSignatureRefused : Outcome::kAnswered);
    // The function name is available even for a refused request, so the log can tell what was
    // asked for.
    EXPECT_EQ(log[0].Function(), u"GetBugValue");
  }
}

// Values have the form prefix:type:value. Of the seven sent, the first four are inputs and the
// last three are placeholders for outputs. A prefix of -1 on a str makes a null input, while
// 65536:str:0, a pint and a stream are output places. Inputs and outputs are then numbered
// separately, each from 0.
TEST(GatewayProtocol, DecodesMetadataInputsAndOutputPlaceholders) {
  Gateway gw;
  gw.Serve(u"GetProjectList", Answer().Text(u"x"));
  TestRequest request;
  request.function = u"GetProjectList";
  request.sequence = 42;
  request.session = 7;
  request.token = u"tok";
  request.project = 3;
  request.values = {u"0:conststr:DEFAULT", u"0:int:0",     u"-1:str:",  u"13:conststream:AAEC/w==",
                    u"65536:str:0",        u"0:pint:0",    u"-1:stream:"};
  ASSERT_EQ(Perform(SignedCall(gw, request)).status, 200);
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 1u);
  ASSERT_TRUE(log[0].call.has_value());
  const Call& call = *log[0].call;
  EXPECT_EQ(call.function, u"GetProjectList");
  EXPECT_EQ(call.requestGuid, request.guid);
  EXPECT_EQ(call.sequenceNumber, 42);
  EXPECT_EQ(call.sessionId, 7);
  EXPECT_EQ(call.sessionToken, u"tok");
  EXPECT_EQ(call.projectConnectionId, 3);
  ASSERT_EQ(call.inputs.size(), 4u);
  EXPECT_EQ(call.TextInput(0), u"DEFAULT");
  EXPECT_EQ(call.IntInput(1), 0);
  EXPECT_TRUE(call.NullInput(2));
  // The text AAEC/w== is Base64 for the four bytes 00 01 02 FF. The explicit length is needed
  // because the first byte is null.
  EXPECT_EQ(call.StreamInput(3), std::string("\x00\x01\x02\xff", 4));
  ASSERT_EQ(call.outputs.size(), 3u);
  EXPECT_EQ(call.outputs[0].raw, u"65536:str:0");
  EXPECT_EQ(call.outputs[1].raw, u"0:pint:0");
  EXPECT_EQ(call.outputs[2].raw, u"-1:stream:");
  // Asking for a text input as a number throws; HandlerFailureGives500 relies on such a throw
  // inside a handler.
  EXPECT_THROW(call.IntInput(0), std::invalid_argument);
}

// Covers bodies that fail at different depths: no record at all, a record that is too short,
// values without the colon form, and bytes that are not UTF-8.
TEST(GatewayProtocol, UndecodableBodiesGet400) {
  const std::pair<const char*, std::string> cases[] = {
      {"not a record", "hello"},
      {"too few attributes", "{0: \"0:conststr:F\"}"},
      {"value without colons", "{0: \"F\", 1: \"g\", 2: \"0:int:1\", 3: \"0:int:1\", 4: \"0:conststr:\", 5: \"0:int:1\"}"},
      {"invalid UTF-8", std::string("{0: \"0:conststr:\xff\"}")},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    Gateway gw;
    HttpCall call;
    call.url = gw.TreatmentUrl();
    call.body = body;
    // The bad body is signed correctly, so the request passes the signature check and the 400
    // comes from decoding.
    call.headers = {SignatureHeader(gw, body)};
    EXPECT_EQ(Perform(call).status, 400);
    const auto log = gw.Log().Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].outcome, Outcome::kUndecodable);
    EXPECT_FALSE(log[0].decodeError.empty());
  }
}

// An answer record holds the outputs first and then four fixed attributes: report, details, text
// and code. With three outputs the code is attribute 3 + 3 = 6; an error answer has no outputs, so
// details, text and code are 1, 2 and 3.
TEST(GatewayProtocol, AnswerRecordsCarryOutputsThenReportDetailsTextCode) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Answer().Int(-5).Text(u"abc").Stream(std::string("\x01\x02\x03", 3)));
  gw.Serve(u"Failing", Answer::Error(-2147220427, u"text", u"details"));
  TestRequest request;
  const HttpResult ok = Perform(SignedCall(gw, request));
  EXPECT_EQ(AnswerAttribute(ok.body, 0), u"2:pint:-5");
  EXPECT_EQ(AnswerAttribute(ok.body, 1), u"3:str:abc");
  // The prefix counts the characters as written. Three bytes become the four Base64 characters
  // AQID, so it is 4 and not 3.
  EXPECT_EQ(AnswerAttribute(ok.body, 2), u"4:stream:AQID");
  EXPECT_EQ(AnswerAttribute(ok.body, 6), u"0:int:0");
  request.function = u"Failing";
  const HttpResult failed = Perform(SignedCall(gw, request));
  EXPECT_EQ(AnswerAttribute(failed.body, 1), u"7:str:details");
  EXPECT_EQ(AnswerAttribute(failed.body, 2), u"4:str:text");
  EXPECT_EQ(AnswerAttribute(failed.body, 3), u"0:int:-2147220427");
}

// The text is 24 units long: 4 for the first word, 2 for each of the two characters outside the
// plane, 2 spaces and 14 for the rest. In UTF-8 it would be 29 bytes, so a prefix that counted
// bytes would show.
TEST(GatewayProtocol, TextOutsideTheBasicPlaneRoundTrips) {
  const std::u16string text = u"caf\u00e9 \U0001F600 \U00010348 and more text";
  Gateway gw;
  gw.Handle(u"Echo", [](const GatewayRequest& r) { return Reply(Answer().Text(r.call->TextInput(0))); });
  TestRequest request;
  request.function = u"Echo";
  request.values = {u"0:conststr:" + text, u"65536:str:0"};
  const HttpResult result = Perform(SignedCall(gw, request));
  ASSERT_EQ(result.status, 200);
  EXPECT_EQ(gw.Log().Requests()[0].call->TextInput(0), text);
  EXPECT_EQ(AnswerAttribute(result.body, 0), u"24:str:" + text);
  // The length prefix counts UTF-16 units: two for each character outside the plane.
  EXPECT_NE(result.body.find("\\0000001F\\24:str:"), std::string::npos);
}

// The missing handler is reported inside the answer, as code 1 in attribute 3, while the HTTP
// status stays 200.
TEST(GatewayProtocol, FunctionsWithoutHandlerGetAnErrorAnswer) {
  Gateway gw;
  const HttpResult result = Perform(SignedCall(gw));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(AnswerAttribute(result.body, 3), u"0:int:1");
  EXPECT_EQ(gw.Log().Requests()[0].outcome, Outcome::kNoHandler);
}

// The exception that IntInput raises leaves the handler; the gateway must turn it into a 500 and a
// log entry.
TEST(GatewayProtocol, HandlerFailureGives500) {
  Gateway gw;
  gw.Handle(u"GetBugValue", [](const GatewayRequest& r) { return Reply(Answer().Int(r.call->IntInput(0))); });
  EXPECT_EQ(Perform(SignedCall(gw)).status, 500);
  EXPECT_EQ(gw.Log().Requests()[0].outcome, Outcome::kHandlerFailed);
}

// Both requests use the default GUID of TestRequest, and that is what links a poll to its request.
// The reply has two exchanges: the first ends with a switch packet, which leaves the second
// pending for the poll to fetch.
TEST(GatewayProtocol, PollsWithTheSameGuidTakeThePendingExchanges) {
  Gateway gw;
  TestRequest poll;
  poll.function = u"GetProgressData";
  poll.values = {u"0:conststr:", u"65536:str:0"};
  // Before the request was read, the poll is told that nothing is
  // pending: an error record, no more.
  const std::string unknown = Perform(SignedCall(gw, poll)).body;
  EXPECT_EQ(unknown.rfind("<R,", 0), 0u) << unknown;
  EXPECT_NE(unknown.find("No answer is pending"), std::string::npos) << unknown;
  EXPECT_EQ(unknown.find("<T,"), std::string::npos) << unknown;
  EXPECT_EQ(gw.Log().Requests()[0].outcome, Outcome::kUnknownRequest);
  // Empties the log so that the indexes below count from the first request after the early poll.
  gw.Log().Clear();
  gw.Serve(u"GetBugValue", Reply(Exchange::Packets({Packet::Progress("working"), Packet::Switch()}))
                               .Then(Exchange::Packets({Packet::Progress("still"), Packet::Final("done")})));
  EXPECT_EQ(Perform(SignedCall(gw)).body, "<P,7>working<S,0>");
  EXPECT_EQ(gw.PendingCount(), 1u);
  EXPECT_EQ(Perform(SignedCall(gw, poll)).body, "<P,5>still<R,4>done");
  EXPECT_EQ(gw.PendingCount(), 0u);
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].outcome, Outcome::kPending);
  // Nothing is left for the GUID: the answer it completed is kept, for a
  // poll and for the same request sent again; the handler runs no more.
  EXPECT_EQ(gw.Log().Requests().size(), 2u);
  EXPECT_EQ(Perform(SignedCall(gw, poll)).body, "<P,5>still<R,4>done");
  EXPECT_EQ(gw.Log().Requests()[2].outcome, Outcome::kKeptAnswer);
  // The original request now gets the last exchange and not its own first part, "working", because
  // the kept answer is the one that completed the GUID.
  EXPECT_EQ(Perform(SignedCall(gw)).body, "<P,5>still<R,4>done");
  EXPECT_EQ(gw.Log().Requests()[3].outcome, Outcome::kKeptAnswer);
}

// Shows when a repeated request runs its handler again and when it does not; the run number in the
// answer tells the two apart.
TEST(GatewayProtocol, TheSameRequestAgainIsAnsweredFromTheKeptAnswer) {
  // Kept without the faults of its first delivery; only the request's own
  // text is answered from it, and only an answer that was complete.
  Gateway gw;
  int runs = 0;
  gw.Handle(u"GetBugValue", [&runs](const GatewayRequest&) {
    ++runs;
    return Reply(Exchange::Final("run " + std::to_string(runs)).CloseBeforeStatus());
  });
  // The connection closes before a status line is sent, so the client sees status 0. The log still
  // counts the request as answered, and its answer is kept.
  EXPECT_EQ(Perform(SignedCall(gw)).status, 0);
  // "run 1" shows that the handler did not run again, and the complete body shows that the
  // scripted close was not repeated.
  EXPECT_EQ(Perform(SignedCall(gw)).body, "<R,5>run 1");
  TestRequest other;
  // The GUID stays the default one and only the values differ. That is enough for a new run, which
  // brings its own close and so status 0.
  other.values = {u"0:conststr:other"};
  EXPECT_EQ(Perform(SignedCall(gw, other)).status, 0);
  EXPECT_EQ(runs, 2);
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].outcome, Outcome::kAnswered);
  EXPECT_EQ(log[1].outcome, Outcome::kKeptAnswer);
  EXPECT_EQ(log[2].outcome, Outcome::kAnswered);

  Gateway progress;
  // A final packet marked HasProgress=Y is not a complete answer, so the second request must be
  // served afresh.
  progress.Serve(u"GetBugValue", Reply(Exchange::Packets({Packet::Final("partial", {{"HasProgress", "Y"}})})));
  Perform(SignedCall(progress));
  Perform(SignedCall(progress));
  EXPECT_EQ(progress.Log().Requests()[1].outcome, Outcome::kAnswered) << "an answer with progress is not kept";
}

TEST(GatewayProtocol, TheSameRequestAgainWhileItRunsWaitsForItsAnswer) {
  // The first connection ended while the handler ran (a proxy cut it):
  // the request sent again is answered from the first run's answer, not
  // carried out a second time.
  Gateway gw;
  std::mutex mutex;
  std::condition_variable changed;
  int runs = 0;
  bool release = false;
  gw.Handle(u"GetBugValue", [&](const GatewayRequest&) {
    // The wait releases the mutex, which lets the test thread see the new count while this run is
    // held. The run number is copied first, so the answer names its own run even if another one
    // started.
    std::unique_lock lock(mutex);
    const int run = ++runs;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return Reply(Exchange::Final("run " + std::to_string(run)));
  });
  const auto call = SignedCall(gw);
  std::string first;
  std::thread firstRun([&] { first = Perform(call).body; });
  {
    std::unique_lock lock(mutex);
    // The second request may start only once the first is inside its handler; otherwise either
    // could be the one that runs.
    changed.wait(lock, [&] { return runs == 1; });
  }
  std::string again;
  std::thread sentAgain([&] { again = Perform(call).body; });
  // The request sent again is held until the first run ends (or, faulty,
  // starts a second run).
  EXPECT_TRUE(gw.AwaitGateReached(RunningGate(TestRequest{}.guid))) << "the request sent again ran its handler";
  {
    // Set under the mutex the handler waits with, so the change cannot slip in between its check
    // and its sleep and leave it asleep.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  firstRun.join();
  sentAgain.join();
  // Read without the lock, which is fine after both joins.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(first, "<R,5>run 1");
  EXPECT_EQ(again, "<R,5>run 1");
}

// The gateway writes a packet as scripted, even one that breaks the protocol, so that clients can
// be tried against faulty answers.
TEST(GatewayProtocol, PacketParametersAndAnnouncedSizesAreWrittenAsGiven) {
  Packet truncated = Packet::Final("abcd");
  // Overrides the length in the packet header without adding bytes: "<R,10>abcd" promises 10 and
  // delivers 4.
  truncated.announcedSize = 10;
  const std::pair<Packet, std::string> cases[] = {
      {Packet::Final("ok", {{"HasProgress", "Y"}}), "<R,2,HasProgress=Y>ok"},
      {Packet::Retry(), "<T,0>"},
      {Packet{'X', "", {}, {}}, "<X,0>"},
      {truncated, "<R,10>abcd"},
  };
  for (const auto& [packet, wire] : cases) {
    Gateway gw;
    gw.Serve(u"GetBugValue", Exchange::Packets({packet}));
    EXPECT_EQ(Perform(SignedCall(gw)).body, wire);
  }
}

// A session opens with a GET that carries no signature, which is logged as not checked and not as
// missing. Without a handler the answer is "OK"; HandleSessionOpen replaces it.
TEST(GatewayProtocol, SessionOpeningGetAndHead) {
  Gateway gw;
  HttpCall get;
  get.method = "GET";
  get.url = gw.ServletUrl();
  EXPECT_EQ(Perform(get).body, "<R,2>OK");
  gw.HandleSessionOpen([](const GatewayRequest&) { return Exchange::Final("-3"); });
  EXPECT_EQ(Perform(get).body, "<R,2>-3");
  HttpCall head;
  head.method = "HEAD";
  head.url = gw.TreatmentUrl();
  const HttpResult result = Perform(head);
  EXPECT_EQ(result.code, CURLE_OK);
  EXPECT_EQ(result.status, 200);
  const auto log = gw.Log().Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].outcome, Outcome::kSessionOpen);
  EXPECT_EQ(log[0].signature, SignatureCheck::kNotChecked);
  // Index 2 is the HEAD request, after the two GETs.
  EXPECT_EQ(log[2].outcome, Outcome::kHead);
}

// The body is the request text followed directly by the file. X-QV-Content-Length gives the length
// of the text, and the gateway splits there; the signature is made over the text alone.
TEST(GatewayProtocol, UploadsSplitAtTheDeclaredTextLengthAndSignOnlyTheText) {
  Gateway gw;
  gw.Serve(u"UploadRepositoryFiles", Answer().Text(u"ok"));
  TestRequest request;
  request.function = u"UploadRepositoryFiles";
  const std::string text = request.Body();
  HttpCall call;
  call.url = gw.TreatmentUrl();
  // The length 10 is given because the file part contains a null byte, where a plain literal would
  // end.
  call.body = text + std::string("file\0bytes", 10);
  call.headers = {SignatureHeader(gw, text), "X-QV-Content-Length: " + std::to_string(text.size()),
                  "Content-Type: application/octet-stream"};
  ASSERT_EQ(Perform(call).status, 200);
  const auto log = gw.Log().Requests();
  EXPECT_EQ(log[0].signature, SignatureCheck::kValid);
  EXPECT_EQ(log[0].body, text);
  EXPECT_EQ(log[0].fileData, std::string("file\0bytes", 10));
}

// X-QV-Content-Length marks where the record part ends and the file begins: "<R,3>rec" is 5 + 3 =
// 8 bytes, whatever the file's size or form. The signature covers just "rec".
TEST(GatewayProtocol, DownloadAnswersCarryTheRecordPartThenTheFile) {
  struct Case {
    const char* name;
    FilePart file;
    std::string filePartOnWire;
  };
  // With chunks of 3, "abcde" is sent as a 4-byte length 3 and "abc", a length 2 and "de", and
  // then a length 0 as the end: 7 + 6 + 4 = 17 bytes.
  FilePart chunked = FilePart::Bytes("abcde");
  chunked.chunked = true;
  chunked.chunkSize = 3;
  const Case cases[] = {
      {"raw", FilePart::Bytes("abcde"), "abcde"},
      {"chunked", chunked, std::string("\0\0\0\3abc\0\0\0\2de\0\0\0\0", 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gateway gw;
    Exchange exchange = Exchange::Final("rec");
    exchange.file = c.file;
    gw.Serve(u"GetBugValue", exchange);
    const HttpResult result = Perform(SignedCall(gw));
    EXPECT_EQ(result.body, "<R,3>rec" + c.filePartOnWire);
    EXPECT_EQ(result.Header("X-QV-Content-Length"), "8");
    EXPECT_EQ(result.Header("X-QV-Transfer-Encoding"), c.file.chunked ? "chunked" : "");
    EXPECT_EQ(result.Header("X-QV-ID"), Signature(gw.SignatureIdentifier(), "rec"));
  }
}

// The file is generated from a pattern, so the test can check its 196625 bytes by position without
// a stored copy.
TEST(GatewayProtocol, PatternFilesStreamWithoutHoldingTheirBytes) {
  Gateway gw;
  Exchange exchange = Exchange::Final("r");
  exchange.file = FilePart::Pattern(3 * 65536 + 17);
  exchange.file->chunked = true;
  gw.Serve(u"GetBugValue", exchange);
  const HttpResult result = Perform(SignedCall(gw));
  ASSERT_EQ(result.code, CURLE_OK);
  // Record part, then chunks of 65536 bytes and a last one of 17, then the end chunk.
  std::string data;
  // Skips the record part "<R,1>r", which is 6 bytes long.
  std::size_t at = 6;
  while (true) {
    // Keeps the four length bytes inside the body. A chunk cut short moves the position past the
    // end, and this check then stops the test on the next round.
    ASSERT_LE(at + 4, result.body.size());
    const auto* h = reinterpret_cast<const unsigned char*>(result.body.data() + at);
    // The length has its highest byte first: 00 01 00 00 is 65536. Reading through unsigned char
    // keeps bytes above 7F from turning negative.
    const std::size_t length = (std::size_t{h[0]} << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
    at += 4;
    if (length == 0) break;
    data += result.body.substr(at, length);
    at += length;
  }
  // Nothing may follow the end chunk.
  EXPECT_EQ(at, result.body.size());
  ASSERT_EQ(data.size(), 3u * 65536 + 17);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The pattern runs on over the whole file and does not start again with each chunk. FAIL
    // leaves the test at the first wrong byte, so one shift does not produce thousands of
    // messages.
    if (static_cast<std::uint8_t>(data[i]) != PatternByte(i)) FAIL() << "byte " << i;
  }
}

}  // namespace
}  // namespace qv::gateway
