// The legacy back end's binding against a test double registered under the
// legacy server's class, so that creation goes through real activation.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "flatapi/legacy/connection_timeout.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/remoting/rpc_errors.h"
#include "platform/system/environment.h"
#include "platform/system/machine.h"
#include "platform/text/utf.h"
#include "shared/log/secret_mask.h"
#include "shared/settings/product_settings.h"
#include "tests/client/support/registered_class.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/flatapi/support/legacy_server_members.h"

namespace qv::flatapi {
namespace {

// What the doubles of one test were asked, across the instances made.
struct Script {
  // When false, QueryInterface refuses the 5.5 and 6.0 interfaces and grants only IUnknown and the
  // base link.
  bool extensions = true;
  LONG init_answer = 1;  // the server's "initialised"
  LONG disconnect_answer = 0;
  std::vector<std::string> calls;  // "<instance>:<member>"
  std::vector<std::vector<std::string>> connects;
  // Raised by each double as it is made, which gives the instance numbers in calls: the first is
  // 1.
  int made = 0;
};

class LegacyDouble final : public qv::testing::LegacyServerMembers {
 public:
  // Members are initialised in the order they are declared, so script_ has to stay declared before
  // number_, which reads the counter through it. The parameter itself has already been moved from
  // by then.
  explicit LegacyDouble(std::shared_ptr<Script> script) : script_(std::move(script)), number_(++script_->made) {}

  // A dead server's proxy fails every question; the double plays one.
  void Die() { dead_ = true; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The result is cleared before anything can fail, so a dead or refusing double still leaves
    // null behind. The dead check comes ahead of the interface check: once Die was called even
    // IUnknown is refused.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (dead_) return qv::remoting::RPC_E_DISCONNECTED;
    const bool extension = riid == IID_IRemApiLink5_5 || riid == IID_IRemApiLink6_0;
    if (riid != IID_IUnknown && riid != IID_IRemApiLink && !(extension && script_->extensions)) return E_NOINTERFACE;
    *ppv = static_cast<IRemApiLink6_0*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // The double deletes itself with its last reference, so the fixture's last_ is valid only
    // while the back end still holds the server.
    if (left == 0) delete this;
    return left;
  }
  HRESULT QvapiInit(LONG* ret) override {
    // Noted before the dead check, so calls also lists calls that fail. There are two separate
    // answers: the scripted value in ret and the HRESULT.
    Note("QvapiInit");
    *ret = script_->init_answer;
    return dead_ ? qv::remoting::RPC_E_DISCONNECTED : S_OK;
  }
  HRESULT QvapiRelease(LONG* ret) override {
    Note("QvapiRelease");
    *ret = 0;
    return S_OK;
  }
  HRESULT Connect(BSTR db, BSTR repository, BSTR user, BSTR password, LONG* ret) override {
    Note("Connect");
    // The four texts are copied as UTF-8, because the BSTRs belong to the caller and may be gone
    // when the test compares them.
    script_->connects.push_back({Text(db), Text(repository), Text(user), Text(password)});
    *ret = 0;
    return dead_ ? qv::remoting::RPC_E_DISCONNECTED : S_OK;
  }
  HRESULT Disconnect(LONG* ret) override {
    Note("Disconnect");
    *ret = script_->disconnect_answer;
    return S_OK;
  }

 private:
  static std::string Text(BSTR b) { return qv::text::Utf16ToUtf8(qv::BstrView(b)); }
  void Note(const char* member) { script_->calls.push_back(std::to_string(number_) + ":" + member); }

  std::shared_ptr<Script> script_;
  int number_;
  // Starts at zero, unlike a count that begins with the creator's reference, so whoever makes a
  // double must call AddRef before anything can release it.
  std::atomic<ULONG> refs_{0};
  bool dead_ = false;
};

class LegacyBackEndTest : public ::testing::Test {
 protected:
  LegacyBackEndTest()
      : double_class_(CLSID_RemApiLink, [this](IUnknown*, REFIID riid, void** ppv) {
          auto* made = new LegacyDouble(script_);
          last_ = made;
          // Holds the double during the query. On success the count goes 1, 2, 1 and the caller
          // owns what is left; on failure it goes 1, 0 and the double is deleted instead of
          // leaking.
          made->AddRef();
          const HRESULT hr = made->QueryInterface(riid, ppv);
          made->Release();
          return hr;
        }) {
    CoInitialize(nullptr);
  }
  ~LegacyBackEndTest() override {
    // Runs before any member is destroyed, so the class registration and the script are still
    // there when the server is asked to release. Tests that have released the server already come
    // through here again, so a second release has to do no harm.
    back_end_.ReleaseServer();
    back_end_.Unload();
    CoUninitialize();
  }

