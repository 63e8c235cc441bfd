// Opening, logging in and out, releasing, and the generic calls.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/text/utf.h"
#include "tests/transport/link/link_fixture.h"
#include "transport/errors/transport_errors.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;
using gateway::Exchange;

class Session : public LinkTest {};

// Only the answer -3 makes opening fail. An empty answer and even -1 count as success, so a change
// that treats every negative number as an error would break the third case.
TEST_F(Session, OpeningAnswers) {
  struct Case {
    const char* name;
    std::string answer;
    HRESULT code;
    std::string message;
  };
  const Case cases[] = {
      {"any text", "OK", S_OK, ""},
      {"empty", "", S_OK, ""},
      {"-1", "-1", S_OK, ""},
      {"not available", "-3", E_UNEXPECTED, "Server is not available "},
  };
  for (const Case& c : cases) {
    // Each round replaces the opening handler and then opens the same link again, with no release
    // in between.
    gateway_.HandleSessionOpen([&](const gateway::GatewayRequest&) { return Exchange::Final(c.answer); });
    const Failure failure = Run([&] { Open(); });
    EXPECT_EQ(failure.code, c.code) << c.name;
    // Messages are compared whole, including the trailing space of the one for an unavailable
    // server.
    EXPECT_EQ(failure.message, c.message) << c.name;
  }
}

// A refused connection gives the same code and message as the server's own answer -3, so callers
// handle both in one way.
TEST_F(Session, OpeningAnUnreachableServerFails) {
  const ClosedLoopbackPort closed;
  const std::u16string init =
      u"{Server: \"http://127.0.0.1:" + text::Utf8ToUtf16(std::to_string(closed.Number())) +
      u"/nbbin/wcomsrv.dll\"}";
  const Failure failure = Run([&] { link_->QvapiInit(init); });
  EXPECT_EQ(failure.code, E_UNEXPECTED);
  EXPECT_EQ(failure.message, "Server is not available ");
}

TEST_F(Session, LoginKeepsTheIdentityTheServerHandsOut) {
  PutSetting(u"PING_ENABLE", u"y");  // compared exactly: no keep-alive thread
  OpenAndLogin(77, u"TOKEN-77", 30000, 600000);
  EXPECT_EQ(link_->SessionId(), 77);
  EXPECT_EQ(link_->SessionToken(), u"TOKEN-77");
  // Both times are kept from the login answer even though no thread is there to use them.
  EXPECT_EQ(link_->PingInterval(), 30000);
  EXPECT_EQ(link_->OnlyPingTimeout(), 600000);
  EXPECT_FALSE(link_->HasPingThread());
  const auto requests = Requests();
  // The first request is the GET that opens the session and the second is the Login, which goes to
  // the anonymous servlet.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/nbbin/servlet/anonymous/QvAPI_GeneralWebTreatment");
  ASSERT_TRUE(requests[1].call);
  EXPECT_EQ(requests[1].call->TextInput(0), u"{User: \"alice\"}");

  // Later requests carry the session.
  gateway_.Serve(u"GetBugValue", Answer().Text(u"ok"));
  std::u16string answer;
  link_->GenericFRecCall(u"GetBugValue", u"{}", answer);
  EXPECT_EQ(Requests().back().call->sessionId, 77);
  EXPECT_EQ(Requests().back().call->sessionToken, u"TOKEN-77");
}

// The link is opened once and each Login fails on that same link. Whether the answer is empty, an
// error or well formed but without the expected values, the session id must still be -1
// afterwards.
TEST_F(Session, LoginFailures) {
  struct Case {
    const char* name;
    gateway::Reply reply;
    HRESULT code;
  };
  const Case cases[] = {
      {"empty answer", Exchange::Final(""), E_UNEXPECTED},
      {"server error", Answer::Error(ServerCode(0x80041111u), u"bad password"), static_cast<HRESULT>(0x80041111u)},
      {"no results", Answer(), E_UNEXPECTED},
  };
  Open();
  for (const Case& c : cases) {
    gateway_.Serve(u"Login", c.reply);
    const Failure failure = Run([&] {
      std::u16string answer;
      link_->Login(u"{}", answer);
    });
    EXPECT_EQ(failure.code, c.code) << c.name;
    EXPECT_EQ(link_->SessionId(), -1) << c.name;
  }
}

