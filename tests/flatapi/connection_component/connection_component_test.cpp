// The connection component over the real object model at the loopback
// gateway: a project opened from its properties, the text setters, the
// form stream, the project's version control, an attached connection; and
// its progress sink as the connection point calls it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flatapi/connection_component/connection_listener.h"
#include "flatapi/connection_component/qv_connection.h"
#include "flatapi/late_binding/automation_error.h"
#include "platform/automation/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/text/utf.h"
#include "shared/log/log_secrets.h"
#include "tests/client/connection_login/session_fixture.h"

namespace qv::flatapi {
namespace {

using qv::text::Utf16ToUtf8;

// Keeps what a provider is told in the order it comes, with the connection's state at that moment.
class Recorder : public TQvConnectionListener {
 public:
  // "closing open" means that the project could still be used during the call, which a provider
  // needs if it is to save or unlock something.
  void ConnectionClosing(TQvConnection& c) override { told.push_back(c.Connected() ? "closing open" : "closing"); }
  void ConnectionChanged(TQvConnection& c) override { told.push_back(c.Connected() ? "open" : "closed"); }
  void ConnectionGone(TQvConnection&) override { told.push_back("gone"); }
  std::vector<std::string> told;
};

// Gives the tests one set of sample properties in two forms, as a stream and through the setters,
// and one list for the component's own events.
class ConnectionComponent : public qv::testing::ConnectionSession {
 protected:
  // The domain and the project joined with a dot, as SetDBName takes them.
  static std::string Project() {
    return Utf16ToUtf8(gateway::SampleProject::kDomain) + "." + Utf16ToUtf8(gateway::SampleProject::kProject);
  }
  // The sample project's properties, in the order a form streams them.
  TComponentStream SampleStream(bool connected) const {
    // Booleans travel as the words "True" and "False".
    return {{"Connected", connected ? "True" : "False"},
            {"ServerName", Utf16ToUtf8(ServerUrl())},
            {"DBName", Project()},
            {"UserName", Utf16ToUtf8(gateway::SampleProject::Account().user)},
            {"Password", Utf16ToUtf8(gateway::SampleProject::Account().password)}};
  }
  // Sets the properties without connecting, so a test can change one of them first or expect
  // Connect to fail.
  void Configure(TQvConnection& component) {
    component.SetServerName(Utf16ToUtf8(ServerUrl()));
    component.SetDBName(Project());
    component.SetUserName(Utf16ToUtf8(gateway::SampleProject::Account().user));
    component.SetPassword(Utf16ToUtf8(gateway::SampleProject::Account().password));
  }
  // The handlers write to the fixture's events_, which the components made inside a test do not
  // outlive.
  void Watch(TQvConnection& component) {
    component.OnConnect = [this](TQvConnection&) { events_.push_back("OnConnect"); };
    component.OnConnected = [this](TQvConnection&) { events_.push_back("OnConnected"); };
    component.OnDisconnected = [this](TQvConnection&) { events_.push_back("OnDisconnected"); };
  }

