/*
 * Builds on the test instances' fixture. SetUp adds the run, run step and design step tables to
 * the gateway's store, fills two of them, makes the gateway serve run requests and registers the
 * run factory, which TearDown takes back. FieldRows gives the client the column descriptions that
 * go with those tables. The helpers then lead a test from an instance's ID or from the connection
 * to a factory, from an item to its run, and from BSTRs, VARIANTs and records to plain values that
 * can be compared. Interface helpers return an empty pointer when a step fails, so a test asserts
 * the pointer before it uses it.
 */
#pragma once
// Runs of a project opened through the real transport at the loopback
// gateway, over the test instances' project (test set 7 "Smoke", test 12,
// instances 40 and 41): run 70 of instance 40 ("Old run", passed, by
// "bob"), the design steps 90 and 91 of test 12, and the run factory
// registered as the module registers it.
#include <string>
#include <vector>

#include "client/core/link/user_session.h"
#include "client/entities/test_lab/runs/run.h"
#include "client/entities/test_lab/runs/run_factory.h"
#include "client/idl/runs.h"
#include "client/idl/test_instances.h"
#include "platform/automation/oledate.h"
#include "tests/client/entities/test_lab/test_instances/test_instances_fixture.h"

namespace qv::testing {

// Returns false, and leaves no usable date, when the parts form no valid time. The parts are
// narrowed to WORD unchecked, so they must not be negative.
inline bool MakeDate(int year, int month, int day, int hour, int minute, int second, DATE& date) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  return SystemTimeToVariantTime(&time, &date) != 0;
}

