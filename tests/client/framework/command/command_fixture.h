#pragma once
// A command on a link over the fake server interface, with a project open
// whose neighbouring services are the fakes, and the site's
// SKIP_UPDATE_PERMISSIONS setting of the test's choice.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/framework/command/command.h"
#include "platform/automation/bstr.h"
#include "tests/client/core/server_session/session_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/fake_project_services.h"

namespace qv::testing {

constexpr HRESULT ProductError(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }

// A VARIANT that frees itself.
class Var {
 public:
  Var() { VariantInit(&v_); }
  explicit Var(std::u16string_view text) : Var() {
    v_.vt = VT_BSTR;
    v_.bstrVal = qv::AllocBstr(text);
  }
  explicit Var(LONG number) : Var() {
    v_.vt = VT_I4;
    v_.lVal = number;
  }
  ~Var() { VariantClear(&v_); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  operator VARIANT() const { return v_; }
  VARIANT* Out() {
    VariantClear(&v_);
    return &v_;
  }
  VARIANT& Get() { return v_; }
  std::u16string Text() const { return v_.vt == VT_BSTR ? std::u16string(qv::BstrView(v_.bstrVal)) : u"<not text>"; }

 private:
  VARIANT v_;
};

// What a member left: its HRESULT and the description of the error
// information (taken, so the next call starts clean).
struct Outcome {
  HRESULT hr = S_OK;
  std::u16string description;
};
inline Outcome Took(HRESULT hr) { return {hr, FAILED(hr) ? LastErrorDescription() : std::u16string()}; }

class CommandFixture : public SessionFixture {
 protected:
  CommandFixture() = default;
  ~CommandFixture() override {
    if (opened_) link.DisconnectProject(false);
  }

  // Logs in with the site setting and opens the project, in a new session
  // when one was open.
  void Open(std::u16string_view skipUpdatePermissions = u"N") {
    if (opened_) link.DisconnectProject(false);
    opened_ = false;
    CBstr answer;
    link.QvapiInitEx(CBstr(u"{SERVER:x}"), answer, &owner);
    const CBstr params =
        Record({{u"PARAM_NAME", u"SKIP_UPDATE_PERMISSIONS"}, {u"PARAM_VALUE", std::u16string(skipUpdatePermissions)}});
    loginAnswer = Record({{u"USER_NAME", u"alice"}, {u"QvParams", params.Str()}});
    ASSERT_EQ(link.Login(CBstr(u"http://h/x"), CBstr(u"alice"), CBstr(u"pw"), answer, false), S_OK);
    ASSERT_EQ(Connect(link, u"D", u"SQL"), S_OK);
    opened_ = true;
  }

  CComPtr<ICommand2> NewCommand(bool readOnly = false) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(CCommand::Create(link, readOnly, &made), S_OK);
    CComPtr<ICommand2> command;
    if (made) made->QueryInterface(IID_ICommand2, reinterpret_cast<void**>(&command));
    return command;
  }

  static CComPtr<IRecordset> AsRecordset(IDispatch* object) {
    CComPtr<IRecordset> recordset;
    if (object) object->QueryInterface(IID_IRecordset, reinterpret_cast<void**>(&recordset));
    return recordset;
  }

  std::shared_ptr<FakeServiceMaker> maker = std::make_shared<FakeServiceMaker>();
  InstalledServices installed{maker};

 private:
  bool opened_ = false;
};

}  // namespace qv::testing
