// The parts of the record stream that need no server: planned times moved
// into the client's clock and their fixed text form, the run's result
// folder, the choice of credentials by the site's parameters, the cleanup
// tests of execution settings, and the remote agent's class from this
// machine's registry or from a class on its allow-list.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/entities/test_lab/scheduler_stream/header_credentials.h"
#include "client/entities/test_lab/scheduler_stream/planned_time.h"
#include "client/entities/test_lab/scheduler_stream/remote_agent.h"
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"
#include "platform/automation/oledate.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "tests/client/support/scripted_object.h"
#include "tests/shared/temp_folder.h"

namespace qv::testing {
namespace {

using qv::test_lab::ChooseHeaderCredentials;
using qv::test_lab::HeaderCredentials;

// Builds the expected dates from calendar parts. A DATE counts days, with the time as a fraction,
// so 9:30 adds 9.5 / 24 to the day's whole number. Parts that make no date leave the result at 0.
DATE At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  DATE date = 0;
  SystemTimeToVariantTime(&time, &date);
  return date;
}

// The date and the time arrive as two separate values, and 0 in either means that it was not
// given. They are moved by the difference between the two clocks and then split again, so a shift
// can change the day.
TEST(PlannedTime, MovedIntoTheClientsClockAndWrittenInOneForm) {
  const DATE now = At(2026, 12, 14, 9, 30);
  const DATE day = qv::test_lab::ServerDateValue(u"2026-12-14");
  const DATE oneAm = qv::test_lab::ServerDateValue(u"01:00:00");
  ASSERT_EQ(day, At(2026, 12, 14));
  // The date above is a whole number and can be compared exactly. One twenty-fourth has no exact
  // binary form, hence the tolerance.
  ASSERT_NEAR(oneAm, 1.0 / 24, 1e-9);
  struct Case {
    const char* what;
    DATE d, t, local, server;
    const char16_t *date, *time;
  };
  // In the third case 01:00 less 2 hours is 23:00 of the day before. A part that was not given
  // stays empty and does not turn into midnight or into day 0.
  const Case cases[] = {
      {"a date alone, equal clocks", day, 0, now, now, u"2026-12-14", u""},
      {"a date and a time", day, oneAm, now, now, u"2026-12-14", u"01:00:00"},
      {"the server 2 h ahead", day, oneAm, now, now + 2.0 / 24, u"2026-12-13", u"23:00:00"},
      {"a time alone", 0, oneAm, now, now, u"", u"01:00:00"},
  };
  for (const Case& c : cases) {
    const auto planned = qv::test_lab::MovePlannedTime(c.d, c.t, c.local, c.server);
    ASSERT_TRUE(planned) << c.what;
    EXPECT_EQ(planned->date, c.date) << c.what;
    EXPECT_EQ(planned->time, c.time) << c.what;
    // Each part has its text and its number together or has neither, so a reader may test either
    // one.
    EXPECT_EQ(planned->dateNumber.empty(), planned->date.empty()) << c.what;
    EXPECT_EQ(planned->timeNumber.empty(), planned->time.empty()) << c.what;
  }
  // The numbers: the date's whole days, the time's fraction, "." before it.
  const auto planned = qv::test_lab::MovePlannedTime(day, 0.25, now, now);
  // A quarter of a day has an exact binary form, so its text is "0.25" without trailing digits.
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->dateNumber, text::Utf8ToUtf16(std::to_string(static_cast<long>(day))));
  EXPECT_EQ(planned->timeNumber, u"0.25");
  // Nothing planned, or texts that are no dates, give nothing.
  EXPECT_FALSE(qv::test_lab::MovePlannedTime(0, 0, now, now));
  EXPECT_EQ(qv::test_lab::ServerDateValue(u"not a date"), 0);
  EXPECT_EQ(qv::test_lab::ServerDateValue(u""), 0);
  // Beyond the calendar once moved: nothing rather than a wrong date.
  EXPECT_FALSE(qv::test_lab::MovePlannedTime(At(9999, 12, 31, 23), 0, now + 1, now));
}

// The form is month-day, then hour-minute-second, and the year is left out. A number of days
// beyond the calendar gives no name at all rather than a partly filled one.
TEST(RunResultDir, NamedAfterTheServersTimeWithoutLeadingZeros) {
  EXPECT_EQ(qv::test_lab::RunResultDirName(At(2026, 3, 4, 5, 6, 7)), u"Run_3-4_5-6-7");
  EXPECT_EQ(qv::test_lab::RunResultDirName(At(2026, 12, 14, 23, 59, 0)), u"Run_12-14_23-59-0");
  EXPECT_FALSE(qv::test_lab::RunResultDirName(1e9));
}