// The refused call marks the session as lost. Logout then reports that loss as its own failure,
// yet it still clears the id, the token and the project connection, so a caller who gets an error
// from Logout is left with no session all the same.
TEST_F(Session, LogoutOnALostSessionFailsButEndsIt) {
  PutSetting(u"PING_ENABLE", u"N");
  OpenAndLogin();
  // A value other than -1 is set first, so that the reset checked at the end can be seen.
  link_->SetProjectConnectionId(3);
  gateway_.Serve(u"GetBugValue", gateway::SpecialAnswer("-401"));
  std::u16string answer;
  EXPECT_NE(Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); }).code, S_OK);

  const Failure failure = Run([&] { link_->Logout(); });
  EXPECT_EQ(failure.code, kZrnAccessDeniedCode);
  EXPECT_EQ(link_->SessionId(), -1);
  EXPECT_EQ(link_->SessionToken(), u"");
  EXPECT_EQ(link_->ProjectConnectionId(), -1);
}

TEST_F(Session, LogoutPostsToTheAnonymousServlet) {
  // Pings are off so that the last request in the log is sure to be the Logout.
  PutSetting(u"PING_ENABLE", u"N");
  OpenAndLogin();
  gateway_.Serve(u"Logout", Answer());
  link_->Logout();
  EXPECT_EQ(Requests().back().Function(), u"Logout");
  EXPECT_EQ(Requests().back().Servlet(), "anonymous");
  EXPECT_EQ(link_->SessionId(), -1);
}

TEST_F(Session, ReleaseNeverFailsAndEndsTheSession) {
  OpenAndLogin();
  ASSERT_TRUE(link_->HasPingThread());
  link_->QvapiRelease();
  EXPECT_FALSE(link_->HasPingThread());
  EXPECT_EQ(link_->SessionId(), -1);
  link_->QvapiRelease();  // twice, and without a session: still fine
  // A new session can start after a release.
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"1"));
  Open();
  std::u16string answer;
  // This call needs only an opened link: no Login came after the release.
  link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
  EXPECT_EQ(answer, u"1");
}

TEST_F(Session, OnlyTheLastChangeTimeIsAskedOnALostSession) {
  PutSetting(u"PING_ENABLE", u"N");
  OpenAndLogin();
  gateway_.Serve(u"GetBugValue", Answer::Error(ServerCode(0x80040435u), u"gone"));
  std::u16string answer;
  EXPECT_EQ(Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); }).code, kDisconnectedByAdminCode);
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"2026"));
  // Not wrapped in Run, because this call must go through although the session is lost.
  link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
  EXPECT_EQ(answer, u"2026");
  // The successful call in between does not revive the session: other functions still fail with
  // the code of the first loss.
  EXPECT_EQ(Run([&] { link_->GenericFRecCall(u"GetBugList", u"{}", answer); }).code, kDisconnectedByAdminCode);
}

}  // namespace
}  // namespace qv::transport::testing

