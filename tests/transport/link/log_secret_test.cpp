// Session tokens never reach the transport's debug log in clear, not even
// in the answer that hands them out.
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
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

}  // namespace
}  // namespace qv::transport::testing
