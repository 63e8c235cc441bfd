// The exports' shared frame and process state, with the scripted fake
// object model for what the real one cannot do (a member that throws
// something other than an automation error).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <cstdint>
#include <vector>
#include <new>

#include "flatapi/frame/export_frame.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/clear_text.h"
#include "flatapi/state/process_state.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "shared/log/log_secrets.h"
#include "shared/log/secret_mask.h"
#include "tests/client/support/scratch_folder.h"
#include "client/core/text/cbstr.h"
#include "tests/client/support/scripted_object.h"

namespace qv::flatapi {
namespace {

using qv::testing::ScriptedObject;

VARIANT Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// A fake connection whose Connected and ProjectConnected answer as told and
// whose Command records the text it was given.
struct FakeConnection {
  FakeConnection(bool connected, bool project_open) {
    command->AddRef();
    connection->AddRef();
    command->members[u"CommandText"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
      text = args.empty() || args[0].vt != VT_BSTR ? u"" : std::u16string(qv::BstrView(args[0].bstrVal));
      return S_OK;
    };
    command->members[u"Execute"] = [this](const std::vector<VARIANT>&, VARIANT*) { return execute; };
    connection->members[u"Connected"] = [connected](const std::vector<VARIANT>&, VARIANT* result) {
      *result = Bool(connected);
      return S_OK;
    };
    connection->members[u"ProjectConnected"] = [project_open](const std::vector<VARIANT>&, VARIANT* result) {
      *result = Bool(project_open);
      return S_OK;
    };
    connection->members[u"Command"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = command;
      command->AddRef();
      return S_OK;
    };
  }
  ~FakeConnection() {
    command->Release();
    connection->Release();
  }
  ScriptedObject* connection = new ScriptedObject();
  ScriptedObject* command = new ScriptedObject();
  std::u16string text;
  HRESULT execute = S_OK;
};

class ExportFrameTest : public ::testing::Test {
 protected:
  ExportFrameTest() { ProcessState::Instance().Reset(); }
  ~ExportFrameTest() override { ProcessState::Instance().Reset(); }

  qv::testing::ScratchFolder keys_;
  qv::sys::ScopedEnv key_dir_{"QV_PROTECT_KEY_DIR", keys_.path().string()};

  // What QvAPI_GetLastErrorString gives, and checks that it answers 0.
  static std::string LastError() {
    char buffer[1023];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(QvAPI_GetLastErrorString(buffer), 0);
    return buffer;
  }
};

TEST_F(ExportFrameTest, VersionBeforeInitialisationAndInLegacyMode) {
  EXPECT_EQ(GetQvVersion(), -1);
  ProcessState::Instance().SetServerVersion(920);
  EXPECT_EQ(GetQvVersion(), 920);
  ProcessState::Instance().SetLegacyMode(true);
  EXPECT_EQ(GetQvVersion(), 600);
}

// In legacy mode the legacy back end answers, whatever connection is held.
TEST_F(ExportFrameTest, LegacyModeAsksTheLegacyBackEnd) {
  FakeConnection fake(true, true);
  ProcessState::Instance().HoldConnection(fake.connection);
  ProcessState::Instance().SetLegacyMode(true);
  EXPECT_EQ(QvCheckServer(), 1);  // no legacy server
  EXPECT_TRUE(fake.connection->calls.empty());
  // The error texts are the legacy back end's, not the object model's.
  ProcessState::Instance().SetLastErrorText("object model failure");
  char text[1023];
  for (auto read : {&QvAPI_GetLastErrorString, &QvAPI_GetStackErrorString}) {
    LegacyBackEnd::Instance().SetLastError("legacy failure");
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(read(text), 0);
    EXPECT_STREQ(text, "legacy failure");
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(read(text), -2);  // read once; no server to ask
    EXPECT_STREQ(text, "");
  }
  ProcessState::Instance().SetLegacyMode(false);
  EXPECT_EQ(QvCheckServer(), 0);
  EXPECT_FALSE(fake.connection->calls.empty());
}

TEST_F(ExportFrameTest, NoConnectionGivesOneAndEmptiesTheLastError) {
  ProcessState::Instance().SetLastErrorText("an older failure");
  EXPECT_EQ(QvCheckServer(), 1);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "");
  EXPECT_EQ(LastError(), "");
}

TEST_F(ExportFrameTest, LastErrorIsReadOnceThenEmpty) {
  FakeConnection fake(true, true);
  fake.execute = static_cast<HRESULT>(0x80040E14);
  ProcessState::Instance().HoldConnection(fake.connection);
  EXPECT_EQ(QvCheckServer(), 2);
  const std::string expected = qv::text::Utf16ToUtf8(qv::HResultMessage(fake.execute));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(LastError(), expected);
  EXPECT_EQ(LastError(), "");
  char stack[1023];
  EXPECT_EQ(QvAPI_GetStackErrorString(stack), 0);
  EXPECT_STREQ(stack, "");
}

TEST_F(ExportFrameTest, LastErrorTextsCutAndWhiteSpace) {
  const std::string loud(1500, 'e');
  ProcessState::Instance().SetLastErrorText(loud);
  EXPECT_EQ(LastError(), loud.substr(0, 1022));
  ProcessState::Instance().SetLastErrorText(" \t\r\n");
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), " \t\r\n");  // stays stored
  EXPECT_EQ(QvAPI_GetLastErrorString(nullptr), 0);
}