namespace qv::transport::testing {
namespace {

// Request texts carry logins and passwords: only a setting of this
// machine's user turns their recording on, never the text a caller opens
// the session with.
TEST_F(Session, RequestsAreRecordedOnlyWhenTheLocalSettingSaysSo) {
  struct Case {
    const char* name;
    std::u16string setting;
    std::u16string initExtra;
    bool recorded;
  };
  TempFolder records;
  const std::u16string prefix = text::Utf8ToUtf16(records.path() + "/");
  // The order matters: both rounds share one folder that is never emptied, so the case that
  // records nothing has to come first.
  const Case cases[] = {
      {"init text asks", u"N", u", UnitTest: \"1\", FilePath: \"" + prefix + u"\"", false},
      {"local setting", u"Y", u"", true},
  };
  // The folder is set for both rounds, so the first one records nothing because of the switch and
  // not for want of a path.
  PutSetting(u"RecordRequestsPath", prefix);
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"7"));
  for (const Case& c : cases) {
    PutSetting(u"RecordRequests", c.setting);
    std::u16string init = InitText();
    // Inserts the extra fields just before the closing brace, so the init text stays one
    // well-formed object.
    init.insert(init.size() - 1, c.initExtra);
    link_->QvapiInit(init);
    std::u16string answer;
    link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(records.path())) any = any || entry.exists();
    EXPECT_EQ(any, c.recorded) << c.name;
  }
}

