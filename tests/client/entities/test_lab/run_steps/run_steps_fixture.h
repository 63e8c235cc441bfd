/*
 * Puts one run's steps and its criteria tables on top of the runs' gateway setup. SetUp lets the
 * base class build first, then fills the project store, installs the request handlers and
 * registers the factory classes; TearDown undoes the registrations in reverse before the base goes
 * down. FieldRows describes the extra columns to the client. The helpers reach factories by two
 * routes: OwnedFactory creates one by class name and binds it to an owner, while StepsOfRun70 asks
 * the run object itself. The rest turn the IDispatch items these hand out into typed faces and
 * texts.
 */
#pragma once
// Run steps and the run's dependent entities at the loopback gateway, over
// the runs' project (run 70 of instance 40, test 12): steps 500 ("Open",
// passed) and 501 ("Close") of run 70, the step and criteria factories
// registered as the module registers them, and the simple-key tables of
// iterations, criteria and coverage rows.
#include <string>
#include <vector>

#include "client/entities/test_lab/run_criteria/criteria_factories.h"
#include "client/entities/test_lab/run_steps/step.h"
#include "client/entities/test_lab/run_steps/step_factory.h"
#include "client/idl/run_criteria.h"
#include "client/idl/run_steps.h"
#include "tests/client/entities/test_lab/runs/runs_fixture.h"