// A long error is cut before the first character that would not fit
// whole: the host's text stays valid UTF-8.
TEST_F(ExportFrameTest, ALongLastErrorIsCutBetweenCharacters) {
  const struct {
    std::size_t before;     // plain bytes before the character
    const char* character;  // UTF-8
    bool fits;
  } cases[] = {
      {1021, "\xC3\xA9", false},          {1020, "\xE2\x82\xAC", false}, {1019, "\xF0\x9F\x98\x80", false},
      {1020, "\xC3\xA9", true},           {1019, "\xE2\x82\xAC", true},  {1018, "\xF0\x9F\x98\x80", true},
  };
  for (const auto& c : cases) {
    const std::string head(c.before, 'e');
    ProcessState::Instance().SetLastErrorText(head + c.character + std::string(40, 'f'));
    EXPECT_EQ(LastError(), c.fits ? head + c.character : head) << c.before << " " << c.character;
  }
}

TEST_F(ExportFrameTest, ProbeRunsOnlyOnAnOpenProject) {
  const struct {
    bool connected;
    bool project_open;
    bool probed;
  } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    FakeConnection fake(c.connected, c.project_open);
    ProcessState::Instance().HoldConnection(fake.connection);
    EXPECT_EQ(QvCheckServer(), 0);
    EXPECT_EQ(fake.text, c.probed ? u" SELECT SF_USER_LABEL FROM SYSTEM_FIELD WHERE SF_COLUMN_NAME = 'BG_BUG_ID'" : u"");
    const bool executed =
        std::find(fake.command->calls.begin(), fake.command->calls.end(), u"Execute") != fake.command->calls.end();
    EXPECT_EQ(executed, c.probed);
    ProcessState::Instance().HoldConnection(nullptr);
  }
}

// Not an automation error: the frame still answers 2, with the export's
// name, and nothing leaves the library.
TEST_F(ExportFrameTest, OtherExceptionsBecomeTheUnclassifiedError) {
  FakeConnection fake(true, true);
  fake.connection->members[u"Connected"] = [](const std::vector<VARIANT>&, VARIANT*) -> HRESULT {
    throw std::runtime_error("not a failure the frame knows");
  };
  ProcessState::Instance().HoldConnection(fake.connection);
  EXPECT_EQ(QvCheckServer(), 2);
  EXPECT_EQ(LastError(), "Error: QvCheckServer: Unknown error.");
  fake.connection->members[u"Connected"] = [](const std::vector<VARIANT>&, VARIANT*) -> HRESULT { throw 7; };
  EXPECT_EQ(QvCheckServer(), 2);
  EXPECT_EQ(LastError(), "Error: QvCheckServer: Unknown error.");
}

TEST_F(ExportFrameTest, DeprecationTexts) {
  EXPECT_EQ(Deprecated("QvAPI_CreateTestList"), 2);
  EXPECT_EQ(LastError(),
            "Error: QvAPI_CreateTestList: this method is deprecated.From versions 'Halcyra' (10.00) and above.");
  EXPECT_EQ(Deprecated("QvAPI_GetFieldProperty", true), 2);
  EXPECT_EQ(LastError(),
            "Error: QvAPI_GetFieldProperty: this method is deprecated. From versions 'Halcyra' (10.00) and above.");
}

