// Where the link sends its requests: the servlet URLs made from the init
// text, the override of the ini file, and the servlet of each function.
#include "platform/text/utf.h"
#include "tests/transport/link/link_fixture.h"

namespace qv::transport::testing {
namespace {

class ServletUrls : public LinkTest {};

// Opening alone sends a single GET to the session servlet. The gateway's base URL already carries
// the /nbbin part, so the link only adds /servlet/ and the servlet's name to it.
TEST_F(ServletUrls, ComeFromTheServerOfTheInitText) {
  Open();
  const std::u16string base = text::Utf8ToUtf16(gateway_.BaseUrl());
  EXPECT_EQ(link_->BaseUrl(), base);
  EXPECT_EQ(link_->SessionServletUrl(), base + u"/servlet/qvservlet");
  EXPECT_EQ(link_->AnonymousServletUrl(), base + u"/servlet/anonymous");
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].method, "GET");
  EXPECT_EQ(Requests()[0].path, "/nbbin/servlet/qvservlet");
}

// The configured URL is taken whole: neither /servlet/ nor a servlet name is added to it, so the
// session and the anonymous servlet become the same address.
TEST_F(ServletUrls, IniSettingReplacesAllThree) {
  const std::string configured = gateway_.ServletUrl("custom");
  PutIni("[WEB]\nQvServletURL=" + configured + "\n");
  Open();
  const std::u16string expected = text::Utf8ToUtf16(configured);
  EXPECT_EQ(link_->BaseUrl(), expected);
  EXPECT_EQ(link_->SessionServletUrl(), expected);
  EXPECT_EQ(link_->AnonymousServletUrl(), expected);
}

TEST_F(ServletUrls, EachFunctionGoesToItsServlet) {
  // Without a keep-alive thread no ping can slip into the exact request count below.
  PutSetting(u"PING_ENABLE", u"N");
  gateway_.Serve(u"GetServerSettings", gateway::Answer().Text(u"settings"));
  gateway_.Serve(u"GetLastChangeTimeRequest", gateway::Answer().Text(u"0"));
  std::u16string settings;
  link_->QvapiInitEx(InitText(), settings);
  EXPECT_EQ(settings, u"settings");
  std::u16string answer;
  link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
  const auto requests = Requests();
  // QvapiInitEx accounts for just one of the two requests: it posts the init text to the anonymous
  // servlet as the first input of its call, with no opening GET before it.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/nbbin/servlet/anonymous/QvAPI_GeneralWebTreatment");
  EXPECT_EQ(requests[0].call->TextInput(0), InitText());
  EXPECT_EQ(requests[1].path, "/nbbin/servlet/qvservlet/QvAPI_GeneralWebTreatment");
}

TEST_F(ServletUrls, AMalformedInitTextFailsTheCall) {
  // The text breaks off inside its object, so the call fails while reading it and no request goes
  // out.
  const Failure failure = Run([&] { link_->QvapiInit(u"{Server: "); });
  EXPECT_EQ(failure.code, E_UNEXPECTED);
  EXPECT_NE(failure.message.find("Server Error:"), std::string::npos) << failure.message;
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace qv::transport::testing
