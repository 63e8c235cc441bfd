/*
 * Checks what a link decides by itself from its context: whether a server call may pass, what a
 * copied link goes on seeing, and what time the server has now. The context holds the login
 * information and the user session, and NewContext must run before either is filled in. Project
 * keys built from a server URL are checked as well.
 */
#include "client/core/link/server_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/errors/com_error.h"
#include "platform/system/fake_clock.h"

namespace {

constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x800403FD);

// `serverTime` is the server's clock at login, in days as a DATE.
std::unique_ptr<CLoginInfo> Login(const char16_t* user, DATE serverTime = 0) {
  const LONG kind = 0;
  return std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(user), CBstr(u"pw"), kind, serverTime, CBstr(),
                                      CBstr(), CBstr(), CBstr());
}

// Needs a context already in place. The login comes first because the session is built from a
// pointer to it.
void Connect(CRemApiLinkXPtr& link, const char16_t* user) {
  link.Context()->loginInfo = Login(user);
  link.Context()->userSession = std::make_unique<CQvUserSession>(
      link.Context()->loginInfo.Get(), CBstr(u"ps"), CBstr(u"h"), CBstr(u"D"), CBstr(u"P"), CBstr(), CBstr(),
      CBstr(), 0, CBstr());
}

// Applying operator-> is what runs the guard, so its result is dropped and only the exception's
// code counts.
HRESULT GuardResult(const CRemApiLinkXPtr& link) {
  try {
    (void)link.operator->();
    return S_OK;
  } catch (const qv::ComError& e) {
    return e.Error();
  }
}

TEST(ServerLink, GuardOfServerCalls) {
  struct Case {
    bool context;
    const char16_t* user;  // null: no user session
    HRESULT result;
  };
  const Case cases[] = {
      {false, nullptr, kNotConnected},
      {true, nullptr, kNotConnected},
      {true, u"", kNotConnected},    // an empty user name is not connected
      {true, u"alice", E_POINTER},   // passes the guard; no server interface
  };
  for (const Case& c : cases) {
    CRemApiLinkXPtr link;
    if (c.context) link.NewContext();
    if (c.user) Connect(link, c.user);
    EXPECT_EQ(GuardResult(link), c.result);
  }
}

TEST(ServerLink, CopiesKeepTheContextTheyWereMadeWith) {
  CRemApiLinkXPtr link;
  link.NewContext();
  Connect(link, u"alice");
  const CRemApiLinkXPtr before(link);
  EXPECT_EQ(before.Context(), link.Context());
  // Gives this link a fresh context and leaves the old one to `before`.
  link.NewContext();
  const CRemApiLinkXPtr after = link;
  EXPECT_NE(before.Context(), link.Context());
  EXPECT_EQ(after.Context(), link.Context());
  ASSERT_NE(before.Context()->userSession.Get(), nullptr);  // the old session lives on with its link
  EXPECT_EQ(before.Context()->userSession.Get()->UserName().Str(), u"alice");
  EXPECT_EQ(link.Context()->userSession.Get(), nullptr);
  CRemApiLinkXPtr self = link;
  self = self;
  EXPECT_EQ(self.Context(), link.Context());
}

TEST(ServerLink, ServerTimeRunsOnFromTheLogin) {
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  CRemApiLinkXPtr link;
  DATE time = 0;
  EXPECT_EQ(link.GetServerTime(&time), kNotConnected);
  link.NewContext();
  EXPECT_EQ(link.GetServerTime(&time), kNotConnected);
  link.Context()->loginInfo = Login(u"alice", 45000.5);
  // 60 seconds are 1/1440 of a day, which is what the login's 45000.5 must have grown by.
  clock.Advance(std::chrono::seconds(60));
  ASSERT_EQ(link.GetServerTime(&time), S_OK);
  EXPECT_DOUBLE_EQ(time, 45000.5 + 1.0 / 1440);
  EXPECT_EQ(link.GetServerTime(nullptr), E_POINTER);
}

// Scheme, port and path are dropped and the host keeps its case. Text without "//" is cut at the
// slash too, and an empty domain-side host is accepted: "a/" gives "@@D@@P".
TEST(ServerLink, ProjectKeyFromTheServerUrl) {
  struct Case {
    const char16_t* url;
    const char16_t* key;
  };
  const Case cases[] = {
      {u"http://Srv.Example:8080/nbbin/wcomsrv.dll", u"Srv.Example@@D@@P"},
      {u"https://host/path", u"host@@D@@P"},
      {u"http://host", u"host@@D@@P"},
      {u"hostonly", u"hostonly@@D@@P"},
      {u"a/", u"@@D@@P"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeProjectKey(CBstr(c.url), CBstr(u"D"), CBstr(u"P")).Str(), c.key);
}

}  // namespace