namespace qv::testing {

class RunStepsAtTheGateway : public RunsAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal failure in the base would merely return from the base's SetUp. The wrapper ends this
    // one too, so the lines below do not work on a gateway half set up.
    ASSERT_NO_FATAL_FAILURE(RunsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      for (const gateway::TableSchema& table : gateway::RunCriteriaSchemas()) store.AddTable(table);
      // The <<<user>>> placeholder is stored unresolved on purpose: the parameter test reads it
      // first as it stands and then expects it replaced.
      store.Insert(u"STEP", 500, {{u"ST_RUN_ID", u"70"}, {u"ST_STEP_NAME", u"Open"}, {u"ST_STATUS", u"Passed"},
                                  {u"ST_DESCRIPTION", u"Open as <<<user>>>"}, {u"ST_LINE_NO", u"1"}});
      // The status test relies on this "No Run" and on the missing execution date and time:
      // writing the same status must leave both texts empty.
      store.Insert(u"STEP", 501, {{u"ST_RUN_ID", u"70"}, {u"ST_STEP_NAME", u"Close"}, {u"ST_STATUS", u"No Run"},
                                  {u"ST_LINE_NO", u"2"}});
    });
    requests_->ServeRunSteps(gateway_);
    requests_->ServeSimpleKeyTables(gateway_, gateway::RunCriteriaSimpleKeyTables());
    RegisterStepFactories();
    RegisterRunCriteriaFactories();
  }
  void TearDown() override {
    UnregisterRunCriteriaFactories();
    UnregisterStepFactories();
    RunsAtTheGateway::TearDown();
  }
  // Adds one field row per listed column to the base's rows, with the same flags for every column.
  // A column that a test needs described has to be in this list or in the base's rows.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = RunsAtTheGateway::FieldRows();
    Properties columns{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                       {u"SF_IS_CROSS_SUBTYPE", u"Y"}, {u"SF_IS_CANFILTER", u"Y"}};
    const std::vector<std::pair<const char16_t*, std::vector<const char16_t*>>> tables = {
        {u"STEP",
         {u"ST_ID", u"ST_RUN_ID", u"ST_STEP_NAME", u"ST_DESCRIPTION", u"ST_EXPECTED", u"ST_STATUS", u"ST_PATH",
          u"ST_LINE_NO", u"ST_REL_OBJ_ID", u"ST_TEST_ID", u"ST_DESIGN_ID", u"ST_EXECUTION_DATE",
          u"ST_EXECUTION_TIME", u"ST_HAS_LINKAGE"}},
        {u"RUN_ITERATIONS", {u"RNI_ID", u"RNI_RUN_ID", u"RNI_ORDER", u"RNI_STATUS"}},
        {u"RUN_CRITERIA",
         {u"RCR_ID", u"RCR_RUN_ID", u"RCR_NAME", u"RCR_CRITERION_ID", u"RCR_CONFIGURATION_ID", u"RCR_STATUS"}},
        {u"TEST_CRITERIA", {u"TCR_ID", u"TCR_TEST_ID", u"TCR_NAME", u"TCR_EXECUTION_STATUS", u"TCR_CREATED_BY"}},
        {u"CONFIGURATION_COVERAGE", {u"CNC_ID", u"CNC_REQ_COVER_ID", u"CNC_CONFIGURATION_ID", u"CNC_STATUS"}},
        {u"CRITERION_COVERAGE", {u"CRC_ID", u"CRC_REQ_COVER_ID", u"CRC_CRITERION_ID", u"CRC_STATUS"}},
    };
    for (const auto& [table, names] : tables) {
      // Field takes the column before the table, the other way round from the pairs in the list
      // above.
      for (const char16_t* column : names) rows.push_back(Field(column, table, columns));
    }
    // A criterion's and a configuration's own columns, which coverage
    // lists bring along.
    rows.push_back(Field(u"TSC_TEST_ID", u"TEST_CONFIGS", columns));
    return rows;
  }

  // A factory of the class bound to the owner (type and id) as an entity
  // binds the factories it hands out.
  CComPtr<IBaseFactory> OwnedFactory(const char16_t* name, LONG ownerType, LONG ownerId) {
    CComPtr<IUnknown> made;
    // EXPECT does not leave the helper, so a failed creation runs on to the null check below and
    // gives the caller an empty pointer to assert on.
    EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(name), &made), S_OK);
    CComPtr<IFactoryTemplate> object;
    if (!made || FAILED(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return {};
    // The owner is set before the factory reaches the test, since requests take their owner from
    // it: type 8 with id 70 later shows up as OWNER_ID 70.
    EXPECT_EQ(object->Core().InitializeFactory(ownerType, Key(ownerId), false, connectionObject_->Link()), S_OK);
    CComPtr<IBaseFactory> factory;
    made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // Run 70's step factory, as the run hands it out.
  CComPtr<IBaseFactory> StepsOfRun70() {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = 70;
    CComPtr<IDispatch> item;
    EXPECT_EQ(GlobalRuns()->get_Item(key, &item), S_OK);
    CComPtr<IRun5> run = AsRun(item.get());
    if (!run) return {};
    CComPtr<IDispatch> steps;
    EXPECT_EQ(run->get_StepFactory(&steps), S_OK);
    CComPtr<IBaseFactory> factory;
    // get_StepFactory hands out a bare IDispatch, so the factory face is asked for separately. A
    // missing object or face leaves the result empty.
    if (steps) steps->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // Reaches the implementation object behind the COM face. The pointer is borrowed: the local
  // reference ends on return, so it is good just as long as the caller holds the factory. Null
  // comes back for a null factory, one without the template face, or a core of another class.
  static CBaseStepFactory* StepFactoryOf(IUnknown* factory) {
    CComPtr<IFactoryTemplate> object;
    if (!factory || FAILED(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) {
      return nullptr;
    }
    return dynamic_cast<CBaseStepFactory*>(&object->Core());
  }
  // A null item or one without the step face gives an empty pointer, so callers that go on to use
  // the step assert on it first.
  static CComPtr<IStep2> AsStep(IDispatch* item) {
    CComPtr<IStep2> step;
    if (item) item->QueryInterface(IStep2::kIid, reinterpret_cast<void**>(&step));
    return step;
  }
  // Reads a column as text. Failures come back as marker texts, "(none)" for no item or no field
  // face and "(failed)" for a refused read, so they cannot pass for an empty value in a
  // comparison.
  static std::u16string FieldText(IDispatch* item, const char16_t* column) {
    CComPtr<IBaseField> field;
    if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return u"(none)";
    VARIANT value;
    VariantInit(&value);
    BSTR name = SysAllocString(column);
    const HRESULT hr = field->get_Field(name, &value);
    SysFreeString(name);
    std::u16string text = SUCCEEDED(hr) ? CBstr::FromVariant(value) : std::u16string(u"(failed)");
    // By now the text is a string of its own, so the value can be released whether or not the read
    // succeeded.
    VariantClear(&value);
    return text;
  }
};

}  // namespace qv::testing