// Recorded requests hold passwords: private new files, inside the folder
// whatever function name the caller passes, never through a planted link.
TEST_F(Session, RecordedRequestsArePrivateFilesInsideTheFolder) {
  // The recording folder lies inside another one, so a file that escapes through "../" would show
  // up beside it, where the listing below finds it.
  TempFolder outer;
  const std::filesystem::path records = std::filesystem::path(outer.path()) / "records";
  std::filesystem::create_directory(records);
  const std::string victim = outer / "victim";
  { std::ofstream(victim) << "keep me"; }
  // The link takes the name the first recorded request would get. Writing through it would
  // overwrite the victim file.
  ASSERT_EQ(::symlink(victim.c_str(), (records / "Request1").c_str()), 0);
  PutSetting(u"RecordRequestsPath", text::Utf8ToUtf16(records.string() + "/"));
  PutSetting(u"RecordRequests", u"Y");
  gateway_.Serve(u"../x", Answer().Text(u"7"));
  OpenAndLogin();
  std::u16string answer;
  link_->GenericFRecCall(u"../x", u"{}", answer);

  std::ifstream in(victim);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(outer.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"records", "victim"})) << "nothing written beside the folder";
  names.clear();
  for (const auto& entry : std::filesystem::directory_iterator(records)) {
    names.push_back(entry.path().filename());
    // The planted link is skipped because status() follows links and would give the permissions of
    // the victim file instead.
    if (entry.is_symlink()) continue;
    EXPECT_EQ(entry.status().permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << entry.path();
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  // Opening, Login and the call are numbered 1, 2 and 3, each with a request and a response file.
  // Request1 is the planted link, so the first request moves on to Request1_2. In the response's
  // name "../x" becomes "_._x": the leading dot and the slash are replaced, which leaves no path
  // in it.
  EXPECT_EQ(names, (std::vector<std::string>{"LoginResponse2", "QvapiInitResponse1", "Request1", "Request1_2", "Request2",
                                             "Request3", "_._xResponse3"}));
}

// A connection that ends before the answer fails no call: the request goes
// out again with its GUID, and the server answers it from what it kept.
// Login has no session to poll in; a call of the session has one.
TEST_F(Session, ACallWhoseConnectionEndsBeforeTheAnswerIsSentAgainAndRunsOnce) {
  PutSetting(u"PING_ENABLE", u"N");
  struct Case {
    const char* name;
    std::function<Exchange(Exchange)> fault;
  };
  const Case cases[] = {
      {"closed before the status line", [](Exchange e) { return e.CloseBeforeStatus(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied for each case, since the count of four below covers one round only.
    gateway_.Log().Clear();
    int logins = 0;
    int calls = 0;
    gateway_.Handle(u"Login", [&](const gateway::GatewayRequest&) {
      ++logins;
      return gateway::Reply(c.fault(Answer().Text(u"welcome").Int(12).Text(u"TOKEN-1").Int(1000).Int(0).ToExchange()));
    });
    gateway_.Handle(u"GetLastChangeTimeRequest", [&](const gateway::GatewayRequest&) {
      ++calls;
      return gateway::Reply(c.fault(Answer().Text(u"7").ToExchange()));
    });
    Open();
    std::u16string answer;
    EXPECT_EQ(Run([&] { link_->Login(u"{User: \"alice\"}", answer); }).code, S_OK);
    EXPECT_EQ(answer, u"welcome");
    EXPECT_EQ(Run([&] { link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer); }).code, S_OK);
    EXPECT_EQ(answer, u"7");
    // The handlers run once although each request arrives twice: the second arrival is answered
    // from the kept answer and never reaches them.
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(calls, 1);
    std::vector<gateway::GatewayRequest> sent;
    for (const auto& request : Requests()) {
      if (request.Function() == u"Login" || request.Function() == u"GetLastChangeTimeRequest") sent.push_back(request);
    }
    ASSERT_EQ(sent.size(), 4u);
    // The requests come in pairs, the first sending and its repeat: 0 and 1 are the Login, 2 and 3
    // the call. The repeat must match in GUID and body, as the GUID is what lets the server
    // recognise it.
    for (std::size_t i = 0; i < sent.size(); i += 2) {
      EXPECT_EQ(sent[i].outcome, gateway::Outcome::kAnswered) << i;
      EXPECT_EQ(sent[i + 1].outcome, gateway::Outcome::kKeptAnswer) << i;
      EXPECT_EQ(sent[i + 1].call->requestGuid, sent[i].call->requestGuid) << i;
      EXPECT_EQ(sent[i + 1].body, sent[i].body) << i;
    }
  }
}

// An answer cut once its packet header came: the server read the request
// and was answering it, so it is not sent again (a server that keeps no
// answer would carry it out twice). The call fails as one whose answer
// cannot be read, without a session (Login) as within one.
TEST_F(Session, ACallWhoseAnswerIsCutAfterItsPacketSizeFailsAndIsNotSentAgain) {
  PutSetting(u"PING_ENABLE", u"N");
  int logins = 0;
  int calls = 0;
  const auto cut = [](Exchange e) { return e.DropAfter(20); };
  gateway_.Handle(u"Login", [&](const gateway::GatewayRequest&) {
    ++logins;
    // Only the first Login is cut. The second gets the whole answer, which shows that the link can
    // still log in after the failure and gives the later call its session.
    return gateway::Reply(
        logins == 1 ? cut(Answer().Text(u"welcome").Int(12).Text(u"TOKEN-1").Int(1000).Int(0).ToExchange())
                    : Answer().Text(u"welcome").Int(12).Text(u"TOKEN-1").Int(1000).Int(0).ToExchange());
  });
  gateway_.Handle(u"GetLastChangeTimeRequest", [&](const gateway::GatewayRequest&) {
    ++calls;
    // The long second text makes sure that much of the answer is still to come when the connection
    // is cut.
    return gateway::Reply(cut(Answer().Text(u"7").Text(std::u16string(200, u'x')).ToExchange()));
  });
  Open();
  std::u16string answer;
  EXPECT_EQ(Run([&] { link_->Login(u"{User: \"alice\"}", answer); }).code, kInvalidResponseCode);
  // Checked before the second Login, while a count of 1 still proves that the first was not
  // repeated.
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(Run([&] { link_->Login(u"{User: \"alice\"}", answer); }).code, S_OK);
  EXPECT_EQ(Run([&] { link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer); }).code,
            kInvalidResponseCode);
  EXPECT_EQ(calls, 1);
  std::size_t sent = 0;
  // Counts arrivals as well as handler runs: a repeat answered from a kept answer would leave
  // calls at 1 and show only here.
  for (const auto& request : Requests()) sent += request.Function() == u"GetLastChangeTimeRequest";
  EXPECT_EQ(sent, 1u);
}

// Recordings are masked as the logs are: the password of the login
// record, and the session token, neither in the Login's answer (recorded
// as its length only) nor in the requests that carry it.
TEST_F(Session, RecordingsHoldNoPasswordAndNoSessionToken) {
  TempFolder records;
  PutSetting(u"RecordRequestsPath", text::Utf8ToUtf16(records.path() + "/"));
  PutSetting(u"RecordRequests", u"Y");
  // The token, like the password below, is an unusual string, so finding it in a recording cannot
  // be a coincidence.
  gateway_.Serve(u"Login", gateway::Answer().Text(u"welcome").Int(12).Text(u"TOKEN-77x9q").Int(1000).Int(0));
  gateway_.Serve(u"GetLastChangeTimeRequest", gateway::Answer().Text(u"7"));
  Open();
  std::u16string answer;
  link_->Login(u"{USER_NAME: \"alice\", PASSWORD: \"pw-H7x2kQ\"}", answer);
  link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
  std::string all;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(records.path())) {
    std::ifstream in(entry.path());
    all += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    ++files;
  }
  // Guards the two searches for secrets, which would also pass if nothing had been recorded. The
  // user name must be found for the same reason: it shows that the login text itself was written,
  // with only the password masked.
  EXPECT_GE(files, 5) << all;
  EXPECT_NE(all.find("alice"), std::string::npos) << all;
  EXPECT_EQ(all.find("pw-H7x2kQ"), std::string::npos) << all;
  EXPECT_EQ(all.find("TOKEN-77x9q"), std::string::npos) << all;
}

}  // namespace
}  // namespace qv::transport::testing

