// Entity and factory threads read the session through their copies of the
// link while the connection opens, reopens and closes projects and logs in
// anew. What such a reader took stays alive and unchanged while it holds
// it; the connection's changes show in what the link hands out next.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/errors/com_error.h"
#include "tests/client/core/server_session/session_fixture.h"

namespace qv::testing {
namespace {

class SessionSnapshot : public SessionFixture {
 protected:
  void Open(const char16_t* project, bool reconnect = false) {
    ASSERT_EQ(SessionFixture::Connect(link, u"Snap", project, reconnect), S_OK);
  }
};

// Each case changes the session while a reader (an entity thread's copy of
// the link) holds what it read before: the session, its user's text and
// the login information. Freed or emptied in place, the reader would find
// them gone (a use after free under the sanitizer) or half cleared.
TEST_F(SessionSnapshot, WhatAReaderHoldsSurvivesEveryChangeOfTheSession) {
  struct Case {
    const char* name;
    std::function<void()> change;
    // The project key of the link's session afterwards; empty: none.
    std::u16string keyAfter;
    // Whether the link then hands out another session than the one held.
    bool replaced = true;
  } cases[] = {
      {"reconnect", [this] { Open(u"P", true); }, u"Srv.Example@@Snap@@P"},
      {"open another project",
       [this] {
         link.DisconnectProject(false);
         link.ReleaseUserSession();
         Open(u"Q");
       },
       u"Srv.Example@@Snap@@Q"},
      {"close the project",
       [this] {
         link.DisconnectProject(false);
         link.ReleaseUserSession();
       },
       u""},
      {"log in anew",
       [this] {
         CBstr answer;
         ASSERT_EQ(link.Login(CBstr(u"http://Srv.Example:8080/qcbin/wcomsrv.dll"), CBstr(u"bob"), CBstr(u"pw"),
                                answer, false),
                   S_OK);
       },
       u"Srv.Example@@Snap@@P", false},
      {"log out",
       [this] {
         link.DisconnectProject(false);
         link.ReleaseUserSession();
         link.ReleaseLoginInfo();
       },
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogIn(link);
    Open(u"P");
    const CRemApiLinkXPtr reader = link;
    const std::shared_ptr<CQvUserSession> session = UserSessionOf(reader);
    ASSERT_NE(session, nullptr);
    const CBstr& user = session->UserName();
    const std::shared_ptr<CLoginInfo> login = reader.Context()->loginInfo.Get();
    ASSERT_NE(login, nullptr);

    c.change();

    EXPECT_EQ(session->ProjectKey().Str(), u"Srv.Example@@Snap@@P");
    EXPECT_EQ(session->ProjectFolder().Str(), ProjectFolderName(CBstr(u"Srv.Example@@Snap@@P")).Str());
    EXPECT_EQ(user.Str(), u"alice");
    EXPECT_EQ(login->UserName().Str(), u"alice");
    EXPECT_EQ(login->Password().Str(), u"pw");

    const std::shared_ptr<CQvUserSession> now = UserSessionOf(reader);
    EXPECT_EQ(now ? now->ProjectKey().Str() : u"", c.keyAfter);
    if (c.keyAfter.empty()) {
      EXPECT_THROW((void)reader.operator->(), qv::ComError);
    } else {
      EXPECT_EQ(now != session, c.replaced);
    }
    if (HasUserSession(link)) {
      link.DisconnectProject(false);
      link.ReleaseUserSession();
    }
  }
}

// A new login does not leave the open session answering for the user of
// the login that is over, nor does it touch a session made afterwards.
TEST_F(SessionSnapshot, ANewLoginDropsItselfOnlyFromTheSessionItReplaces) {
  LogIn(link);
  Open(u"P");
  const std::shared_ptr<CQvUserSession> before = UserSessionOf(link);
  CBstr answer;
  ASSERT_EQ(link.Login(CBstr(u"http://Srv.Example:8080/qcbin/wcomsrv.dll"), CBstr(u"bob"), CBstr(u"pw"), answer,
                       false),
            S_OK);
  EXPECT_EQ(before->LoginInfo(), nullptr);
  EXPECT_EQ(before->UserName().Str(), u"");
  link.DisconnectProject(false);
  link.ReleaseUserSession();

  loginAnswer = Record({{u"USER_NAME", u"bob"}});
  ASSERT_EQ(link.Login(CBstr(u"http://Srv.Example:8080/qcbin/wcomsrv.dll"), CBstr(u"bob"), CBstr(u"pw"), answer,
                       false),
            S_OK);
  Open(u"P");
  const std::shared_ptr<CQvUserSession> after = UserSessionOf(link);
  EXPECT_EQ(after->UserName().Str(), u"bob");
  EXPECT_EQ(before->UserName().Str(), u"");
  link.DisconnectProject(false);
}

}  // namespace
}  // namespace qv::testing
