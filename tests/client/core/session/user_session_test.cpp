/*
 * These tests create CQvUserSession objects over a shared login and check what a session derives
 * from its arguments: project key, folder name, searchable tables and parameters. They also cover
 * what it passes on from the login, the token source that overrides the password, and the
 * background task handle it owns. The helpers supply the login and table list as record texts.
 */
#include "client/core/link/user_session.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/records/frec.h"
#include "platform/system/event.h"
#include "platform/system/wait.h"

namespace {

// One record per table name, each closed with EndRecord so that the repeated "Table" items stay
// apart.
CBstr Tables(std::initializer_list<const char16_t*> names) {
  CFrec record;
  for (const char16_t* name : names) {
    record.Add(u"Table", name);
    record.EndRecord();
  }
  return record.GetText();
}

// A login with a single site parameter, the part that differs between the tests.
CLoginInfo Login(const char16_t* paramName, const char16_t* paramValue) {
  CFrec record;
  record.Add(u"PARAM_NAME", paramName);
  record.Add(u"PARAM_VALUE", paramValue);
  record.EndRecord();
  const LONG kind = 0;
  return CLoginInfo(CBstr(u"http://srv/x"), CBstr(u"alice"), CBstr(u"pw"), kind, 0, record.GetText(), CBstr(u"sid"),
                    CBstr(u"skey"), CBstr());
}

// The host is the only part of the project key that varies; domain and project are fixed as D and
// P.
CQvUserSession Session(std::shared_ptr<ILoginInfo> login, const char16_t* host) {
  return CQvUserSession(login, CBstr(u"psid"), CBstr(host), CBstr(u"D"), CBstr(u"P"), CBstr(u"db"), CBstr(u"g"),
                        CBstr(u"r"), 1, Tables({u"BUG", u"Test"}));
}

// The folder name is a checksum of the project key, taken after the host is cut at its first dot.
// "a.b.c@@D@@P" is therefore hashed as "a@@D@@P".
TEST(UserSession, ProjectFolderName) {
  // The domain suffix of a dotted host does not change the folder.
  struct Case {
    const char16_t* key;
    const char16_t* sameAs;
  };
  const Case cases[] = {
      {u"host.dom@@D@@P", u"host@@D@@P"},
      {u"a.b.c@@D@@P", u"a@@D@@P"},
  };
  for (const Case& c : cases) {
    // The first character's code labels a failing row: 104 for "host.dom", 97 for "a.b.c".
    EXPECT_EQ(ProjectFolderName(CBstr(c.key)).Str(), ProjectFolderName(CBstr(c.sameAs)).Str()) << int(c.key[0]);
  }
  const CBstr name = ProjectFolderName(CBstr(u"host@@D@@P"));
  // A 32-bit checksum written as eight lower-case hex digits.
  EXPECT_EQ(name.GetLength(), 8);
  EXPECT_EQ(name.Str().find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
  EXPECT_NE(name.Str(), ProjectFolderName(CBstr(u"host@@D@@Q")).Str());
  // The standard check value: CRC-32 of "123456789".
  EXPECT_EQ(ProjectFolderName(CBstr(u"123456789")).Str(), u"cbf43926");
}

TEST(UserSession, KeyParametersAndTables) {
  const auto login = std::make_shared<CLoginInfo>(Login(u"disable_workflow_permissions", u"y"));
  CQvUserSession session = Session(login, u"Srv.Example");
  EXPECT_EQ(session.ProjectKey().Str(), u"Srv.Example@@D@@P");
  // The key above keeps the full host, while the folder is that of the short host "Srv".
  EXPECT_EQ(session.ProjectFolder().Str(), ProjectFolderName(CBstr(u"Srv@@D@@P")).Str());
  EXPECT_TRUE(session.IsParamYes(CBstr(u"DISABLE_WORKFLOW_PERMISSIONS")));
  EXPECT_FALSE(session.IsParamYes(CBstr(u"OTHER")));
  // The tables were given as "BUG" and "Test"; both are found in another case, so the lookup
  // ignores case.
  EXPECT_TRUE(session.IsSearchableTable(CBstr(u"bug")));
  EXPECT_TRUE(session.IsSearchableTable(CBstr(u"TEST")));
  EXPECT_FALSE(session.IsSearchableTable(CBstr(u"STEP")));
  EXPECT_EQ(session.UserName().Str(), u"alice");
  EXPECT_EQ(session.ProjectSessionId().Str(), u"psid");
  // The flags are the login information's own.
  session.ElevationFlag() = 1;
  // Set through the session and read from the login: the session keeps no copy of the flag.
  EXPECT_EQ(login->ElevationFlag(), 1);
}

class FakeTokens : public IAuthTokenSource {
 public:
  // Each call returns a new text, "token1", "token2" and so on, so a cached token would show. The
  // single digit holds for up to nine calls.
  CBstr CurrentToken() override { return CBstr(std::u16string(u"token") + char16_t(u'0' + ++calls)); }
  int calls = 0;
};

TEST(UserSession, PasswordIsTheCurrentTokenWhenASourceIsAttached) {
  const auto login = std::make_shared<CLoginInfo>(Login(u"A", u"1"));
  CQvUserSession session = Session(login, u"h");
  EXPECT_EQ(session.Password().Str(), u"pw");
  FakeTokens tokens;
  session.AttachTokenSource(&tokens);
  EXPECT_EQ(session.Password().Str(), u"token1");
  // The source is asked again on each read. Callers must not expect two reads to give the same
  // password.
  EXPECT_EQ(session.Password().Str(), u"token2");
}

// The test still holds the login when the session is reset, so the empty answers come from the
// session letting go of it, not from the login being destroyed.
TEST(UserSession, ResetDropsTheLoginInformation) {
  const auto login = std::make_shared<CLoginInfo>(Login(u"A", u"Y"));
  CQvUserSession session = Session(login, u"h");
  session.Reset();
  EXPECT_EQ(session.LoginInfo(), nullptr);
  EXPECT_TRUE(session.ProjectKey().IsEmpty());
  EXPECT_TRUE(session.ProjectFolder().IsEmpty());
  // The parameter was "Y" before the reset; without a login the answer is no, not a failure.
  EXPECT_FALSE(session.IsParamYes(CBstr(u"A")));
  EXPECT_TRUE(session.UserName().IsEmpty());  // no dangling login information
}

TEST(UserSession, OwnsTheHandleOfItsBackgroundTask) {
  const auto login = std::make_shared<CLoginInfo>(Login(u"A", u"1"));
  CQvUserSession session = Session(login, u"h");
  // Closing without a task must be harmless, as no handle has been set yet.
  session.CloseEvent();  // nothing to close
  HANDLE task = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // From here the session owns the handle, and the test must not close it itself.
  session.SetTask(task);
  EXPECT_EQ(session.Task(), task);
  session.CloseEvent();
  EXPECT_EQ(session.Task(), nullptr);
  // Waiting on the old value fails because CloseEvent closed the handle and did not merely forget
  // it.
  EXPECT_EQ(WaitForSingleObject(task, 0), WAIT_FAILED);  // closed
}

}  // namespace
