// The session road of the server link end to end: the real server-link
// class against the loopback gateway, from the API session to closing the
// project.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/core/project/project_map.h"
#include "client/core/link/server_link.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/core/server_session/fake_owner.h"
#include "tests/transport/support/isolated_gateway.h"
#include "transport/api/jweb_rem_api_link.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;

// Reads the thread's current error text, or gives empty text if there is none. GetErrorInfo passes
// ownership and clears the thread's error, so each error can be read once. The text is copied
// before the BSTR is freed.
std::u16string LastErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR description = nullptr;
  info->GetDescription(&description);
  std::u16string text(qv::BstrView(description));
  SysFreeString(description);
  info->Release();
  return text;
}

CBstr Record(std::initializer_list<std::pair<const char16_t*, std::u16string>> items) {
  CFrec record;
  for (const auto& [name, value] : items) record.Add(name, CBstr(value));
  return record.WriteText();
}

class SessionRoad : public IsolatedGateway {
 protected:
  // Only the calls that each test needs are served here; Login and ConnectProject are added by the
  // tests, whose answers differ.
  SessionRoad() {
    PutSetting(u"PING_ENABLE", u"N");  // no keep-alive thread beside the calls under test
    gateway_.Serve(u"GetServerSettings", Answer().Text(u"{SERVER_ADDRESS:here}"));
    gateway_.Serve(u"DisconnectProject", Answer());
  }

  // A link over a new server-link object, its API session open.
  void Open(CRemApiLinkXPtr& link) {
    IQvServerApi4* api = nullptr;
    ASSERT_EQ(qv::com::CreateObject<CJWebRemApiLink>(nullptr, IQvServerApi4::kIid, reinterpret_cast<void**>(&api)),
              S_OK);
    ASSERT_EQ(api->UseInstanceCache(), S_OK);
    link.SetServer(api);
    // Gives back the reference from the creation. The link goes on using the server object, so it
    // has to hold one of its own.
    api->Release();
    CBstr answer;
    link.QvapiInitEx(CBstr(InitText()), answer, &owner_);
    EXPECT_EQ(answer.Str(), u"{SERVER_ADDRESS:here}");
  }

  // The record is the part that the tests vary; the values after it are the same for each login.
  void ServeLogin(const CBstr& record) {
    gateway_.Serve(u"Login", Answer().Text(record.Str()).Int(12).Text(u"TOKEN-1").Int(1000).Int(0));
  }

  qv::testing::FakeOwner owner_;
};

