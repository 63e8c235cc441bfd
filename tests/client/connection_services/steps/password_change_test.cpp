/*
 * Runs SetUserPasswordInCustomization against three scripted objects, where the customization
 * hands out the users and the users hand out one user. Each scripted member writes a line to a
 * shared log before it answers, and the text in failing picks the one member that refuses. The
 * tests compare the log, the result and the committed flag, which together show that the lock is
 * given back after any failure that follows a successful LockObject.
 */
#include "client/core/connection/mail/connection_mail_password.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/support/scripted_object.h"

namespace {

using qv::testing::ScriptedObject;

// customization.Users.User(name).Password = new, with every step able to
// fail.
class PasswordChange : public ::testing::Test {
 protected:
  // The customization is reached by member names only; every call of the
  // three objects goes to one log as "object.Member" and its text arguments.
  PasswordChange() {
    // The fixture keeps a reference of its own on each object until its destructor, so the
    // releases done by the tested code do not end an object that a later case still needs.
    for (ScriptedObject* object : {customization_, users_, user_}) object->AddRef();
    for (const char16_t* member : {u"Load", u"LockObject", u"Commit", u"UnLockObject"}) {
      On(customization_, "customization", member, [this, member](VARIANT*) { return FailureOf(member); });
    }
    On(customization_, "customization", u"Users", [this](VARIANT* result) { return Give(users_, u"Users", result); });
    On(users_, "users", u"User", [this](VARIANT* result) { return Give(user_, u"User", result); });
    On(user_, "user", u"Password", [this](VARIANT*) { return FailureOf(u"Password"); });
  }
  ~PasswordChange() override {
    user_->Release();
    users_->Release();
    customization_->Release();
  }

  void On(ScriptedObject* object, const std::string& objectName, const std::u16string& member,
          std::function<HRESULT(VARIANT* result)> answer) {
    // The log entry and the answer are copied into the stored handler, which runs long after On
    // has returned. User called with alice is logged as "users.User alice"; arguments that are not
    // text are left out.
    object->members[member] = [this, entry = objectName + "." + qv::text::Utf16ToUtf8(member), answer](
                                   const std::vector<VARIANT>& args, VARIANT* result) {
      std::string line = entry;
      for (const VARIANT& arg : args) {
        if (arg.vt == VT_BSTR) line += " " + qv::text::Utf16ToUtf8(qv::BstrView(arg.bstrVal));
      }
      log.push_back(line);
      return answer(result);
    };
  }
  // Reads failing at the time of the call, so a test can change the failing member without
  // scripting the objects again.
  HRESULT FailureOf(const std::u16string& member) { return member == failing ? E_ACCESSDENIED : S_OK; }
  HRESULT Give(ScriptedObject* object, const std::u16string& member, VARIANT* result) {
    // A refusal leaves the result untouched, so the caller gets no object to release.
    if (member == failing) return E_ACCESSDENIED;
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    // The reference handed out through the result belongs to the caller, as COM requires of a
    // returned interface pointer.
    object->AddRef();
    return S_OK;
  }

  std::vector<std::string> log;
  std::u16string failing;
  ScriptedObject* customization_ = new ScriptedObject();
  ScriptedObject* users_ = new ScriptedObject();
  ScriptedObject* user_ = new ScriptedObject();
};

TEST_F(PasswordChange, TheUsersPasswordIsSetAndCommittedUnderTheCustomizationsLock) {
  bool committed = false;
  ASSERT_EQ(SetUserPasswordInCustomization(customization_, CBstr(u"alice"), CBstr(u"n3w"), &committed), S_OK);
  EXPECT_TRUE(committed);
  EXPECT_EQ(log, (std::vector<std::string>{"customization.Load", "customization.LockObject", "customization.Users",
                                           "users.User alice", "user.Password n3w", "customization.Commit",
                                           "customization.UnLockObject"}));
}

TEST_F(PasswordChange, AFailureIsReturnedAndTheLockGivenBack) {
  const struct {
    const char16_t* failing;
    // The number of log lines, counting the refused call itself. When Users fails these are Load,
    // LockObject, Users and the closing UnLockObject, so 4; when LockObject fails there is no lock
    // to give back, so 2.
    std::size_t calls;
    bool unlocked;
    // True only for the UnLockObject case: the commit has already taken effect, though the call as
    // a whole still returns the error.
    bool committed;
    HRESULT result;
  } cases[] = {
      {u"Load", 1, false, false, E_ACCESSDENIED},
      {u"LockObject", 2, false, false, E_ACCESSDENIED},
      {u"Users", 4, true, false, E_ACCESSDENIED},
      {u"User", 5, true, false, E_ACCESSDENIED},
      {u"Password", 6, true, false, E_ACCESSDENIED},
      {u"Commit", 7, true, false, E_ACCESSDENIED},
      {u"UnLockObject", 7, true, true, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    const std::string name = qv::text::Utf16ToUtf8(c.failing);
    log.clear();
    failing = c.failing;
    // Starts as the opposite of the expected value, so the check passes only if the function
    // really writes the flag.
    bool committed = !c.committed;
    EXPECT_EQ(SetUserPasswordInCustomization(customization_, CBstr(u"alice"), CBstr(u"n3w"), &committed), c.result)
        << name;
    EXPECT_EQ(committed, c.committed) << name;
    EXPECT_EQ(log.size(), c.calls) << name;
    EXPECT_EQ(!log.empty() && log.back() == "customization.UnLockObject", c.unlocked) << name;
  }
  bool committed = true;
  EXPECT_EQ(SetUserPasswordInCustomization(nullptr, CBstr(u"alice"), CBstr(u"n3w"), &committed), E_POINTER);
  EXPECT_FALSE(committed);
}

}  // namespace