TEST_F(ExportFrameTest, LanOnlyModeSetByTheHostStays) {
  EXPECT_EQ(SetLANOnlyMode(1), 0);
  EXPECT_EQ(GetLANOnlyMode(), 1);
  EXPECT_EQ(SetLANOnlyMode(-1), 0);
  EXPECT_EQ(GetLANOnlyMode(), 0);  // this test program is no testing tool
  EXPECT_EQ(ProcessState::Instance().LanOnlyMode(), 0);
}

// The session's password is held only protected, masked in every log while
// held, and gone once forgotten.
TEST_F(ExportFrameTest, SessionPasswordIsProtectedMaskedAndWiped) {
  const std::string password = "Pa55-word-of-the-session";
  ProcessState& state = ProcessState::Instance();
  ASSERT_TRUE(state.SetSessionPassword(password));
  EXPECT_EQ(state.SessionPassword().View(), password);
  EXPECT_EQ(qv::shared::MaskSecrets("login with " + password).find(password), std::string::npos);
  state.ForgetPassword();
  EXPECT_FALSE(state.HasSessionPassword());
  EXPECT_EQ(state.SessionPassword().View(), "");
  EXPECT_NE(qv::shared::MaskSecrets("login with " + password).find(password), std::string::npos);
}

TEST_F(ExportFrameTest, NoClearCopyOfThePasswordIsHeld) {
  const std::string password = "Another-secret-9";
  ProtectedSecret secret;
  ASSERT_TRUE(secret.Set(password));
  const auto& held = secret.Held();
  EXPECT_EQ(std::search(held.begin(), held.end(), password.begin(), password.end()), held.end());
  EXPECT_EQ(secret.Reveal().View(), password);
  secret.Wipe();
  EXPECT_TRUE(secret.Empty());
}

// A failing ending (the call log's last line) never hides the work's own
// failure, and never lets a successful work answer 0 with a failure text.
TEST_F(ExportFrameTest, AFailingEndingKeepsTheWorksOwnOutcome) {
  struct Case {
    const char* label;
    bool work_fails;
    bool ending_fails;
    std::int32_t result;
    std::string text;
  };
  const Case cases[] = {
      {"work fails, ending fails", true, true, 2, "work failed"},
      {"work fails, ending succeeds", true, false, 2, "work failed"},
      {"work succeeds, ending fails", false, true, 2, "log line lost"},
      {"work succeeds, ending succeeds", false, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProcessState::Instance().Reset();
    int ended = 0;
    const std::int32_t result = RunWithEnding(
        "QvAPI_Test",
        [&]() -> std::int32_t {
          if (c.work_fails) throw qv::shared::Exception("work failed");
          return kResultOk;
        },
        [&] {
          ++ended;
          if (c.ending_fails) throw qv::shared::Exception("log line lost");
        });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ProcessState::Instance().LastErrorText(), c.text);
  }
}

// A revealed password is overwritten where it lies before its memory goes
// back: the wiping itself, and a short text kept inside the object.
TEST_F(ExportFrameTest, RevealedPasswordsAreOverwrittenWhereTheyLie) {
  for (const std::string secret : {"pw", "a password longer than any short-text buffer"}) {
    SCOPED_TRACE(secret);
    std::string text = secret;
    WipeText(text);
    EXPECT_EQ(text, std::string(secret.size(), '\0'));
    std::u16string wide(secret.begin(), secret.end());
    WipeText(wide);
    EXPECT_EQ(wide, std::u16string(secret.size(), u'\0'));
  }

  const std::string_view secret = "pw12";
  std::vector<std::uint8_t> bytes(secret.begin(), secret.end());
  alignas(ClearText) unsigned char storage[sizeof(ClearText)];
  auto* revealed = new (storage) ClearText(std::move(bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(revealed->View(), secret);
  const std::string_view held(reinterpret_cast<const char*>(storage), sizeof storage);
  ASSERT_NE(held.find(secret), std::string_view::npos);  // a short text lives in the object
  revealed->~ClearText();
  EXPECT_EQ(held.find(secret), std::string_view::npos);
}

}  // namespace
}  // namespace qv::flatapi