TEST_F(SessionRoad, InitLoginConnectAndDisconnect) {
  CRemApiLinkXPtr link;
  Open(link);
  ASSERT_FALSE(Requests().empty());
  EXPECT_EQ(Requests().back().Function(), u"GetServerSettings");

  CBstr answer;
  // Refused before anything is sent.
  gateway_.Log().Clear();
  CFrec warnings;
  // The API session is open but nobody has logged in, so the link refuses by itself.
  EXPECT_EQ(link.ConnectProject(CBstr(u"D"), CBstr(u"P"), warnings, answer, false), static_cast<HRESULT>(0x80047531));
  EXPECT_EQ(LastErrorDescription(), u"Can't connect to project. Log-in required.");
  EXPECT_EQ(link.Login(CBstr(u"http://h"), CBstr(), CBstr(u"pw"), answer, false), E_INVALIDARG);
  EXPECT_EQ(LastErrorDescription(), u"Empty <User Name> is not allowed");
  // The log was cleared before both attempts, so an empty one proves that neither the early
  // connect nor the login without a user name reached the gateway.
  EXPECT_TRUE(Requests().empty());

  ServeLogin(Record({{u"USER_NAME", u"alice"}, {u"LOGIN_SESSION_ID", u"12"}}));
  ASSERT_EQ(link.Login(CBstr(u"http://Road.Example:8080/qcbin/wcomsrv.dll"), CBstr(u"alice"), CBstr(u"secret"),
                       answer, true),
            S_OK);
  const auto login = Requests().back();
  EXPECT_EQ(login.Function(), u"Login");
  ASSERT_TRUE(login.call.has_value());
  ASSERT_FALSE(login.call->inputs.empty());
  // The first input of the call is itself a record, so it is parsed back to check its fields by
  // name instead of comparing the whole text.
  CFrec sent(CBstr(login.call->inputs[0].text));
  ASSERT_EQ(sent.ReadRecord(), 1);
  EXPECT_EQ(sent.Get(u"USER_NAME").Str(), u"alice");
  EXPECT_EQ(sent.Get(u"PASSWORD").View().substr(0, 10), u"OBFUSCATED");  // never the password itself
  EXPECT_TRUE(sent.Exists(u"RETRIEVE_ADDITIONAL_INFO"));
  EXPECT_EQ(sent.Get(u"ZEPH_VERSION").Str(), u"12.53");

  gateway_.Serve(u"ConnectProject",
                 Answer().Text(Record({{u"PROJECT_SESSION_ID", u"77"}, {u"SESSION", u"{DBPath:road}"}}).Str()).Int(77));
  // The SESSION value nested in the answer is the text that the project's store is built from,
  // which is how DBPath comes to be "road" below.
  ASSERT_EQ(link.ConnectProject(CBstr(u"Road"), CBstr(u"P"), warnings, answer, false), S_OK);
  RefPtr<CProjectData> data;
  // The key joins host, domain and project with "@@". Of the login URL only the host is in it:
  // scheme, port and path are left out.
  ASSERT_EQ(FindProjectData(CBstr(u"road.example@@Road@@P"), CBstr(u"alice"), data), S_OK);
  EXPECT_EQ(data->DBPath.Str(), u"road");

  // A second connection to the same host, domain and project, through a
  // URL that differs in scheme, port and case, shares the store.
  CRemApiLinkXPtr second;
  Open(second);
  ASSERT_EQ(second.Login(CBstr(u"HTTPS://ROAD.example/qcbin"), CBstr(u"alice"), CBstr(u"secret"), answer, false),
            S_OK);
  ASSERT_EQ(second.ConnectProject(CBstr(u"ROAD"), CBstr(u"p"), warnings, answer, false), S_OK);
  RefPtr<CProjectData> shared;
  ASSERT_EQ(FindProjectData(CBstr(u"Road.Example@@road@@p"), CBstr(u"alice"), shared), S_OK);
  // The same object and not an equal copy: the second connection joined the store that the first
  // one had made.
  EXPECT_EQ(shared.get(), data.get());
  EXPECT_EQ(data->connectionCount.load(), 2);

  link.DisconnectProject(true);
  EXPECT_EQ(Requests().back().Function(), u"DisconnectProject");
  // One of two connections is gone, so the store has to stay for the other.
  EXPECT_EQ(data->connectionCount.load(), 1);
  second.DisconnectProject(true);
  // The last disconnect takes the store out of the map. data still holds the object, so it is the
  // lookup that fails.
  EXPECT_NE(FindProjectData(CBstr(u"road.example@@Road@@P"), CBstr(u"alice"), shared), S_OK);
}

TEST_F(SessionRoad, TheServersVersionVerdict) {
  CRemApiLinkXPtr link;
  Open(link);
  // The gateway answers the call normally; the verdict is a field inside the login record, so the
  // link has to read the record to know that it was refused.
  ServeLogin(Record({{u"ZEPH_VERSION_ERROR", u"Y"}, {u"SITE_VERSION", u"11.0"}, {u"SITE_BUILD_NUMBER", u"99"}}));
  CBstr answer;
  EXPECT_EQ(link.Login(CBstr(u"http://h/qcbin"), CBstr(u"alice"), CBstr(u"pw"), answer, false),
            static_cast<HRESULT>(0x80047535));
  // The server's version and build come from the record, the URL is the one passed to Login, and
  // the Zeph numbers are the client's own.
  EXPECT_EQ(LastErrorDescription(),
            u"The Zeph version is not compatible with the current version of the Orvalinth server: http://h/qcbin.\n"
            u"Zeph version: 12.53, Zeph build number: 4711. Server version: 11.0, server build number: 99.");
  // A refused login leaves no login data behind.
  EXPECT_EQ(link.Context()->loginInfo.Get(), nullptr);
}

}  // namespace
}  // namespace qv::transport::testing
