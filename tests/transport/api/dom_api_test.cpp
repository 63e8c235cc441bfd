// The site administration class against the loopback gateway: its servlets,
// its session check, its placeholders and its late binding by dispatch id.
#include "platform/com/dispatch_driver.h"
#include "tests/transport/api/api_fixture.h"
#include "transport/domapi/jweb_dom_api.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;

class DomApi : public GatewayEnvironment {
 protected:
  DomApi() {
    EXPECT_EQ(qv::com::CreateObject<CJWebDomApi>(nullptr, IDomApi4::kIid, reinterpret_cast<void**>(&api_)), S_OK);
  }
  ~DomApi() override { api_->Release(); }

  void Open() {
    Bstr init(InitText(u"wdomsrv.dll"));
    ASSERT_EQ(api_->QvapiInit(init.get()), S_OK);
  }
  std::string LastServlet() { return Requests().empty() ? std::string() : Requests().back().Servlet(); }

  IDomApi4* api_ = nullptr;
};

TEST_F(DomApi, EachOperationGoesToItsServlet) {
  Open();
  gateway_.Serve(u"GetServerSettings", Answer().Text(u"settings"));
  Bstr init(InitText(u"wdomsrv.dll")), out;
  ASSERT_EQ(api_->QvapiInitEx(init.get(), out.out()), S_OK);
  EXPECT_EQ(LastServlet(), "qvsiteadminservlet");

  ServeLogin();
  Bstr request(u"{User: \"admin\"}");
  ASSERT_EQ(api_->Login(request.get(), out.out()), S_OK);
  EXPECT_EQ(LastServlet(), "anonymoussa");

  gateway_.Serve(u"CreateDomain", Answer().Text(u"created"));
  ASSERT_EQ(api_->CreateDomain(request.get(), out.out()), S_OK);
  EXPECT_EQ(out.text(), u"created");
  EXPECT_EQ(LastServlet(), "qvsiteadminservlet");
  EXPECT_EQ(Requests().back().call->sessionId, 12);

  gateway_.Serve(u"Logout", Answer());
  ASSERT_EQ(api_->Logout(), S_OK);
  EXPECT_EQ(LastServlet(), "qvsiteadminservlet");
}

TEST_F(DomApi, OnlyTheMembersThatNeedNoSessionAreSentWithoutOne) {
  Open();
  gateway_.Log().Clear();
  struct Case {
    const char* label;
    HRESULT (IDomApi4::*member)(BSTR, BSTR*);
    std::u16string function;
    bool needsSession;
  };
  const Case cases[] = {
      {"SetAdminParams", &IDomApi4::SetAdminParams, u"SetAdminParams", false},
      {"GetAuthModeInfo", &IDomApi4::GetAuthModeInfo, u"GetAuthModeInfo", false},
      {"GetAdminParams", &IDomApi4::GetAdminParams, u"GetAdminParams", true},
      {"DiscoverMailSettings", &IDomApi4::DiscoverMailSettings, u"DiscoverMailSettings", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gateway_.Log().Clear();
    gateway_.Serve(c.function, Answer().Text(u"done"));
    Bstr request(u"{}"), out;
    const HRESULT hr = (api_->*c.member)(request.get(), out.out());
    if (c.needsSession) {
      EXPECT_TRUE(FAILED(hr));
      EXPECT_TRUE(Requests().empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(out.text(), u"done");
      ASSERT_EQ(Requests().size(), 1u);
      EXPECT_EQ(Requests()[0].call->function, c.function);
    }
  }
}

TEST_F(DomApi, LateBindingByDispatchId) {
  Open();
  ServeLogin();
  Bstr login(u"{}"), out;
  ASSERT_EQ(api_->Login(login.get(), out.out()), S_OK);
  gateway_.Serve(u"CreateDomain", Answer().Text(u"by id"));

  Bstr request(u"{Domain: \"D\"}"), answer;
  VARIANT args[2];
  VariantInit(&args[0]);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = request.get();
  VariantInit(&args[1]);
  args[1].vt = VT_BYREF | VT_BSTR;
  args[1].pbstrVal = answer.out();
  ASSERT_EQ(qv::com::InvokeById(api_, 1, DISPATCH_METHOD, args, nullptr), S_OK);
  EXPECT_EQ(answer.text(), u"by id");
  EXPECT_EQ(Requests().back().call->function, u"CreateDomain");

  EXPECT_EQ(qv::com::InvokeById(api_, 9, DISPATCH_METHOD, {}, nullptr), DISP_E_MEMBERNOTFOUND);
  // The placeholders exist, so they are found, and refuse.
  for (DISPID reserved : {40, 41, 42, 52, 53}) {
    qv::com::DispatchError error;
    EXPECT_EQ(qv::com::InvokeById(api_, reserved, DISPATCH_METHOD, {}, nullptr, &error), E_NOTIMPL) << reserved;
  }
}

}  // namespace
}  // namespace qv::transport::testing
