#include "client/core/connection/mail/connection_mail_password.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"

namespace {

// An object reached by member names only, as the customization is: each
// member a test gives answers through its handler; every call is logged.
class FakeLateObject final : public IDispatch {
 public:
  using Member = std::function<HRESULT(DISPPARAMS* args, VARIANT* result)>;

  FakeLateObject(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void On(const std::u16string& member, Member handler) { members_[member] = std::move(handler); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    std::size_t index = 0;
    for (const auto& [member, handler] : members_) {
      if (member == std::u16string(names[0])) {
        ids[0] = static_cast<DISPID>(index + 1);
        return S_OK;
      }
      ++index;
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* args, VARIANT* result, EXCEPINFO*, UINT*) override {
    auto member = members_.begin();
    std::advance(member, id - 1);
    std::string entry = name_ + "." + qv::text::Utf16ToUtf8(member->first);
    for (UINT i = 0; i < args->cArgs; ++i) {
      if (args->rgvarg[i].vt == VT_BSTR) entry += " " + qv::text::Utf16ToUtf8(qv::BstrView(args->rgvarg[i].bstrVal));
    }
    log_.push_back(entry);
    return member->second(args, result);
  }

 private:
  virtual ~FakeLateObject() = default;
  std::string name_;
  std::vector<std::string>& log_;
  std::map<std::u16string, Member> members_;
  std::atomic<ULONG> count_{1};
};


// customization.Users.User(name).Password = new, with every step able to
// fail.
class PasswordChange : public ::testing::Test {
 protected:
  PasswordChange() {
    customization_ = new FakeLateObject("customization", log);
    users_ = new FakeLateObject("users", log);
    user_ = new FakeLateObject("user", log);
    for (const char16_t* member : {u"Load", u"LockObject", u"Commit", u"UnLockObject"}) {
      customization_->On(member, [this, member](DISPPARAMS*, VARIANT*) { return FailureOf(member); });
    }
    customization_->On(u"Users", [this](DISPPARAMS*, VARIANT* result) { return Give(users_, u"Users", result); });
    users_->On(u"User", [this](DISPPARAMS*, VARIANT* result) { return Give(user_, u"User", result); });
    user_->On(u"Password", [this](DISPPARAMS*, VARIANT*) { return FailureOf(u"Password"); });
  }
  ~PasswordChange() override {
    user_->Release();
    users_->Release();
    customization_->Release();
  }

  HRESULT FailureOf(const std::u16string& member) { return member == failing ? E_ACCESSDENIED : S_OK; }
  HRESULT Give(FakeLateObject* object, const std::u16string& member, VARIANT* result) {
    if (member == failing) return E_ACCESSDENIED;
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    object->AddRef();
    return S_OK;
  }

  std::vector<std::string> log;
  std::u16string failing;
  FakeLateObject* customization_;
  FakeLateObject* users_;
  FakeLateObject* user_;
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
    std::size_t calls;
    bool unlocked;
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
