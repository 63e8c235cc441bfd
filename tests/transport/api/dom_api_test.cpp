// The site administration class against the loopback gateway: its servlets,
// its session check, its placeholders and its late binding by dispatch id.
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/transport/api/api_fixture.h"
#include "transport/domapi/jweb_dom_api.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;

// Creates one administration object for each test and holds its only reference. The destructor
// releases it before the base class takes the gateway down.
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
  // With no requests logged this gives an empty name, so a comparison fails cleanly instead of
  // reading the back of an empty list.
  std::string LastServlet() { return Requests().empty() ? std::string() : Requests().back().Servlet(); }

  IDomApi4* api_ = nullptr;
};

// Login is the exception: it goes to "anonymoussa", while initialisation, CreateDomain and Logout
// go to "qvsiteadminservlet". The session id 12 sent with CreateDomain is the default that
// ServeLogin answers with.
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

// The caller gets just the session id, as the text "55"; the token stays inside the link and goes
// out with later requests. The keep-alive thread starts only for a capital "Y".
TEST_F(DomApi, ConnectOpensTheAdministrationSessionThroughTheSessionServlet) {
  struct Case {
    const char* label;
    std::u16string pingEnable;
    bool pings;
  };
  const Case cases[] = {{"pinging", u"Y", true}, {"lower-case y pings not", u"y", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The fixture's constructor has set this to "N"; each round overrides it before Open.
    PutSetting(u"PING_ENABLE", c.pingEnable);
    Open();
    // Drops whatever opening has logged, so the count of one below covers the connect request
    // alone.
    gateway_.Log().Clear();
    gateway_.Serve(u"DSApi_Connect", Answer().Int(55).Text(u"ADMIN-TOKEN").Int(1000).Int(600000));
    Bstr request(u"{Admin: \"root\"}"), out;
    ASSERT_EQ(api_->DSApi_Connect(request.get(), out.out()), S_OK);
    EXPECT_EQ(out.text(), u"55");
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(LastServlet(), "qvservlet");
    ASSERT_TRUE(Requests()[0].call);
    EXPECT_EQ(Requests()[0].call->function, u"DSApi_Connect");
    EXPECT_EQ(Requests()[0].call->TextInput(0), u"{Admin: \"root\"}");

    TJWebDomApi& link = static_cast<CJWebDomApi*>(api_)->Link();
    EXPECT_EQ(link.SessionId(), 55);
    EXPECT_EQ(link.SessionToken(), u"ADMIN-TOKEN");
    EXPECT_EQ(link.OnlyPingTimeout(), 600000);
    EXPECT_EQ(link.HasPingThread(), c.pings);

    // Later requests carry the new session.
    gateway_.Serve(u"CreateDomain", Answer().Text(u"created"));
    ASSERT_EQ(api_->CreateDomain(request.get(), out.out()), S_OK);
    EXPECT_EQ(Requests().back().call->sessionId, 55);
    EXPECT_EQ(Requests().back().call->sessionToken, u"ADMIN-TOKEN");
    // Ends this round's session, so the next round opens the same object afresh with the other
    // setting.
    ASSERT_EQ(api_->QvapiRelease(), S_OK);
  }
}

// The client asked to keep its session alive before connecting: the new
// keep-alive thread goes on pinging past the only-ping time-out.
TEST_F(DomApi, ConnectKeepsTheSessionAliveWhenAsked) {
  PutSetting(u"PING_ENABLE", u"Y");
  Open();
  Bstr keep(u"Keep"), out;
  ASSERT_EQ(api_->PingToServer(keep.get(), out.out()), S_OK);
  // Queued before the connect, because the thread that the connect starts can ping at once.
  gateway_.Serve(u"PingToServer", Answer().Text(u""));
  gateway_.Serve(u"DSApi_Connect", Answer().Int(55).Text(u"ADMIN-TOKEN").Int(1000).Int(5000));
  Bstr request(u"{}");
  ASSERT_EQ(api_->DSApi_Connect(request.get(), out.out()), S_OK);
  TJWebDomApi& link = static_cast<CJWebDomApi*>(api_)->Link();
  ASSERT_TRUE(link.HasPingThread());
  // Without this wait the first ping could arrive after the count is taken and pass for the later
  // one.
  ASSERT_TRUE(clock_.AwaitBlockedWaiters(1));  // the first ping is over
  const std::size_t before = Requests().size();
  // One step of 6000 ms goes past both the 1000 and the 5000 of the connect answer, so a ping that
  // follows shows that the time-out did not stop the thread.
  clock_.Advance(std::chrono::milliseconds(6000));
  ASSERT_TRUE(gateway_.Log().WaitForSize(before + 1));
  EXPECT_EQ(Requests().back().Function(), u"PingToServer");
  EXPECT_FALSE(link.Disconnected());
}

// The server's own error code comes back unchanged, and an empty answer becomes E_UNEXPECTED.
// Either way the out string stays null, the session id is -1 and no thread is started.
TEST_F(DomApi, AFailedConnectOpensNoSession) {
  struct Case {
    const char* label;
    gateway::Reply reply;
    HRESULT code;
  };
  const Case cases[] = {
      {"server error", Answer::Error(static_cast<std::int32_t>(0x80041111u), u"not an administrator"),
       static_cast<HRESULT>(0x80041111u)},
      {"empty answer", gateway::Exchange::Final(""), E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Open();
    gateway_.Serve(u"DSApi_Connect", c.reply);
    Bstr request(u"{}"), out;
    EXPECT_EQ(api_->DSApi_Connect(request.get(), out.out()), c.code);
    EXPECT_TRUE(out.null());
    TJWebDomApi& link = static_cast<CJWebDomApi*>(api_)->Link();
    EXPECT_EQ(link.SessionId(), -1);
    EXPECT_FALSE(link.HasPingThread());
  }
}

TEST_F(DomApi, OnlyTheMembersThatNeedNoSessionAreSentWithoutOne) {
  Open();
  gateway_.Log().Clear();
  struct Case {
    const char* label;
    // A pointer to member lets one loop call all four operations, which share the same signature.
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
    // An answer is ready even for the members expected to fail, so their failure comes from the
    // client's own session check. The empty request log confirms that nothing was sent.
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

// Every record member of the list, reached by its dispatch id: the id leads
// to the member of that name, which sends one text to the administration
// servlet, with the session check unless its flags leave it out.
TEST_F(DomApi, ListedMembersByDispatchIdSendOneTextToTheAdministrationServlet) {
  struct Listed {
    DISPID dispid;
    std::u16string name;
    int flags;
  };
  // The table is generated from the list of members itself, so an entry added there is tested here
  // without further work. The macro turns the name into UTF-16 text and ignores the out parameter.
  const std::vector<Listed> listed = {
#define QV_DOM_RECORD_MEMBER(dispid, name, out, flags) {dispid, u"" #name, flags},
#include "transport/domapi/dom_members.def"
#undef QV_DOM_RECORD_MEMBER
  };
  // Calls a member with the request first and the out string second. The second argument points
  // into the caller's answer, which therefore has to outlive the call.
  auto callById = [&](const Listed& m, Bstr& answer) {
    Bstr request(u"{Q: \"" + m.name + u"\"}");
    VARIANT args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BSTR;
    args[0].bstrVal = request.get();
    VariantInit(&args[1]);
    args[1].vt = VT_BYREF | VT_BSTR;
    args[1].pbstrVal = answer.out();
    qv::com::DispatchError error;
    return qv::com::InvokeById(api_, m.dispid, DISPATCH_METHOD, args, nullptr, &error);
  };

  Open();
  // First pass, before any login: members with flags 7 must fail without sending anything, the
  // others must send exactly one request.
  for (const Listed& m : listed) {
    SCOPED_TRACE(text::Utf16ToUtf8(m.name));
    gateway_.Log().Clear();
    gateway_.Serve(m.name, Answer().Text(u"answer of " + m.name));
    Bstr answer;
    const HRESULT hr = callById(m, answer);
    if (m.flags == 7) {
      EXPECT_TRUE(FAILED(hr));
      EXPECT_TRUE(Requests().empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(Requests().size(), 1u);
    }
  }

  ServeLogin();
  Bstr login(u"{}"), out;
  ASSERT_EQ(api_->Login(login.get(), out.out()), S_OK);
  // Second pass, with a session: now each member must succeed whatever its flags. Since each
  // request and answer contains the member's name, an id that leads to the wrong member shows up
  // at once.
  for (const Listed& m : listed) {
    SCOPED_TRACE(text::Utf16ToUtf8(m.name));
    gateway_.Log().Clear();
    gateway_.Serve(m.name, Answer().Text(u"answer of " + m.name));
    Bstr answer;
    ASSERT_EQ(callById(m, answer), S_OK);
    EXPECT_EQ(answer.text(), u"answer of " + m.name);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].call.has_value());
    EXPECT_EQ(requests[0].Servlet(), "qvsiteadminservlet");
    EXPECT_EQ(requests[0].call->function, m.name);
    EXPECT_EQ(requests[0].call->sessionId, 12);
    ASSERT_EQ(requests[0].call->inputs.size(), 1u);
    // Compares the encoded form, not just the decoded value: for CreateDomain the single input
    // must read 0:conststr:{Q: "CreateDomain"}.
    EXPECT_EQ(requests[0].call->inputs[0].raw, u"0:conststr:{Q: \"" + m.name + u"\"}");
    ASSERT_EQ(requests[0].call->outputs.size(), 1u);
    EXPECT_EQ(requests[0].call->outputs[0].raw, u"65536:str:0");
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
  // Id 1 leads to CreateDomain, as the function name in the logged request confirms.
  ASSERT_EQ(qv::com::InvokeById(api_, 1, DISPATCH_METHOD, args, nullptr), S_OK);
  EXPECT_EQ(answer.text(), u"by id");
  EXPECT_EQ(Requests().back().call->function, u"CreateDomain");

  // An id that belongs to no member fails in the lookup, unlike the placeholders below, whose own
  // E_NOTIMPL reaches the caller.
  EXPECT_EQ(qv::com::InvokeById(api_, 9, DISPATCH_METHOD, {}, nullptr), DISP_E_MEMBERNOTFOUND);
  // The placeholders exist, so they are found, and refuse.
  for (DISPID reserved : {40, 41, 42, 52, 53}) {
    qv::com::DispatchError error;
    EXPECT_EQ(qv::com::InvokeById(api_, reserved, DISPATCH_METHOD, {}, nullptr, &error), E_NOTIMPL) << reserved;
  }
}

}  // namespace
}  // namespace qv::transport::testing
