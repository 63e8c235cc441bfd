/*
 * Lets a test drive a real connection object without a server: creating the link class yields
 * fake_, whose handlers answer the calls. The steps build on each other, Bind, then LogIn, then
 * OpenProject, and Open runs all three. Bind goes through the connection's interface, the other
 * two through its link. A test may replace a handler before the step that uses it.
 */
#pragma once
// A connection bound through a server-link stand-in, with a login and a
// project the stand-in accepts.
#include <gtest/gtest.h>

#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/connection/support/fake_link_class.h"

namespace qv::testing {

class ConnectionSession : public ::testing::Test {
 protected:
  ConnectionSession() {
    CoInitializeEx(nullptr, 0);
    QV_FAKE_SERVER_ON(fake_, QvapiInitEx, [](BSTR, BSTR* answer) {
      *answer = qv::AllocBstr(u"{BRAND:x}");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake_, QvapiRelease, [] { return S_OK; });
    QV_FAKE_SERVER_ON(fake_, Login, [](BSTR, BSTR* answer) {
      *answer = qv::AllocBstr(u"{USER_NAME:alice}");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake_, ConnectProject, [](BSTR, BSTR* answer) {
      *answer = qv::AllocBstr(u"{PROJECT_SESSION_ID:7,SESSION:\"{DBPath:db}\"}");
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake_, DisconnectProject, [] { return S_OK; });
    // object_ stays a plain pointer for reaching the link; connection_ holds the reference that
    // keeps the object alive.
    CComObject<CQvConnection>* object = nullptr;
    EXPECT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    object_ = object;
    connection_ = CComPtr<IQvConnection13>(object);
  }
  ~ConnectionSession() override {
    // Released while COM is still initialized and fake_ can still answer.
    connection_.Release();
    CoUninitialize();
  }

  HRESULT Bind() {
    BSTR server = SysAllocString(u"http://host/bin");
    const HRESULT hr = connection_->InitConnectionEx(server);
    SysFreeString(server);
    return hr;
  }
  // Bound, logged in and with a project open, through the server link.
  void Open(const char16_t* project = u"P") {
    // A fatal failure ends just this helper, not the calling test.
    ASSERT_EQ(Bind(), S_OK);
    LogIn();
    OpenProject(project);
  }
  void LogIn() {
    CBstr answer;
    ASSERT_EQ(object_->Link().Login(CBstr(u"http://host/bin/wcomsrv.dll"), CBstr(u"alice"), CBstr(u"pw"), answer,
                                    false),
              S_OK);
  }
  void OpenProject(const char16_t* project) {
    CFrec warnings;
    CBstr answer;
    ASSERT_EQ(object_->Link().ConnectProject(CBstr(u"D"), CBstr(project), warnings, answer, false), S_OK);
  }

  // Members are destroyed in reverse, so fake_ has to precede linkClass_, which refers to it.
  FakeServerApi fake_;
  FakeLinkClass linkClass_{fake_};
  // Outlive the connection, which lets go of them when it goes.
  EventSink sinks_[2] = {EventSink{DIID__DIZephEvents}, EventSink{DIID__DIZephEvents}};
  CQvConnection* object_ = nullptr;
  CComPtr<IQvConnection13> connection_;
};

}  // namespace qv::testing