namespace qv::transport::testing {
namespace {

// Pings are turned off in the constructor, before any test logs in, so no keep-alive thread
// starts. The tests rely on this when they take the last request as their own or compare request
// counts.
class Transfers : public LinkTest {
 protected:
  Transfers() { PutSetting(u"PING_ENABLE", u"N"); }
  TempFolder folder_;
};

TEST_F(Transfers, DownloadWritesTheFileAndAnswersTheText) {
  OpenAndLogin();
  Exchange exchange = Answer().Text(u"done").ToExchange();
  // The file part travels beside the text in the same answer. The link must separate them: the
  // text goes to the caller and the bytes go to the given path.
  exchange.file = gateway::FilePart::Bytes("file bytes");
  gateway_.Serve(u"DownloadAttachment", exchange);
  const std::string path = folder_ / "out.bin";
  std::u16string answer;
  link_->GenericStreamDownloadCall(u"DownloadAttachment", u"{}", text::Utf8ToUtf16(path), answer);
  EXPECT_EQ(answer, u"done");
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "file bytes");
}

TEST_F(Transfers, UploadSendsTheFileAfterTheText) {
  OpenAndLogin();
  const std::string path = folder_ / "in.bin";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // upload reads them.
  std::ofstream(path, std::ios::binary) << "upload bytes";
  gateway_.Serve(u"UploadAttachment", Answer().Text(u"stored"));
  std::u16string answer;
  link_->GenericStreamUploadCall(u"UploadAttachment", u"{}", text::Utf8ToUtf16(path), answer);
  EXPECT_EQ(answer, u"stored");
  EXPECT_EQ(Requests().back().fileData, "upload bytes");
}

TEST_F(Transfers, AnUnregisteredTimeOutFailsBeforeAnythingIsSent) {
  OpenAndLogin();
  // Taken after the login, so that the comparison at the end covers the failed download alone.
  const std::size_t sent = Requests().size();
  std::u16string answer;
  const Failure failure = Run([&] {
    // The name of the time-out is looked up before the request is built and sent, so a wrong name
    // costs no round trip and the server never sees the call.
    link_->GenericStreamDownloadCall(u"DownloadAttachment", u"{}", text::Utf8ToUtf16(folder_ / "x"), answer,
                                     u"NO_SUCH_TIMEOUT");
  });
  EXPECT_EQ(failure.code, E_UNEXPECTED);
  EXPECT_NE(failure.message.find("Specific Connection Timeout 'NO_SUCH_TIMEOUT' is not registered."),
            std::string::npos);
  EXPECT_EQ(Requests().size(), sent);
}

}  // namespace
}  // namespace qv::transport::testing
