/*
 * Implements the owned string, the gateway environment and the server object that the API tests
 * start from; OpenAndLogin has to queue the login answer before it sends the request.
 */
#include "tests/transport/api/api_fixture.h"

#include "platform/automation/bstr.h"

namespace qv::transport::testing {

Bstr::Bstr(std::u16string_view text) : b_(qv::AllocBstr(text)) {}
Bstr::~Bstr() { SysFreeString(b_); }
BSTR* Bstr::out() {
  SysFreeString(b_);
  // Cleared before the address is handed out: if the callee writes nothing, the destructor must
  // not free the old string again.
  b_ = nullptr;
  return &b_;
}
std::u16string Bstr::text() const { return std::u16string(qv::BstrView(b_)); }

GatewayEnvironment::GatewayEnvironment() {
  // No keep-alive thread to race the requests under test.
  PutSetting(u"PING_ENABLE", u"N");
}

void GatewayEnvironment::ServeLogin(long long sessionId, std::u16string token) {
  gateway_.Serve(u"Login", gateway::Answer().Text(u"welcome").Int(sessionId).Text(token).Int(1000).Int(0));
}

ServerApiTest::ServerApiTest() {
  EXPECT_EQ(qv::com::CreateObject<CJWebRemApiLink>(nullptr, IQvServerApi4::kIid, reinterpret_cast<void**>(&api_)),
            S_OK);
  // Borrowed view of the same object for looking inside; api_ holds the only reference, released
  // in the destructor.
  object_ = static_cast<CJWebRemApiLink*>(api_);
  // Cookies of one test never reach the next.
  EXPECT_EQ(api_->UseInstanceCache(), S_OK);
}

ServerApiTest::~ServerApiTest() { api_->Release(); }

void ServerApiTest::Open() {
  Bstr init(InitText());
  ASSERT_EQ(api_->QvapiInit(init.get()), S_OK);
}

void ServerApiTest::OpenAndLogin() {
  ServeLogin();
  Open();
  Bstr request(u"{User: \"alice\"}"), answer;
  ASSERT_EQ(api_->Login(request.get(), answer.out()), S_OK);
  ASSERT_EQ(answer.text(), u"welcome");
}

}  // namespace qv::transport::testing
