#include "tests/transport/api/api_fixture.h"

#include "platform/automation/bstr.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"

namespace qv::transport::testing {

Bstr::Bstr(std::u16string_view text) : b_(qv::AllocBstr(text)) {}
Bstr::~Bstr() { SysFreeString(b_); }
BSTR* Bstr::out() {
  SysFreeString(b_);
  b_ = nullptr;
  return &b_;
}
std::u16string Bstr::text() const { return std::u16string(qv::BstrView(b_)); }

GatewayEnvironment::GatewayEnvironment()
    : registryEnv_("QV_REGISTRY_ROOT", registry_.path()),
      windowsEnv_("QV_WINDOWS_DIR", windows_.path()),
      keyEnv_("QV_PROTECT_KEY_DIR", keys_.path() + "/keys") {
  qv::registry::ResetForTesting();
  // Straight to the gateway, whatever the machine's browser says, and no
  // keep-alive thread to race the requests under test.
  PutSetting(u"UseIEProxy", u"N");
  PutSetting(u"UseBRProxy", u"N");
  PutSetting(u"ByPathProxy", u"Y");
  PutSetting(u"PING_ENABLE", u"N");
}

GatewayEnvironment::~GatewayEnvironment() { qv::registry::ResetForTesting(); }

void GatewayEnvironment::PutSetting(const std::u16string& name, const std::u16string& value) {
  ASSERT_TRUE(qv::shared::WriteProductRegValue(u"WEB", name, value));
}

std::u16string GatewayEnvironment::InitText(std::u16string_view gatewayFile) const {
  return u"{Server: \"" + text::Utf8ToUtf16(gateway_.BaseUrl()) + u"/" + std::u16string(gatewayFile) + u"\"}";
}

void GatewayEnvironment::ServeLogin(long long sessionId, std::u16string token) {
  gateway_.Serve(u"Login", gateway::Answer().Text(u"welcome").Int(sessionId).Text(token).Int(1000).Int(0));
}

ServerApiTest::ServerApiTest() {
  EXPECT_EQ(qv::com::CreateObject<CJWebRemApiLink>(nullptr, IQvServerApi4::kIid, reinterpret_cast<void**>(&api_)),
            S_OK);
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
