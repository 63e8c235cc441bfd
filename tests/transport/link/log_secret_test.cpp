// What the transport's debug log shows of answers: session tokens never in
// clear, not even in the answer that hands them out, and a large answer
// only in part.
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "shared/log/secret_mask.h"
#include "tests/transport/link/link_fixture.h"
#include "tests/transport/support/transport_log_capture.h"

namespace qv::transport::testing {
namespace {

class LogSecret : public LinkTest {
 protected:
  TransportLogCapture log_;
};

TEST_F(LogSecret, TheAnswersThatOpenASessionDoNotShowTheToken) {
  struct Case {
    const char* label;
    std::u16string token;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"Login", u"TKN-7f3e9a1c52", [&] { OpenAndLogin(31, u"TKN-7f3e9a1c52"); }},
      {"DSApi_Connect", u"TKN-0b8d44e6a7",
       [&] {
         gateway_.Serve(u"DSApi_Connect", gateway::Answer().Int(32).Text(u"TKN-0b8d44e6a7").Int(1000).Int(0));
         Open();
         std::u16string sessionId;
         link_->DSApiConnect(u"{}", sessionId);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.open();
    ASSERT_EQ(link_->SessionToken(), c.token);
    link_->QvapiRelease();
    const std::string text = log_.Text();
    EXPECT_NE(text.find(std::string(c.label) + " started"), std::string::npos) << "the log was not written";
    EXPECT_EQ(text.find(text::Utf16ToUtf8(c.token.substr(4))), std::string::npos) << text;
  }
}

TEST_F(LogSecret, ALargeAnswerComesBackWholeAndIsLoggedOnlyInPart) {
  OpenAndLogin();
  // Past the part the log shows, with a mark at the end that must not be
  // logged.
  const std::u16string text = std::u16string(200 * 1024, u'a') + u"END-OF-ANSWER-41";
  gateway_.Serve(u"GetBugValue", gateway::Answer().Text(text));
  std::u16string answer;
  link_->GenericFRecCall(u"GetBugValue", u"{}", answer);
  EXPECT_EQ(answer, text);
  link_->QvapiRelease();
  const std::string logged = log_.Text();
  EXPECT_NE(logged.find(" Response: "), std::string::npos) << "the log was not written";
  EXPECT_EQ(logged.find("END-OF-ANSWER-41"), std::string::npos);
  EXPECT_LT(logged.size(), text.size());
}

// Captures one after the other in one process (as under --gtest_repeat):
// each reads what was written while it lived, in its own folder.
TEST(TransportLogCaptures, EachSeesTheLinesWrittenInItsLifetime) {
  for (int i = 0; i < 3; ++i) {
    TransportLogCapture capture;
    const std::string line = "capture line " + std::to_string(i);
    shared::TransportLog().Log(text::Utf8ToUtf16(line));
    EXPECT_NE(capture.Text().find(line), std::string::npos) << i;
  }
}

TEST_F(LogSecret, TheAnswersThatHandOutATokenAreNotLogged) {
  for (const char16_t* call :
       {u"CreateKembricToken", u"GetSessionToken", u"CreateLdapKembricToken", u"CreateOrvalisAuthToken"}) {
    const std::u16string token = std::u16string(u"TKN-") + call + u"-51c9e";
    SCOPED_TRACE(text::Utf16ToUtf8(call));
    OpenAndLogin();
    gateway_.Serve(call, gateway::Answer().Text(token));
    std::u16string answer;
    link_->GenericFRecCall(call, u"{}", answer);
    EXPECT_NE(answer.find(token), std::u16string::npos);
    const std::string text = log_.Text();
    EXPECT_NE(text.find(" characters, not logged"), std::string::npos) << text;
    EXPECT_EQ(text.find(text::Utf16ToUtf8(token)), std::string::npos) << text;
    link_->QvapiRelease();
  }
}

// A signature-identifier setting that does not match the server's, or a
// proxy that rewrites headers, fails the signature check of a Login answer:
// the error names the failure, never the answer with its token.
TEST_F(LogSecret, ALoginAnswerThatFailsItsSignatureStaysOutOfErrorsAndLogs) {
  const std::u16string token = u"TKN-sig-8a61f0c3";
  gateway::Exchange exchange =
      gateway::Answer().Text(u"welcome").Int(12).Text(token).Int(1000).Int(0).ToExchange();
  exchange.signature = gateway::SignatureMode::kWrong;
  gateway_.Serve(u"Login", exchange);
  Open();
  const Failure failure = Run([&] {
    std::u16string answer;
    link_->Login(u"{User: \"alice\"}", answer);
  });
  EXPECT_EQ(failure.code, kInvalidResponseCode);
  EXPECT_EQ(failure.message.find(text::Utf16ToUtf8(token)), std::string::npos) << failure.message;
  EXPECT_NE(failure.message.find("not shown"), std::string::npos) << failure.message;
  const std::string text = log_.Text();
  EXPECT_NE(text.find("Difference in Signatures"), std::string::npos) << "the log was not written";
  EXPECT_EQ(text.find(text::Utf16ToUtf8(token)), std::string::npos) << text;
}

// The secrets of a session are masked while it lasts and forgotten with it
// (logout, release); the link's passwords are forgotten when it is released.
TEST_F(LogSecret, SecretsAreForgottenAtLogoutAndRelease) {
  const std::string token = "TKN-forget-4411";
  const std::string password = "pw-forget-9933";
  const auto masked = [](const std::string& value) { return shared::MaskSecrets(value) == shared::kSecretMask; };

  OpenAndLogin(12, text::Utf8ToUtf16(token));
  link_->RegisterCredentialSecret(text::Utf8ToUtf16(password));
  EXPECT_TRUE(masked(token));
  gateway_.Serve(u"Logout", gateway::Answer());
  link_->Logout();
  EXPECT_FALSE(masked(token)) << "forgotten at logout";
  EXPECT_TRUE(masked(password)) << "the link still holds it";

  OpenAndLogin(13, text::Utf8ToUtf16(token));
  EXPECT_TRUE(masked(token));
  link_->QvapiRelease();
  EXPECT_FALSE(masked(token)) << "forgotten at release";
  EXPECT_FALSE(masked(password)) << "forgotten at release";
}

}  // namespace
}  // namespace qv::transport::testing
