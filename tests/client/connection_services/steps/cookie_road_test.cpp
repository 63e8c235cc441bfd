/*
 * Drives RunCookieRoad with a recording fake and checks which steps run, in what order and with
 * what text. The fake keeps a reference to the very flag the test hands to RunCookieRoad, so it
 * can note the flag's value at the moment of login. From that the tests show the allowance is on
 * during the login and off again afterwards, on success and on failure alike. The last test covers
 * empty arguments, which must end the run before the fake sees a call.
 */
#include "client/core/connection/cookie/connection_cookie_road.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/support/thread_error.h"

namespace {

class FakeSteps : public ICookieRoadSteps {
 public:
  explicit FakeSteps(const bool& allowance) : allowance_(allowance) {}

  HRESULT InitConnectionEx(const CBstr& serverName) override { return Step("init " + Narrow(serverName)); }
  HRESULT SetLoginMode() override { return Step("login mode"); }
  HRESULT ApplyCookie(const CBstr& cookies) override { return Step("cookie " + Narrow(cookies)); }
  HRESULT Login(const CBstr& userName, const CBstr& password, IList** projects) override {
    allowedAtLogin = allowance_;
    return Step(std::string(projects ? "login ex " : "login ") + Narrow(userName) + "/" + Narrow(password));
  }
  HRESULT RepeatKeepConnection() override { return Step("keep connection"); }

  std::vector<std::string> calls;
  // A prefix of the recorded call text; while it is empty each step succeeds.
  std::string failAt;
  bool allowedAtLogin = false;

 private:
  static std::string Narrow(const CBstr& text) { return std::string(text.View().begin(), text.View().end()); }
  HRESULT Step(const std::string& call) {
    calls.push_back(call);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An empty prefix would match every call, hence the second condition.
    return call.rfind(failAt, 0) == 0 && !failAt.empty() ? static_cast<HRESULT>(0x800403EC) : S_OK;
  }
  const bool& allowance_;
};

TEST(CookieRoad, StepsRunInOrderAndTheLoginAllowanceEndsWithTheLogin) {
  bool allowance = false;
  FakeSteps steps(allowance);
  IList* projects = nullptr;
  // A null out pointer and a real one lead to different login texts, so both forms are run.
  for (IList** out : {static_cast<IList**>(nullptr), &projects}) {
    steps.calls.clear();
    ASSERT_EQ(RunCookieRoad(steps, CBstr(u"http://srv/qcbin"), CBstr(u"SSO=1"), CBstr(u"sso user"), out, allowance),
              S_OK);
    const std::string login = out ? "login ex sso user/" : "login sso user/";
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"init http://srv/qcbin", "login mode", "cookie SSO=1", login,
                                                     "keep connection"}));
    EXPECT_TRUE(steps.allowedAtLogin);
    EXPECT_FALSE(allowance);
  }
}

TEST(CookieRoad, AFailedStepEndsTheRoadWithItsResult) {
  // "login u" is spelled out because plain "login" would already match "login mode" and stop the
  // run after two steps instead of four.
  const struct {
    const char* failAt;
    std::size_t stepsRun;
  } cases[] = {{"init", 1}, {"login mode", 2}, {"cookie", 3}, {"login u", 4}, {"keep", 5}};
  for (const auto& c : cases) {
    bool allowance = false;
    FakeSteps steps(allowance);
    steps.failAt = c.failAt;
    EXPECT_EQ(RunCookieRoad(steps, CBstr(u"http://srv/qcbin"), CBstr(u"SSO=1"), CBstr(u"u"), nullptr, allowance),
              static_cast<HRESULT>(0x800403EC))
        << c.failAt;
    EXPECT_EQ(steps.calls.size(), c.stepsRun) << c.failAt;
    EXPECT_FALSE(allowance) << c.failAt;
  }
}

TEST(CookieRoad, EmptyArgumentsFailBeforeAnyStep) {
  // With both texts empty the server name is reported, which pins the order of the two checks.
  const struct {
    const char16_t* server;
    const char16_t* cookies;
    const char16_t* message;
  } cases[] = {
      {u"", u"SSO=1", u"Server name can't null or empty"},
      {u"http://srv/qcbin", u"", u"Cookies can't null or empty"},
      {u"", u"", u"Server name can't null or empty"},
  };
  for (const auto& c : cases) {
    bool allowance = false;
    FakeSteps steps(allowance);
    EXPECT_EQ(RunCookieRoad(steps, CBstr(c.server), CBstr(c.cookies), CBstr(u"u"), nullptr, allowance), E_INVALIDARG);
    EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), c.message);
    EXPECT_TRUE(steps.calls.empty());
    EXPECT_FALSE(allowance);
  }
}

}  // namespace