class RunsAtTheGateway : public TestInstancesAtTheGateway {
 protected:
  void SetUp() override {
    // The subtype entry is in place before the base SetUp runs. A fatal failure there ends this
    // SetUp too, since what follows needs the store and the gateway the base prepares.
    customization_->defaultSubtypes[u"RUN"] = u"";
    ASSERT_NO_FATAL_FAILURE(TestInstancesAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::RunSchema());
      store.AddTable(gateway::RunStepSchema());
      store.AddTable(gateway::DesignStepSchema());
      // The instance's ID (40, RN_TESTCYCL_ID) and its number (3, RN_TEST_INSTANCE) differ on
      // purpose, so a test notices when one is taken for the other.
      store.Insert(u"RUN", 70, {{u"RN_CYCLE_ID", u"7"}, {u"RN_TESTCYCL_ID", u"40"}, {u"RN_TEST_ID", u"12"},
                                {u"RN_TEST_INSTANCE", u"3"}, {u"RN_RUN_NAME", u"Old run"}, {u"RN_STATUS", u"Passed"},
                                {u"RN_TESTER_NAME", u"bob"}, {u"RN_PATH", u"repo\\R70"}, {u"RN_DRAFT", u"N"},
                                {u"RN_RUN_VER_STAMP", u"1"}});
      store.Insert(u"DESSTEPS", 90, {{u"DS_TEST_ID", u"12"}, {u"DS_STEP_NAME", u"Step 1"},
                                     {u"DS_DESCRIPTION", u"Log in as <<<user>>>"}, {u"DS_EXPECTED", u"In"},
                                     {u"DS_STEP_ORDER", u"1"}});
      store.Insert(u"DESSTEPS", 91, {{u"DS_TEST_ID", u"12"}, {u"DS_STEP_NAME", u"Step 2"},
                                     {u"DS_DESCRIPTION", u"Log out"}, {u"DS_EXPECTED", u"Out"},
                                     {u"DS_STEP_ORDER", u"2"}});
    });
    requests_->ServeRuns(gateway_);
    RegisterRunFactory();
  }
  // Undoes SetUp in reverse: the factory goes before the base is torn down.
  void TearDown() override {
    UnregisterRunFactory();
    TestInstancesAtTheGateway::TearDown();
  }
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = TestInstancesAtTheGateway::FieldRows();
    const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    // The runs have no subtypes here: their columns belong to every one.
    Properties runColumns = system;
    runColumns[u"SF_IS_CROSS_SUBTYPE"] = u"Y";
    runColumns[u"SF_IS_CANFILTER"] = u"Y";
    for (const char16_t* column :
         {u"RN_RUN_ID", u"RN_CYCLE_ID", u"RN_TESTCYCL_ID", u"RN_TEST_ID", u"RN_TEST_INSTANCE", u"RN_RUN_NAME",
          u"RN_STATUS", u"RN_TESTER_NAME", u"RN_PATH", u"RN_DRAFT", u"RN_OS_NAME", u"RN_OS_SP", u"RN_OS_BUILD",
          u"RN_SUBTYPE_ID", u"RN_RUN_VER_STAMP"}) {
      rows.push_back(Field(column, u"RUN", runColumns));
    }
    Properties designSteps = system;
    // Without the grant the three design step columns are still described; they just lack
    // SF_GRANT_MODIFY.
    if (grantDesignSteps_) designSteps[u"SF_GRANT_MODIFY"] = u"FFFFFFFF";
    for (const char16_t* column : {u"DS_STEP_NAME", u"DS_DESCRIPTION", u"DS_EXPECTED"}) {
      rows.push_back(Field(column, u"DESSTEPS", designSteps));
    }
    return rows;
  }

  // Set before SetUp: whether the user may change the design steps' texts.
  bool grantDesignSteps_ = true;

  // The run factory the test instance (its ID) hands out.
  CComPtr<IRunFactory> RunsOf(LONG instance) {
    CComPtr<IDispatch> item;
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = instance;
    EXPECT_EQ(Instances(7)->get_Item(key, &item), S_OK);
    CComPtr<ITSTest> test;
    // A missing item has already been reported by the EXPECT above; the early return keeps the
    // next lines from calling through null.
    if (!item || FAILED(item->QueryInterface(ITSTest::kIid, reinterpret_cast<void**>(&test)))) return {};
    CComPtr<IDispatch> runs;
    EXPECT_EQ(test->get_RunFactory(&runs), S_OK);
    CComPtr<IRunFactory> factory;
    if (runs) runs->QueryInterface(IRunFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  CComPtr<IRunFactory> GlobalRuns() {
    CComPtr<IBaseFactory3> bound = Bound(u"CRunFactory");
    CComPtr<IRunFactory> factory;
    if (bound) bound->QueryInterface(IRunFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // Gives an empty pointer both for a null item and for one that does not answer IRun5.
  static CComPtr<IRun5> AsRun(IDispatch* item) {
    CComPtr<IRun5> run;
    if (item) item->QueryInterface(IRun5::kIid, reinterpret_cast<void**>(&run));
    return run;
  }
  // Casts to the concrete wrapper instead of asking for an interface, so a null item or an object
  // of another class gives null. The pointer is raw and no reference is taken here.
  static CQvBaseRun* RunEntityOf(IDispatch* item) {
    CRun* wrapper = dynamic_cast<CRun*>(item);
    return wrapper ? wrapper->InnerEntity() : nullptr;
  }
  std::u16string UserName() {
    const auto session = UserSessionOf(connectionObject_->Link());
    return session ? session->UserName().Str() : std::u16string();
  }
  // Takes over the BSTR: it is copied, then freed, so the caller must not use or free it again.
  // Null reads as the empty text.
  static std::u16string TextOf(BSTR text) {
    std::u16string held = text ? text : u"";
    SysFreeString(text);
    return held;
  }
  // The caller owns the array and must clear it with VariantClear. SafeArrayPutElement stores a
  // copy, which is why each local value is cleared in the loop. An empty list gives an array with
  // no elements, not a null one.
  static VARIANT Texts(const std::vector<const char16_t*>& texts) {
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
      VARIANT value = TextArg(texts[static_cast<std::size_t>(i)]);
      SafeArrayPutElement(array.parray, &i, &value);
      VariantClear(&value);
    }
    return array;
  }
  // Keeps the record's own order, so a comparison with a list checks the order of the entries as
  // well as their names.
  static std::vector<std::u16string> Names(const CFrec& record) {
    std::vector<std::u16string> names;
    for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
    return names;
  }
};

}  // namespace qv::testing
