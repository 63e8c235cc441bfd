// Activation through registered class objects, the registry and program
// identifiers; the per-thread initialisation count; the global interface
// table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/automation/taskmem.h"
#include "platform/com/activation.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/progid.h"
#include "platform/com/server_module.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/runtime/calc_object.h"

namespace qv::com::testing {
namespace {

// Opens or creates the key under HKEY_CLASSES_ROOT and writes one string value; the empty name
// stands for the key's default value. A failed ASSERT here returns from this helper only, so the
// calling test is marked as failed but carries on.
void SetText(const std::u16string& key, const std::u16string& value, const char16_t* name = u"") {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: three characters give (3 + 1) * 2 = 8.
  ASSERT_EQ(RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

std::u16string ClassKey(const CLSID& c) { return u"CLSID\\" + qv::GuidToU16String(c); }

class ActivationTest : public ::testing::Test {
 protected:
  // S_OK, not S_FALSE, is required, so a test that leaves an extra initialisation on this thread
  // makes the next test fail here.
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }

  // Serves the calculator class from a class object registered in the
  // process; 0 when that fails.
  static DWORD RegisterCalcClassObject() {
    // The map and the module are static, so they outlast this call, while the class object is
    // still registered and creating objects.
    static const ObjectMapEntry kMap[] = {{&CLSID_Calc, &CCalc::CreateInstance, nullptr}};
    static const ServerModule kModule(kMap, nullptr);
    IUnknown* factory = nullptr;
    if (FAILED(kModule.GetClassObject(CLSID_Calc, IID_IUnknown, reinterpret_cast<void**>(&factory)))) return 0;
    DWORD cookie = 0;
    // The result is not looked at: the cookie starts at 0 and stays the only sign of success that
    // callers check.
    CoRegisterClassObject(CLSID_Calc, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // The registration holds its own reference, so the one from GetClassObject is given back.
    factory->Release();
    return cookie;
  }
};

TEST_F(ActivationTest, InitialisationIsCountedPerThread) {
  // SetUp already counted one, so these two calls raise the count to 3 and both report S_FALSE.
  // The two CoUninitialize calls bring it back to 1, which TearDown releases.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);  // no apartments: any mix is accepted
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), 0), E_INVALIDARG);

  // Starts as S_OK so that the check below can pass only if the thread really stored its error.
  HRESULT other_thread = S_OK;
  // The fixture has initialised its own thread, but that does not count for this one. Joining at
  // once also makes it valid to capture the local by reference.
  std::thread([&] {
    void* object = nullptr;
    other_thread = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGlobalInterfaceTable, &object);
  }).join();
  EXPECT_EQ(other_thread, CO_E_NOTINITIALIZED);

  std::thread([&] {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);  // balanced, so the first again
    CoUninitialize();
  }).join();
}

