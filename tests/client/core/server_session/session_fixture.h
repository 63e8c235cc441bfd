/*
 * The constructor installs handlers on the fake for session start, login, project connect and
 * project disconnect, then gives the fake to the link. A test calls LogIn and then Connect on a
 * link. The handlers log each request they are given and answer from the fixture's own fields,
 * which they read at call time, so a test can assign a new answer between two calls.
 */
#pragma once
// A server link over the fake server interface, with the session answers
// a test can change: the login answer, the connect answer, and what the
// server received.
#include <gtest/gtest.h>

#include <string>

#include "client/core/records/frec.h"
#include "client/core/link/server_link.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/core/server_session/fake_owner.h"
#include "tests/client/support/fake_server_api.h"

namespace qv::testing {

// What a server link answers while no project is open.
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x800403FD);

inline std::u16string Text(BSTR text) { return std::u16string(qv::BstrView(text)); }

// The description of the thread's error information (taken from it).
inline std::u16string LastErrorDescription() {
  // GetErrorInfo hands over the thread's error object and clears it, so a second call without a
  // new error returns an empty text.
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR description = nullptr;
  info->GetDescription(&description);
  std::u16string text = Text(description);
  SysFreeString(description);
  info->Release();
  return text;
}

// Items are added in the order given, which matters to tests that compare whole request texts. A
// value may itself be record text, as SESSION in connectAnswer is.
inline CBstr Record(std::initializer_list<std::pair<const char16_t*, std::u16string>> items) {
  CFrec record;
  for (const auto& [name, value] : items) record.Add(name, CBstr(value));
  return record.WriteText();
}

class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() {
    QV_FAKE_SERVER_ON(fake, QvapiInitEx, [this](BSTR request, BSTR* answer) {
      initRequests.push_back(Text(request));
      *answer = qv::AllocBstr(u"{SESSION_ID:1}");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake, Login, [this](BSTR request, BSTR* answer) {
      loginRequests.push_back(Text(request));
      *answer = qv::AllocBstr(loginAnswer.View());
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake, ConnectProject, [this](BSTR request, BSTR* answer) {
      connectRequests.push_back(Text(request));
      *answer = qv::AllocBstr(connectAnswer.View());
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake, DisconnectProject, [this]() {
      ++serverDisconnects;
      return S_OK;
    });
    link.SetServer(&fake);
  }

  // API session and login of `user`.
  void LogIn(CRemApiLinkXPtr& target, const char16_t* user = u"alice",
             const char16_t* url = u"http://Srv.Example:8080/qcbin/wcomsrv.dll") {
    CBstr answer;
    target.QvapiInitEx(CBstr(u"{SERVER:x}"), answer, &owner);
    // This overwrites loginAnswer, so a test that needs another answer must set it after LogIn.
    loginAnswer = Record({{u"USER_NAME", user}});
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_EQ(target.Login(CBstr(url), CBstr(user), CBstr(u"pw"), answer, false), S_OK);
  }

  // The warnings and the answer text are dropped; a caller sees only the result code.
  HRESULT Connect(CRemApiLinkXPtr& target, const char16_t* domain, const char16_t* project, bool reconnect = false) {
    CFrec warnings;
    CBstr answer;
    return target.ConnectProject(CBstr(domain), CBstr(project), warnings, answer, reconnect);
  }

  FakeServerApi fake;
  FakeOwner owner;
  CRemApiLinkXPtr link;
  CBstr loginAnswer = Record({{u"USER_NAME", u"alice"}});
  CBstr connectAnswer = Record({{u"PROJECT_SESSION_ID", u"7"}, {u"SESSION", u"{DBPath:db}"}});
  std::vector<std::u16string> initRequests;
  std::vector<std::u16string> loginRequests;
  std::vector<std::u16string> connectRequests;
  int serverDisconnects = 0;
};

}  // namespace qv::testing