// Puts the parameters into a login the way a server would, as records of PARAM_NAME and
// PARAM_VALUE. An empty list gives a text without any record, the case of a site that sets
// nothing.
CLoginInfo LoginWith(const std::vector<std::pair<const char16_t*, const char16_t*>>& params) {
  CFrec records;
  for (const auto& [name, value] : params) {
    records.Add(u"PARAM_NAME", name);
    records.Add(u"PARAM_VALUE", value);
    records.EndRecord();
  }
  return CLoginInfo(u"http://server/qv", u"alice", u"secret", 0, 0, records.GetText(), u"", u"", u"");
}

// An approval needs both the external mode switched on and the type "zrn". A missing or different
// value of either falls back to the token, and ENABLE_CSE_V1 overrides both even when they match.
TEST(HeaderCredentials, TheSiteChoosesATokenOrAnApproval) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char16_t*, const char16_t*>> params;
    HeaderCredentials expected;
  };
  const Case cases[] = {
      {"no parameters", {}, HeaderCredentials::kAuthenticationToken},
      {"external approval", {{u"EXTERNAL_AUTH_MODE", u"y"}, {u"EXTERNAL_AUTH_TYPE", u"zrn"}},
       HeaderCredentials::kApprovalToken},
      {"another external type", {{u"EXTERNAL_AUTH_MODE", u"Y"}, {u"EXTERNAL_AUTH_TYPE", u"SAML"}},
       HeaderCredentials::kAuthenticationToken},
      {"external mode off", {{u"EXTERNAL_AUTH_MODE", u"N"}, {u"EXTERNAL_AUTH_TYPE", u"ZRN"}},
       HeaderCredentials::kAuthenticationToken},
      {"the token road first",
       {{u"ENABLE_CSE_V1", u"Y"}, {u"EXTERNAL_AUTH_MODE", u"Y"}, {u"EXTERNAL_AUTH_TYPE", u"ZRN"}},
       HeaderCredentials::kAuthenticationToken},
  };
  for (const Case& c : cases) {
    const CLoginInfo login = LoginWith(c.params);
    EXPECT_EQ(ChooseHeaderCredentials(&login), c.expected) << c.what;
  }
  // Without a login there are no parameters to read, and the choice is the same as for a site that
  // has none.
  EXPECT_EQ(ChooseHeaderCredentials(nullptr), HeaderCredentials::kAuthenticationToken);
}

// An execution-settings text whose section's "test fails" event has the
// action and the parameter given.
CBstr Settings(const char16_t* section, const char16_t* action, const char16_t* param) {
  CFrec event;
  event.Add(u"ACTION", action);
  event.Add(u"PARAM_1", param);
  CFrec events;
  events.Add(u"EVENT_1", event.WriteText());
  CFrec settings;
  settings.Add(section, events.WriteText());
  return settings.WriteText();
}

// The calls share one list that only grows. Test 13 is offered twice and kept once, and 9 is added
// behind it from another section, so the order of the first finds is preserved.
TEST(CleanupTests, OnlyARestartNamingATestAddsItOnce) {
  std::vector<std::u16string> cleanup;
  qv::test_lab::CollectCleanupTest(cleanup, u"THISDATA", Settings(u"THISDATA", u"3", u"13"));
  qv::test_lab::CollectCleanupTest(cleanup, u"THISDATA", Settings(u"THISDATA", u"3", u"13"));
  qv::test_lab::CollectCleanupTest(cleanup, u"DFLTDATA", Settings(u"DFLTDATA", u"3", u"9"));
  EXPECT_EQ(cleanup, (std::vector<std::u16string>{u"13", u"9"}));
  // The first three cases each change one thing in a text that would add a test: the action, the
  // parameter, where 0 means no test, or the section that is asked for.
  const struct {
    const char* what;
    CBstr text;
  } none[] = {
      {"another action", Settings(u"THISDATA", u"2", u"14")},
      {"no test", Settings(u"THISDATA", u"3", u"0")},
      {"another section", Settings(u"DFLTDATA", u"3", u"14")},
      {"no record", CBstr(u"[EMPTY]")},
      {"nothing", CBstr()},
  };
  for (const auto& c : none) {
    qv::test_lab::CollectCleanupTest(cleanup, u"THISDATA", c.text);
    // The size is checked after each text, so the message names the very case that added
    // something.
    EXPECT_EQ(cleanup.size(), 2u) << c.what;
  }
}

// The machine hive of a folder of the test's own.
class MachineRegistry : public ::testing::Test {
 protected:
  // The reset comes after the variable is set, so that the registry is opened again in the new
  // folder. The destructor's reset runs before the members go, while the folder still exists.
  MachineRegistry() : root_("QV_REGISTRY_ROOT", registry_.path()) { qv::registry::ResetForTesting(); }
  ~MachineRegistry() override { qv::registry::ResetForTesting(); }