TEST_F(ActivationTest, RegisteredClassObjectsServeTheirContexts) {
  const DWORD cookie = RegisterCalcClassObject();
  ASSERT_NE(cookie, 0u);

  ICalc* calc = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Calc, nullptr, CLSCTX_ALL, IID_ICalc, reinterpret_cast<void**>(&calc)), S_OK);
  LONG sum = 0;
  calc->Add(2, 3, &sum);
  EXPECT_EQ(sum, 5);
  calc->Release();

  // A non-null dummy address: finding null afterwards proves that the failing call cleared the
  // pointer.
  void* none = reinterpret_cast<void*>(8);
  // The class object was registered for in-process use only, so a request limited to a local
  // server does not find it.
  EXPECT_EQ(CoCreateInstance(CLSID_Calc, nullptr, CLSCTX_LOCAL_SERVER, IID_ICalc, &none), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is spent by its first revocation; a second one is an invalid argument, not a silent
  // success.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(CLSID_Calc, nullptr, CLSCTX_ALL, IID_ICalc, &none), REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, ClassesThatCannotBeServedFailWithDefinedErrors) {
  // Each class identifier gets its own registry state, so no case can be answered by another's
  // entry. The last is never written to the registry.
  const CLSID local_only = qv::GuidFrom("7A51C0DE-0000-4000-8000-000000000001");
  const CLSID missing_file = qv::GuidFrom("7A51C0DE-0000-4000-8000-000000000002");
  const CLSID no_entry_point = qv::GuidFrom("7A51C0DE-0000-4000-8000-000000000003");
  const CLSID unknown = qv::GuidFrom("7A51C0DE-0000-4000-8000-000000000004");
  SetText(ClassKey(local_only) + u"\\LocalServer32", u"/usr/bin/true");
  SetText(ClassKey(missing_file) + u"\\InprocServer32", u"/nonexistent/libnothing.so");
  // The C maths library exists and can be loaded but exports no class-object entry point, so this
  // case gets past loading and fails at the lookup.
  SetText(ClassKey(no_entry_point) + u"\\InprocServer32", u"libm.so.6");

  // A class with a local server entry fails with CO_E_SERVER_EXEC_FAILURE when no activation is
  // installed, while one without any entry gives REGDB_E_CLASSNOTREG. Asking only for an
  // in-process server gives the second error even for local_only, because its other entry does not
  // count there.
  const struct {
    const char* what;
    const CLSID* clsid;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {"registered, asked for a local server", &local_only, CLSCTX_LOCAL_SERVER, CO_E_SERVER_EXEC_FAILURE},
      {"registered, any server", &local_only, CLSCTX_ALL, CO_E_SERVER_EXEC_FAILURE},
      {"registered, asked for a remote server", &local_only, CLSCTX_REMOTE_SERVER, CO_E_SERVER_EXEC_FAILURE},
      {"registered without an in-process server, asked for one", &local_only, CLSCTX_INPROC_SERVER,
       REGDB_E_CLASSNOTREG},
      {"not registered, asked for a local server", &unknown, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
      {"not registered", &unknown, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
      {"the library file is missing", &missing_file, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {"the library has no class-object entry point", &no_entry_point, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"no context at all", &local_only, 0, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset to a non-null dummy for each row, so the null check covers every failure path by
    // itself.
    void* object = reinterpret_cast<void*>(8);
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
}

// Records what the runtime hands to an installed out-of-process activation.
class RecordingActivation final : public OutOfProcessActivation {
 public:
  // Notes the class and returns the preset answer without an object. The default E_ACCESSDENIED
  // differs from the errors the runtime gives for these requests by itself, so a test can tell who
  // answered.
  HRESULT GetClassObject(REFCLSID clsid, REFIID, void** ppv) override {
    asked.push_back(clsid);
    *ppv = nullptr;
    return answer;
  }
  // The offer is recorded before the answer is given, so a refused registration leaves its cookie
  // here too. The pair is stored as cookie, then flags, the reverse of the parameter order.
  HRESULT Publish(REFCLSID, IUnknown*, DWORD flags, DWORD cookie) override {
    published.push_back({cookie, flags});
    return publish_answer;
  }
  void Withdraw(DWORD cookie) override { withdrawn.push_back(cookie); }

  HRESULT answer = E_ACCESSDENIED;
  HRESULT publish_answer = S_OK;
  std::vector<CLSID> asked;
  std::vector<std::pair<DWORD, DWORD>> published;
  std::vector<DWORD> withdrawn;
};

TEST_F(ActivationTest, LocalServersGoToAnInstalledOutOfProcessActivation) {
  const CLSID local_only = qv::GuidFrom("7A51C0DE-0000-4000-8000-000000000011");
  const CLSID unknown = qv::GuidFrom("7A51C0DE-0000-4000-8000-000000000012");
  SetText(ClassKey(local_only) + u"\\LocalServer32", u"/usr/bin/true");
  RecordingActivation recording;
  // The call returns the activation that was installed before; null shows that no earlier test
  // left one. The recorder is a local, so it has to be taken out again before the test ends.
  ASSERT_EQ(SetOutOfProcessActivation(&recording), nullptr);

  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(local_only, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), E_ACCESSDENIED);
  EXPECT_EQ(CoCreateInstance(local_only, nullptr, CLSCTX_REMOTE_SERVER, IID_IUnknown, &object),
            CO_E_SERVER_EXEC_FAILURE);
  // An unregistered class may be offered by a running server (one a
  // client launched for itself): the activation is asked, and answers.
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), E_ACCESSDENIED);
  // Neither of the two contexts involves a local server, so the recorder is not asked and the
  // runtime's own error comes back.
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_REMOTE_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(recording.asked.size(), 2u);  // never for a remote server
  EXPECT_EQ(recording.asked[0], local_only);
  EXPECT_EQ(recording.asked[1], unknown);

  // Registrations for local-server use are offered, and withdrawn before
  // the runtime lets the object go; a failed offer fails the registration.
  const DWORD in_process = RegisterCalcClassObject();
  IUnknown* factory = nullptr;
  // Fetches the class object back from the in-process registration, so that the same object can be
  // registered twice more for local-server use.
  ASSERT_EQ(CoGetClassObject(CLSID_Calc, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  DWORD offered = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_Calc, factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &offered), S_OK);
  recording.publish_answer = E_ACCESSDENIED;
  // Starts non-zero so that the check for 0 shows a refused registration clears the caller's
  // cookie.
  DWORD refused = 7;
  EXPECT_EQ(CoRegisterClassObject(CLSID_Calc, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &refused),
            E_ACCESSDENIED);
  EXPECT_EQ(refused, 0u);
  factory->Release();
  ASSERT_EQ(recording.published.size(), 2u);
  EXPECT_EQ(recording.published[0], std::make_pair(offered, REGCLS_SINGLEUSE));
  // The caller got 0 for the refused registration, so its real cookie is known only from the
  // recorded offer. That same cookie must have been withdrawn, and nothing else so far.
  EXPECT_EQ(recording.withdrawn, std::vector<DWORD>{recording.published[1].first});  // the refused one's entry
  EXPECT_EQ(CoRevokeClassObject(offered), S_OK);
  EXPECT_EQ(CoRevokeClassObject(in_process), S_OK);
  // One withdrawal came from the refused offer and one from revoking the accepted one, which makes
  // two; revoking the in-process cookie adds none.
  EXPECT_EQ(recording.withdrawn.size(), 2u);  // not for the in-process registration
  EXPECT_EQ(recording.withdrawn[1], offered);
  EXPECT_EQ(CoRevokeClassObject(recording.published[1].first), E_INVALIDARG);  // gone with its failure

  // Hands back the activation it replaces. With none installed, the same request falls back to the
  // error for a server that cannot be started.
  EXPECT_EQ(SetOutOfProcessActivation(nullptr), &recording);
  EXPECT_EQ(CoCreateInstance(local_only, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
            CO_E_SERVER_EXEC_FAILURE);

  // An owner takes out only its own: another installed since stays.
  RecordingActivation later;
  // Succeeds only because the slot was emptied above. The first uninstall then empties it again,
  // so the repeated one finds nothing to remove and returns false.
  ASSERT_TRUE(InstallOutOfProcessActivationIfNone(&recording));
  EXPECT_TRUE(UninstallOutOfProcessActivation(&recording));
  EXPECT_FALSE(UninstallOutOfProcessActivation(&recording));
  ASSERT_TRUE(InstallOutOfProcessActivationIfNone(&later));
  EXPECT_FALSE(UninstallOutOfProcessActivation(&recording));
  // The answer comes from the later recorder, which shows that the refused uninstall left it in
  // place.
  EXPECT_EQ(CoCreateInstance(local_only, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), E_ACCESSDENIED);
  EXPECT_EQ(later.asked.size(), 1u);
  // Taken out while both recorders are still alive, since they are destroyed when the test
  // returns.
  EXPECT_TRUE(UninstallOutOfProcessActivation(&later));
}

TEST_F(ActivationTest, CreateInstanceExAsksForEveryInterface) {
  const DWORD cookie = RegisterCalcClassObject();
  ASSERT_NE(cookie, 0u);

  // The calculator has the first and third interface but not the second. CO_S_NOTALLCOMPONENTS is
  // a success code, so a caller has to look at each hr before using a pointer.
  MULTI_QI some[] = {{&IID_ICalc, nullptr, S_OK}, {&IID_IAlpha, nullptr, S_OK}, {&IID_IDispatch, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_Calc, nullptr, CLSCTX_INPROC_SERVER, nullptr, 3, some), CO_S_NOTALLCOMPONENTS);
  EXPECT_EQ(some[0].hr, S_OK);
  EXPECT_EQ(some[1].hr, E_NOINTERFACE);
  EXPECT_EQ(some[1].pItf, nullptr);
  EXPECT_EQ(some[2].hr, S_OK);
  // Just the two entries that succeeded hold a reference; the middle pointer is null and must not
  // be released.
  some[0].pItf->Release();
  some[2].pItf->Release();

  MULTI_QI all[] = {{&IID_ICalc, nullptr, S_OK}};
  ASSERT_EQ(CoCreateInstanceEx(CLSID_Calc, nullptr, CLSCTX_INPROC_SERVER, nullptr, 1, all), S_OK);
  all[0].pItf->Release();

  char16_t machine[] = u"elsewhere";
  COSERVERINFO server{0, machine, nullptr, 0};
  MULTI_QI remote[] = {{&IID_ICalc, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_Calc, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, remote),
            CO_E_SERVER_EXEC_FAILURE);
  // When activation as a whole fails, the error is also written to the entry, replacing its
  // initial S_OK.
  EXPECT_EQ(remote[0].hr, CO_E_SERVER_EXEC_FAILURE);
  CoRevokeClassObject(cookie);
}

TEST_F(ActivationTest, ProgramIdentifiersResolveThroughCurVer) {
  const std::u16string calc = qv::GuidToU16String(CLSID_Calc);
  // Test.Calc has only a CurVer, so it resolves in two steps: to Test.Calc.1, then to that key's
  // CLSID. The two Test.Loop keys point at each other, so the lookup must end with an error
  // instead of running on.
  SetText(u"Test.Calc.1\\CLSID", calc);
  SetText(u"Test.Calc\\CurVer", u"Test.Calc.1");  // no CLSID of its own
  SetText(u"Test.Loop\\CurVer", u"Test.Loop.1");
  SetText(u"Test.Loop.1\\CurVer", u"Test.Loop");
  SetText(u"Test.Broken\\CLSID", u"not a guid");
  SetText(u"Test.Dangling\\CurVer", u"Test.Nowhere");
  // TEST.CALC also shows that the lookup ignores case. A malformed identifier, a loop, a dangling
  // CurVer and an unknown name share one error.
  const struct {
    const char16_t* progid;
    HRESULT expected;
  } cases[] = {
      {u"Test.Calc.1", S_OK},        {u"TEST.CALC", S_OK},           {u"Test.Loop", CO_E_CLASSSTRING},
      {u"Test.Broken", CO_E_CLASSSTRING}, {u"Test.Dangling", CO_E_CLASSSTRING}, {u"Test.Unknown", CO_E_CLASSSTRING},
  };
  for (const auto& c : cases) {
    CLSID got{};
    EXPECT_EQ(CLSIDFromProgID(c.progid, &got), c.expected);
    EXPECT_EQ(got, c.expected == S_OK ? CLSID_Calc : CLSID_NULL);
  }

  SetText(ClassKey(CLSID_Calc) + u"\\ProgID", u"Test.Calc.1");
  LPOLESTR progid = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_Calc, &progid), S_OK);
  EXPECT_EQ(std::u16string_view(progid), u"Test.Calc.1");
  CoTaskMemFree(progid);
  // An interface identifier serves as a class with no registration. progid still holds the freed
  // address, so the null check proves the failed call overwrites it.
  EXPECT_EQ(ProgIDFromCLSID(IID_IAlpha, &progid), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progid, nullptr);
}

// --- the global interface table -----------------------------------------------------

class GlobalTableTest : public ActivationTest {
 protected:
  // The base set-up must come first, because CoCreateInstance fails on a thread that is not
  // initialised.
  void SetUp() override {
    ActivationTest::SetUp();
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                               reinterpret_cast<void**>(&table_)),
              S_OK);
    ASSERT_EQ(CComObject<CCalc>::CreateInstance(&calc_), S_OK);
    // A new CComObject starts with no references; this makes the count 1, the fixture's own.
    calc_->AddRef();
  }
  // Both references are dropped before the base class uninitialises the thread.
  void TearDown() override {
    calc_->Release();
    table_->Release();
    ActivationTest::TearDown();
  }
  IGlobalInterfaceTable* table_ = nullptr;
  CComObject<CCalc>* calc_ = nullptr;
};