  // The order of these members matters: key_dir_ reads the path of keys_. back_end_ comes last and
  // is therefore destroyed first, while everything it relies on still exists.
  qv::testing::RegistrySandbox registry_;
  qv::testing::ScratchFolder keys_;
  qv::sys::ScopedEnv key_dir_{"QV_PROTECT_KEY_DIR", keys_.path().string()};
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  LegacyDouble* last_ = nullptr;
  qv::testing::RegisteredClass double_class_;
  LegacyBackEnd back_end_;
};

// Swaps the case of each letter, "Pc1" becoming "pC1", to show that the computer's own name is
// matched whatever its case. The cast is needed because isupper is undefined for negative char
// values.
std::string Flip(std::string text) {
  for (char& c : text) c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
  return text;
}

TEST_F(LegacyBackEndTest, ThisComputerCreatesTheServerLocally) {
  // An empty name and the computer's own name both mean this computer. The second InitInstance
  // makes a new server although one is linked, and the first is not asked for QvapiRelease, so
  // only the two inits are in calls.
  for (const std::string& machine : {std::string(), Flip(qv::sys::ComputerName())}) {
    EXPECT_EQ(back_end_.InitInstance("init", machine), 0) << machine;
    EXPECT_TRUE(back_end_.Link());
    EXPECT_TRUE(back_end_.Initialised());
    EXPECT_EQ(back_end_.LastError(), "");
  }
  EXPECT_EQ(script_->made, 2);
  EXPECT_EQ(script_->calls, (std::vector<std::string>{"1:QvapiInit", "2:QvapiInit"}));
}

TEST_F(LegacyBackEndTest, AnotherComputerIsRefusedWithoutCreating) {
  // The name is judged before activation, which is why made stays at 0.
  EXPECT_EQ(back_end_.InitInstance("", "server-elsewhere"), 1);
  EXPECT_EQ(back_end_.LastError(), "Legacy server on another computer is not supported on this platform");
  EXPECT_EQ(script_->made, 0);
  EXPECT_FALSE(back_end_.Link());
}

TEST_F(LegacyBackEndTest, AServerThatCannotInitialiseIsLetGo) {
  // The call itself still succeeds with S_OK; only the zero in its out value says that the server
  // is not initialised. The back end has to look at both.
  script_->init_answer = 0;
  EXPECT_EQ(back_end_.InitInstance("", ""), 1);
  EXPECT_EQ(back_end_.LastError(), "Cannot initialize database server");
  EXPECT_FALSE(back_end_.Link());
}

TEST_F(LegacyBackEndTest, TimeOutSettingIsMadeAndKept) {
  // Plain InitInstance creates the missing setting as "-1", while InitInstanceEx stores the
  // seconds it is given, here 20, over it.
  ASSERT_EQ(back_end_.InitInstance("", ""), 0);
  std::string stored;
  ASSERT_TRUE(qv::shared::RegReadString(HKEY_CURRENT_USER, kSharedComponentsKey, kConnectionTimeoutValue, stored));
  EXPECT_EQ(stored, "-1");
  ASSERT_EQ(back_end_.InitInstanceEx("", 20), 0);
  ASSERT_TRUE(qv::shared::RegReadString(HKEY_CURRENT_USER, kSharedComponentsKey, kConnectionTimeoutValue, stored));
  EXPECT_EQ(stored, "20");
}

// The server dies between two calls: the next probe makes a new one,
// connects it with the last connect's four texts, and answers only its own
// result.
TEST_F(LegacyBackEndTest, AGoneServerIsMadeAgainAndConnectedAgain) {
  ASSERT_EQ(back_end_.InitInstance("init", ""), 0);
  ASSERT_EQ(back_end_.Connect("QA.Project", "\\\\filer\\repo", "alice", "Legacy-pa55"), 0);
  EXPECT_EQ(back_end_.UserName(), "alice");
  ASSERT_TRUE(last_);
  // From here the double answers every query with RPC_E_DISCONNECTED, which is how the next probe
  // learns that the server is gone.
  last_->Die();
  EXPECT_EQ(back_end_.CheckServer(), 0);
  EXPECT_EQ(back_end_.LastError(), "");
  EXPECT_EQ(script_->made, 2);
  // The dead instance is asked for neither Disconnect nor QvapiRelease: after its Connect the next
  // entries already belong to instance 2.
  const std::vector<std::string> expected = {"1:QvapiInit", "1:Connect", "2:QvapiInit", "2:Connect"};
  EXPECT_EQ(script_->calls, expected);
  ASSERT_EQ(script_->connects.size(), 2u);
  EXPECT_EQ(script_->connects[1], script_->connects[0]);
  EXPECT_EQ(script_->connects[1][3], "Legacy-pa55");
}

TEST_F(LegacyBackEndTest, DisconnectEndsReconnectionWhateverTheAnswer) {
  ASSERT_EQ(back_end_.InitInstance("", ""), 0);
  ASSERT_EQ(back_end_.Connect("db", "", "bob", "secret-word"), 0);
  // The server's own result, 7, is passed on to the caller, yet the back end counts itself as
  // disconnected all the same.
  script_->disconnect_answer = 7;
  EXPECT_EQ(back_end_.Disconnect(), 7);
  EXPECT_FALSE(back_end_.Connected());
  // Disconnect leaves the server linked, so last_ still points to a live double.
  last_->Die();
  EXPECT_EQ(back_end_.CheckServer(), 0);
  EXPECT_EQ(script_->calls.back(), "2:QvapiInit");  // made again, not connected
}

TEST_F(LegacyBackEndTest, AfterReleaseEveryProbeSaysNotInitialised) {
  ASSERT_EQ(back_end_.InitInstance("", ""), 0);
  back_end_.ReleaseServer();
  EXPECT_EQ(script_->calls.back(), "1:QvapiRelease");
  // Asked twice, since the first refusal must not change what the next probe says. A server
  // released on purpose is not made again, unlike one that died, so made stays at 1.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back_end_.CheckServer(), 1);
    EXPECT_EQ(back_end_.LastError(), "QvAPI server is not initialized");
  }
  EXPECT_EQ(back_end_.Connect("db", "", "u", "p"), 1);
  EXPECT_EQ(script_->made, 1);
}

TEST_F(LegacyBackEndTest, AServerWithoutExtensionsStillInitialises) {
  script_->extensions = false;
  ASSERT_EQ(back_end_.InitInstance("", ""), 0);
  EXPECT_FALSE(back_end_.Link55());
  EXPECT_FALSE(back_end_.Link60());
  EXPECT_FALSE(back_end_.GetExtension(IID_IRemApiLink5_5));
  // InitInstance returned 0 and still left a text here: missing extensions are reported without
  // failing the call.
  const std::string& text = back_end_.LastError();
  const std::string tail = ".\r\nPlease install appropriate version of QvAPI server.";
  // Without this check a shorter text would make the subtraction below wrap round, and substr
  // would throw. Only the end of the message is compared.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(LegacyBackEndTest, TheKeptPasswordIsMaskedAndWipedOnRelease) {
  const std::string password = "Kept-for-reconnect-1";
  ASSERT_EQ(back_end_.InitInstance("", ""), 0);
  ASSERT_EQ(back_end_.Connect("db", "", "carol", password), 0);
  // While the password is kept for reconnecting it is also known to the log mask, so the text
  // comes back without it. After ReleaseServer the same text passes unmasked, which shows that the
  // password was forgotten there too.
  EXPECT_EQ(qv::shared::MaskSecrets("sent " + password).find(password), std::string::npos);
  back_end_.ReleaseServer();
  EXPECT_NE(qv::shared::MaskSecrets("sent " + password).find(password), std::string::npos);
}

}  // namespace
}  // namespace qv::flatapi