  std::vector<std::string> events_;
};

// A full round: open, read the version control state, close, and close once more.
TEST_F(ConnectionComponent, OpensTheSampleProjectAndTellsItsProviders) {
  Recorder provider;
  TQvConnection component;
  component.AddProvider(&provider);
  Watch(component);
  Configure(component);
  component.SetConnected(true);
  ASSERT_TRUE(component.Connected());
  // OnConnect comes before the attempt and OnConnected after it has succeeded.
  EXPECT_EQ(events_, (std::vector<std::string>{"OnConnect", "OnConnected"}));
  EXPECT_EQ(provider.told, (std::vector<std::string>{"open"}));
  // Starts as the opposite of what is expected, so a getter that leaves it untouched fails the
  // test.
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(component.GetConnection()->get_ProjectConnected(&open), S_OK);
  EXPECT_NE(open, VARIANT_FALSE);
  // A cookie other than 0 shows that the component is registered as a sink at the connection's
  // connection point.
  EXPECT_NE(component.SinkCookie(), 0u);
  // The sample project keeps no versions unless told.
  EXPECT_FALSE(component.VCSEnabled());
  // Off is an answer read from the project, unlike kVcsNotRead, to which the state returns after
  // closing.
  EXPECT_EQ(component.VcsState(), TQvConnection::kVcsOff);
  EXPECT_EQ(component.VCSSupportedTypes(), "");

  component.SetConnected(false);
  EXPECT_FALSE(component.Connected());
  EXPECT_EQ(component.GetConnection().get(), nullptr);
  // The providers hear of the closing while the project is still open, and again once it is
  // closed.
  EXPECT_EQ(provider.told, (std::vector<std::string>{"open", "closing open", "closed"}));
  EXPECT_EQ(component.VcsState(), TQvConnection::kVcsNotRead);
  // Closed already: the providers still hear of it.
  component.Disconnect();
  EXPECT_EQ(provider.told.back(), "closed");
  // The four are "open", "closing open", "closed" and the second "closed"; no further "closing" is
  // told, as nothing was open.
  EXPECT_EQ(provider.told.size(), 4u);
}

// A setter given the value it already holds leaves the project open, while a different server,
// user or password closes it. The domain name does not count for this.
TEST_F(ConnectionComponent, OnlyAChangedConnectionTextClosesTheProject) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since none of the lambdas below captures anything.
    void (*change)(TQvConnection& c, const std::string& url);
    bool staysOpen;
  };
  const Case cases[] = {
      {"same server name", [](TQvConnection& c, const std::string& url) { c.SetServerName(url); }, true},
      {"server name in other case",
       [](TQvConnection& c, const std::string& url) {
         std::string upper = url;
         // The cast keeps toupper defined for characters that would be negative as a plain char.
         // The result differs from the old name in case alone, and that already counts as a
         // change.
         for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         c.SetServerName(upper);
       },
       false},
      {"same password",
       [](TQvConnection& c, const std::string&) {
         c.SetPassword(Utf16ToUtf8(gateway::SampleProject::Account().password));
       },
       true},
      {"other password", [](TQvConnection& c, const std::string&) { c.SetPassword("other"); }, false},
      {"other user", [](TQvConnection& c, const std::string&) { c.SetUserName("bob"); }, false},
      {"domain name", [](TQvConnection& c, const std::string&) { c.SetDomainName("CORP"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new component for each case, so a text changed by one case does not reach the next.
    TQvConnection component;
    Configure(component);
    component.Connect();
    ASSERT_TRUE(component.Connected());
    c.change(component, Utf16ToUtf8(ServerUrl()));
    EXPECT_EQ(component.Connected(), c.staysOpen);
    // Also reached when the change has closed the project already; disconnecting twice is allowed.
    component.Disconnect();
  }
}

// Follows the properties through a stream and back: reading opens the project, writing leaves the
// passwords out, and a component read from the written form needs its password again.
TEST_F(ConnectionComponent, AStreamOpensTheProjectOnceLoadedAndHoldsNoPassword) {
  TQvConnection component;
  Watch(component);
  // Connected comes first in the stream: the project opens only once every
  // property is read.
  component.ReadProperties(SampleStream(true));
  EXPECT_TRUE(component.Connected());
  EXPECT_EQ(events_, (std::vector<std::string>{"OnConnect", "OnConnected"}));

  // Taken after connecting, so what the component has registered by then is part of the baseline
  // and the next step must add exactly one.
  const std::size_t secretsBefore = qv::shared::LogSecretCount();
  component.SetDomainPassword("domain-secret");
  // Held, it is masked in every log.
  EXPECT_EQ(qv::shared::LogSecretCount(), secretsBefore + 1);
  const std::string password = Utf16ToUtf8(gateway::SampleProject::Account().password);
  // Names and values are both searched, since a password could also hide inside the value of
  // another property.
  for (const auto& [name, value] : component.WriteProperties()) {
    EXPECT_EQ(name.find("Password"), std::string::npos) << name;
    EXPECT_EQ(value.find(password), std::string::npos) << name;
    EXPECT_EQ(value.find("domain-secret"), std::string::npos) << name;
  }
  // Leaving the password out of the stream does not make the component forget it.
  EXPECT_TRUE(component.HasPassword());
  component.SetDomainPassword("");
  // Clearing the domain password takes its entry out of the masked texts again.
  EXPECT_EQ(qv::shared::LogSecretCount(), secretsBefore);

  // Written back and read by another form's component, it opens the same
  // project only once the password is given again.
  TQvConnection copy;
  TComponentStream written = component.WriteProperties();
  // The stream asks for an open project but brings no password, so the attempt at the end of
  // reading fails. The other properties stay read: below, setting the password is enough to
  // connect.
  EXPECT_THROW(copy.ReadProperties(written), AutomationError);
  EXPECT_FALSE(copy.Connected());
  copy.SetPassword(password);
  copy.Connect();
  EXPECT_TRUE(copy.Connected());

  TQvConnection unknown;
  EXPECT_ANY_THROW(unknown.ReadProperties({{"Colour", "red"}}));
  // The loading state must end even when reading throws, or the component would go on waiting for
  // the rest of a stream.
  EXPECT_FALSE(unknown.Loading());
}

// The switch decides whether the types count: a lower-case "y" turns version control on, and with
// "N" or no value the list is reported as empty.
TEST_F(ConnectionComponent, TheProjectsVersionControlSettingsAreRead) {
  struct Case {
    const char* vcs;
    bool enabled;
    const char* types;
  };
  for (const Case c : {Case{"y", true, "MANUAL;QUICKTEST_TEST"}, Case{"N", false, ""}, Case{"", false, ""}}) {
    SCOPED_TRACE(c.vcs);
    // Set in every case, so an empty answer comes from the switch and not from a missing list.
    project_.SetProjectParameter(u"TypesUnderVcs", u"MANUAL;QUICKTEST_TEST");
    project_.SetProjectParameter(u"VCS", c.vcs ? qv::text::Utf8ToUtf16(c.vcs) : u"");
    TQvConnection component;
    Configure(component);
    // Connects after the parameters are stored, with a new component for each case, so no earlier
    // answer can be reused.
    component.Connect();
    EXPECT_EQ(component.VCSEnabled(), c.enabled);
    EXPECT_EQ(component.VCSSupportedTypes(), c.types);
  }
}

// A failed login raises the error, leaves the providers untold and does not spoil the component
// for a second attempt.
TEST_F(ConnectionComponent, AWrongPasswordRaisesTheServersErrorAndKeepsItClosed) {
  Recorder provider;
  TQvConnection component;
  component.AddProvider(&provider);
  Configure(component);
  component.SetPassword("wrong");
  EXPECT_THROW(component.Connect(), AutomationError);
  EXPECT_FALSE(component.Connected());
  // Nothing was opened, so there is no change to tell them.
  EXPECT_TRUE(provider.told.empty());
  // The object stays for the next attempt.
  EXPECT_NE(component.GetConnection().get(), nullptr);
  component.SetPassword(Utf16ToUtf8(gateway::SampleProject::Account().password));
  component.Connect();
  EXPECT_TRUE(component.Connected());

  // A component that goes after a failed connect lets go of the server.
  CComPtr<IQvConnection> left;
  {
    TQvConnection failed;
    Configure(failed);
    failed.SetPassword("wrong");
    EXPECT_THROW(failed.Connect(), AutomationError);
    // A second reference keeps the object alive past the component, so it can still be asked after
    // the component is gone.
    left = failed.GetConnection();
    VARIANT_BOOL bound = VARIANT_FALSE;
    ASSERT_EQ(left->get_Connected(&bound), S_OK);
    // The wrong password stops the login but not the link to the server, which is what the
    // component has to let go of.
    EXPECT_NE(bound, VARIANT_FALSE);
  }
  VARIANT_BOOL bound = VARIANT_TRUE;
  ASSERT_EQ(left->get_Connected(&bound), S_OK);
  // The object still exists through `left`, so it was the component's end that released the
  // server, not the object's own.
  EXPECT_EQ(bound, VARIANT_FALSE);
}

// With a connection from outside, the component reports that object's state and texts but neither
// changes nor closes it.
TEST_F(ConnectionComponent, AnAttachedConnectionIsFollowedNotDriven) {
  CComPtr<IQvConnection13> opened = Opened();
  ASSERT_TRUE(opened);
  Recorder provider;
  TQvConnection component;
  component.AddProvider(&provider);
  Watch(component);
  component.AttachConnection(opened.get());
  EXPECT_TRUE(component.Attached());
  EXPECT_TRUE(component.Connected());
  // The project name alone: the attached object gives no domain in front of it, unlike the text
  // set by Configure.
  EXPECT_EQ(component.DBName(), Utf16ToUtf8(gateway::SampleProject::kProject));
  EXPECT_EQ(component.UserName(), Utf16ToUtf8(gateway::SampleProject::Account().user));
  // No OnConnect, because the component made no attempt of its own: the project was already open.
  EXPECT_EQ(events_, (std::vector<std::string>{"OnConnected"}));
  // The component's own closed state is given up first.
  EXPECT_EQ(provider.told, (std::vector<std::string>{"closed", "open"}));
  // The texts and the connection belong to the attached object now.
  component.SetServerName("http://elsewhere/");
  component.Disconnect();
  // Both the new server name and the Disconnect above are passed over while a connection is
  // attached.
  EXPECT_TRUE(component.Connected());
  EXPECT_NE(component.ServerName(), "http://elsewhere/");
  // Attaching null detaches, and the component is left without a connection object.
  component.AttachConnection(nullptr);
  EXPECT_EQ(component.GetConnection().get(), nullptr);
  // The attached object stays open: it is not the component's to close.
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(opened->get_ProjectConnected(&open), S_OK);
  EXPECT_NE(open, VARIANT_FALSE);
}

// The sink as the connection point calls it: methods only, ids 1, 2 and 4.
TEST(ConnectionComponentSink, AnswersTheProgressEventsItKnows) {
  // No gateway is needed: the events are given to the sink by hand, as a connection point would
  // give them.
  TQvConnection component;
  std::vector<std::string> fired;
  component.OnProgress = [&fired](TQvConnection&, long current, long total, const std::string& message) {
    fired.push_back("progress " + std::to_string(current) + "/" + std::to_string(total) + " " + message);
  };
  component.OnDataAvailable = [&fired](TQvConnection&, long code) { fired.push_back("data " + std::to_string(code)); };
  component.OnMessage = [&fired](TQvConnection&, const std::string& message) { fired.push_back("message " + message); };
  CComPtr<IDispatch> sink;
  // Asked for by the event interface's id, as a connection point does, and used through IDispatch.
  ASSERT_EQ(component.QueryInterface(DIID__DIProgressEvents, reinterpret_cast<void**>(&sink)), S_OK);

  // Positional arguments come last first.
  VARIANT args[3];
  for (VARIANT& a : args) VariantInit(&a);
  args[0].vt = VT_BSTR;
  // The string belongs to args[0] from here on and is freed by the VariantClear at the end; the
  // calls in between just read it.
  args[0].bstrVal = qv::AllocBstr(u"Loading");
  args[1].vt = VT_I4;
  args[1].lVal = 10;
  args[2].vt = VT_I4;
  args[2].lVal = 3;
  struct Case {
    DISPID id;
    UINT count;
    VARIANT* first;
    WORD flags;
    HRESULT answer;
    const char* fired;  // null: nothing
  };
  // With three arguments from args[0], the last comes first: "Loading", 10, 3 is read as current
  // 3, total 10 and the message. The second case points at args[1] alone, so its code is 10.
  // Unknown ids are answered as not found, and a property read of a known id is an exception.
  for (const Case c : {Case{1, 3, &args[0], DISPATCH_METHOD, S_OK, "progress 3/10 Loading"},
                       Case{2, 1, &args[1], DISPATCH_METHOD, S_OK, "data 10"},
                       Case{4, 1, &args[0], DISPATCH_METHOD, S_OK, "message Loading"},
                       Case{3, 0, nullptr, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, nullptr},
                       Case{9, 0, nullptr, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, nullptr},
                       Case{1, 3, &args[0], DISPATCH_PROPERTYGET, DISP_E_EXCEPTION, nullptr}}) {
    SCOPED_TRACE(c.id);
    fired.clear();
    // The fields are the arguments, the ids of named arguments, and then the two counts; no named
    // arguments are used.
    DISPPARAMS params{c.first, nullptr, c.count, 0};
    EXCEPINFO info{};
    EXPECT_EQ(sink->Invoke(c.id, IID_NULL, 0, c.flags, &params, nullptr, &info, nullptr), c.answer);
    // In the failing cases the list must stay empty: no handler may run.
    EXPECT_EQ(fired, c.fired ? std::vector<std::string>{c.fired} : std::vector<std::string>{});
    if (c.answer == DISP_E_EXCEPTION) {
      EXPECT_EQ(qv::BstrView(info.bstrDescription), u"TQvConnection only supports sinking of method calls!");
    }
    // The caller owns the description. It is null when the call gave none, which SysFreeString
    // accepts.
    SysFreeString(info.bstrDescription);
  }
  // A handler's failure becomes the call's answer.
  component.OnMessage = [](TQvConnection&, const std::string&) { throw std::runtime_error("handler failed"); };
  DISPPARAMS params{&args[0], nullptr, 1, 0};
  EXCEPINFO info{};
  // A C++ exception must not cross a COM call, so it has to come back as DISP_E_EXCEPTION.
  EXPECT_EQ(sink->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr), DISP_E_EXCEPTION);
  SysFreeString(info.bstrDescription);
  VariantClear(&args[0]);
}

}  // namespace
}  // namespace qv::flatapi