TEST_F(GlobalTableTest, KeepsAReferenceFromRegistrationToRevocation) {
  ICalc* calc = calc_;
  DWORD cookie = 0;
  ASSERT_EQ(table_->RegisterInterfaceInGlobal(calc, IID_ICalc, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(calc->AddRef(), 3u);  // ours, the table's, this one
  calc->Release();

  ICalc* fetched = nullptr;
  HRESULT from_thread = E_FAIL;
  // The thread never initialises itself, yet it gets the very same pointer back, not a proxy.
  std::thread([&] {
    from_thread = table_->GetInterfaceFromGlobal(cookie, IID_ICalc, reinterpret_cast<void**>(&fetched));
  }).join();
  EXPECT_EQ(from_thread, S_OK);
  EXPECT_EQ(fetched, calc);
  fetched->Release();

  EXPECT_EQ(table_->RevokeInterfaceFromGlobal(cookie), S_OK);
  // The table's reference is gone: the fixture's plus this one make 2.
  EXPECT_EQ(calc->AddRef(), 2u);
  calc->Release();
  EXPECT_EQ(table_->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  void* none = reinterpret_cast<void*>(8);
  EXPECT_EQ(table_->GetInterfaceFromGlobal(cookie, IID_ICalc, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  // The object does not have this interface, so nothing is registered, and the cookie, non-zero
  // until now, becomes 0.
  EXPECT_EQ(table_->RegisterInterfaceInGlobal(calc, IID_IAlpha, &cookie), E_NOINTERFACE);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(table_->RegisterInterfaceInGlobal(nullptr, IID_ICalc, &cookie), E_INVALIDARG);
  void* aggregated = nullptr;
  // A non-null outer object asks for aggregation, which the table refuses.
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, calc, CLSCTX_INPROC_SERVER, IID_IUnknown, &aggregated),
            CLASS_E_NOAGGREGATION);
}

TEST_F(GlobalTableTest, IsSafeAcrossThreads) {
  ICalc* calc = calc_;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Eight threads do 2000 rounds each, 16000 in all, on one table and one object. Failures go to
    // an atomic counter that is checked after the joins.
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        DWORD cookie = 0;
        if (table_->RegisterInterfaceInGlobal(calc, IID_ICalc, &cookie) != S_OK) ++failures;
        IDispatch* d = nullptr;
        // Registered as ICalc but fetched as IDispatch, so each round also needs an interface
        // query on the shared object.
        if (table_->GetInterfaceFromGlobal(cookie, IID_IDispatch, reinterpret_cast<void**>(&d)) != S_OK) ++failures;
        if (d) d->Release();
        if (table_->RevokeInterfaceFromGlobal(cookie) != S_OK) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(calc->AddRef(), 2u);  // every registration gave its reference back
  calc->Release();
}

}  // namespace
}  // namespace qv::com::testing
