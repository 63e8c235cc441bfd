// What the connection does when the server's view of the session differs
// from its own, and which calls may pass the session guard.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/core/project/project_map.h"
#include "platform/automation/bstr.h"
#include "tests/client/connection/session/session_fixture.h"

namespace qv::testing {
namespace {

constexpr HRESULT kProjectNotConnected = static_cast<HRESULT>(0x800403FD);
constexpr HRESULT kNoProjectData = static_cast<HRESULT>(0x80041392);

class SessionState : public ConnectionSession {
 protected:
  // The server answers CheckConnectionState with `state`; other generic
  // calls are recorded and answered with an empty text.
  void ServeState(std::u16string state) {
    QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [this, state](BSTR function, BSTR, BSTR* answer) {
      const std::u16string name(qv::BstrView(function));
      called_.push_back(name);
      if (name == u"CheckConnectionState" || name == u"GetLastChangeTimeRequest") {
        const std::function<void()> during = std::exchange(during_, nullptr);
        if (during) during();
      }
      *answer = qv::AllocBstr(name == u"CheckConnectionState" ? state : u"");
      return S_OK;
    });
  }

  // Runs once inside the next CheckConnectionState or
  // GetLastChangeTimeRequest.
  std::function<void()> during_;
  std::vector<std::u16string> called_;
};

TEST_F(SessionState, ASessionTheServerEndedLeavesNoProjectStoreBehind) {
  const char16_t* const answers[] = {
      u"{CONNECTED:Y,LOGGEDIN:N}",
      u"{CONNECTED:Y,LOGGEDIN:Y,PROJECTCONNECTED:N}",
      u"{CONNECTED:N}",
  };
  int number = 0;
  for (const char16_t* answer : answers) {
    SCOPED_TRACE(std::string(answer, answer + std::char_traits<char16_t>::length(answer)));
    const std::u16string project = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + ++number));
    Open(project.c_str());
    CRemApiContext* context = object_->Link().Context();
    ASSERT_TRUE(context && context->userSession);
    const CBstr key = context->userSession.Get()->ProjectKey();
    const CBstr user = context->projectUser;
    RefPtr<CProjectData> data;
    ASSERT_EQ(FindProjectData(key, user, data), S_OK);
    data = RefPtr<CProjectData>();

    ServeState(answer);
    ASSERT_EQ(connection_->RefreshConnectionState(), S_OK);
    EXPECT_FALSE(object_->Link().Context()->userSession);
    EXPECT_EQ(FindProjectData(key, user, data), kNoProjectData);
  }
}

// A call allowed before a project is open passes the guard for itself only:
// a member called back while it waits for the server, as a sink or the
// server's handler may do, is still refused without a project.
TEST_F(SessionState, PassingTheSessionGuardIsForTheOneCallOnly) {
  struct Inner {
    const char* name;
    std::function<HRESULT(IQvConnection13*)> call;
  };
  const Inner inners[] = {
      {"GenericOneParamCall",
       [](IQvConnection13* c) {
         BSTR name = SysAllocString(u"GetSomethingElse");
         BSTR out = nullptr;
         const HRESULT hr = c->GenericOneParamCall(name, nullptr, &out);
         SysFreeString(name);
         SysFreeString(out);
         return hr;
       }},
      {"get_SessionToken",
       [](IQvConnection13* c) {
         BSTR out = nullptr;
         const HRESULT hr = c->get_SessionToken(&out);
         SysFreeString(out);
         return hr;
       }},
  };
  struct Outer {
    const char* name;
    std::function<HRESULT(IQvConnection13*)> call;
  };
  const Outer outers[] = {
      {"GetLastChangeTimeRequest",
       [](IQvConnection13* c) {
         BSTR name = SysAllocString(u"GetLastChangeTimeRequest");
         BSTR out = nullptr;
         const HRESULT hr = c->GenericOneParamCall(name, nullptr, &out);
         SysFreeString(name);
         SysFreeString(out);
         return hr;
       }},
      {"RefreshConnectionState", [](IQvConnection13* c) { return c->RefreshConnectionState(); }},
  };
  ASSERT_EQ(Bind(), S_OK);
  LogIn();
  ServeState(u"{CONNECTED:Y,LOGGEDIN:Y,PROJECTCONNECTED:N}");
  for (const Outer& outer : outers) {
    for (const Inner& inner : inners) {
      SCOPED_TRACE(std::string(outer.name) + " / " + inner.name);
      called_.clear();
      HRESULT innerResult = S_OK;
      during_ = [&] {
        innerResult = inner.call(connection_.get());
      };
      EXPECT_EQ(outer.call(connection_.get()), S_OK);
      EXPECT_EQ(innerResult, kProjectNotConnected);
      EXPECT_EQ(called_.size(), 1u) << "only the outer request reaches the server";
      // Afterwards the guard still refuses without a project.
      EXPECT_EQ(inner.call(connection_.get()), kProjectNotConnected);
    }
  }
}

TEST_F(SessionState, ChangingThePasswordNeedsAnOpenProject) {
  ASSERT_EQ(Bind(), S_OK);
  LogIn();
  ServeState(u"");
  BSTR oldPassword = SysAllocString(u"pw");
  BSTR newPassword = SysAllocString(u"n3w");
  EXPECT_EQ(connection_->ChangePassword(oldPassword, newPassword), kProjectNotConnected);
  SysFreeString(oldPassword);
  SysFreeString(newPassword);
  EXPECT_TRUE(called_.empty());
}

}  // namespace
}  // namespace qv::testing