  // The size is in bytes and includes the closing null: 130 characters make 131 * 2 = 262 bytes. A
  // key that already exists is opened, so several values can be added to one key.
  static void Set(const std::u16string& path, const std::u16string& name, DWORD type, const std::u16string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Declared before the variable that names it, so the folder is made first and removed last.
  TempFolder registry_;
  qv::sys::ScopedEnv root_;
};

// The lookup takes two steps: the test type's value gives the name of an agent server, and the
// ClassId under that server's own key gives the class. A break in either step is S_FALSE, not an
// error.
TEST_F(MachineRegistry, ATestTypesAgentServerNamesItsClass) {
  Set(qv::test_lab::kTestTypesKey, u"QUICKTEST", REG_SZ, u"AgentOne");
  Set(std::u16string(qv::test_lab::kAgentServersKey) + u"AgentOne", u"ClassId", REG_SZ, u"{11111111-2222-3333-4444-555555555555}");
  Set(qv::test_lab::kTestTypesKey, u"NOSERVER", REG_SZ, u"Nowhere");
  // 130 characters and the null: 262 bytes, beyond what the controller keeps.
  Set(qv::test_lab::kTestTypesKey, u"LONG", REG_SZ, std::u16string(130, u'x'));
  // This names the same working server as QUICKTEST and differs only in the value's type, so it is
  // the type that gets it refused.
  Set(qv::test_lab::kTestTypesKey, u"EXPANDED", REG_EXPAND_SZ, u"AgentOne");
  std::u16string clsid;
  EXPECT_EQ(qv::test_lab::RemoteAgentClsidFromRegistry(u"QUICKTEST", clsid), S_OK);
  EXPECT_EQ(clsid, u"{11111111-2222-3333-4444-555555555555}");
  // The variable still holds QUICKTEST's class on the first pass, so the check inside also shows
  // that a miss clears the result.
  for (const char16_t* type : {u"NOSERVER", u"LONG", u"EXPANDED", u"MANUAL"}) {
    EXPECT_EQ(qv::test_lab::RemoteAgentClsidFromRegistry(type, clsid), S_FALSE) << text::Utf16ToUtf8(type);
    EXPECT_TRUE(clsid.empty());
  }
  // 129 characters and the null fit.
  Set(qv::test_lab::kTestTypesKey, u"EDGE", REG_SZ, std::u16string(129, u'y'));
  // 130 characters with the null are 260 bytes, the largest value that is still read. One
  // character more is the refused "LONG" value above.
  std::u16string value;
  EXPECT_TRUE(qv::test_lab::ReadMachineRegistryString(qv::test_lab::kTestTypesKey, u"EDGE", value));
  EXPECT_EQ(value.size(), 129u);
}

// A class whose objects answer "RemoteAgentCLSID".
class AgentClass : public CountedObject<IClassFactory> {
 public:
  // The count starts at 1 for the test's own hold, because the object lives on the stack and must
  // not be deleted when COM lets go of it.
  AgentClass() : CountedObject(1) {}
  int created = 0;
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
    ++created;
    auto* agent = new ScriptedObject();
    agent->members[u"RemoteAgentCLSID"] = [](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(u"{AAAAAAAA-0000-4000-8000-000000000001}");
      return S_OK;
    };
    // The extra reference keeps the agent alive during the query. After the Release only the
    // caller's reference is left, or the agent is gone if the interface was refused.
    agent->AddRef();
    const HRESULT hr = agent->QueryInterface(riid, object);
    agent->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The same class is asked for three times while only the allow-list changes, so the list alone
// decides between refusal and creation.
TEST_F(MachineRegistry, ASubtypesClassIsCreatedOnlyWhenThisMachineAllowsIt) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const char16_t kClass[] = u"{6A1F0C5E-0000-4000-8000-0000000000B1}";
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromString(kClass, &clsid), S_OK);
  AgentClass agents;
  DWORD cookie = 0;
  // Registering the factory in this process lets COM create the class without any entry for it in
  // the registry.
  ASSERT_EQ(CoRegisterClassObject(clsid, &agents, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  std::u16string agent;
  EXPECT_EQ(qv::test_lab::RemoteAgentClsidFromComObject(kClass, agent), E_ACCESSDENIED);
  // The counter shows that the refusal comes before anything is created, not after the object has
  // been made and thrown away.
  EXPECT_EQ(agents.created, 0);
  EXPECT_TRUE(agent.empty());
  // Another value's list does not count.
  Set(u"Software\\Pellanor Interactive\\Zeph\\Extensions", u"AllowedDataProviders", REG_SZ, kClass);
  EXPECT_EQ(qv::test_lab::RemoteAgentClsidFromComObject(kClass, agent), E_ACCESSDENIED);
  EXPECT_EQ(agents.created, 0);
  Set(u"Software\\Pellanor Interactive\\Zeph\\Extensions", u"AllowedRemoteAgentClasses", REG_SZ, kClass);
  EXPECT_EQ(qv::test_lab::RemoteAgentClsidFromComObject(kClass, agent), S_OK);
  EXPECT_EQ(agents.created, 1);
  EXPECT_EQ(agent, u"{AAAAAAAA-0000-4000-8000-000000000001}");
  // COM has to drop its hold on the factory before the factory leaves the stack, and that must
  // happen while COM is still initialized.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  CoUninitialize();
}

}  // namespace
}  // namespace qv::testing
