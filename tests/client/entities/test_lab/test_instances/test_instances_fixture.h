/*
 * Builds, for every test, a small project that client code reaches through a gateway object, and
 * removes it again. SetUp prepares the registry maker and the type table, runs the base fixture's
 * SetUp, fills the store, has the gateway serve the requests and registers the factory classes.
 * The helpers then lead from a factory to its core object, from an item to its wrapper and entity,
 * and back to the request last sent or the error last reported. TearDown undoes the registrations
 * and restores the type table, because both outlive a single test.
 */
#pragma once
// Test instances of a project opened through the real transport at the
// loopback gateway: test sets 5 and 7 ("Smoke"), the tests 12 ("Login
// test") and 13 ("Logout test"), configuration 8 ("Login"), and in test
// set 7 the instances 40 (test 12, number 3) and 41 (test 12, number 2);
// the factories of tests, test sets, test instances and design steps
// registered as the module registers them.
#include <string>
#include <vector>

#include "client/entities/test_lab/test_instances/test_instance.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "client/entities/test_lab/test_sets/test_set_factory.h"
#include "client/entities/test_plan/design_steps/design_step_factory.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/safearray.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {

class TestInstancesAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override {
    // The registry maker, the default subtype and the type table are in place before the base
    // SetUp runs, so whatever that opens already finds them.
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    // The built-in types: an instance's type names its version stamp, so
    // that it takes part in locks.
    customization_->defaultSubtypes[u"TESTCYCL"] = u"MANUAL";
    // Read before InstallObjectTypeManager puts its own table in place; read afterwards, TearDown
    // would have only the new table to restore.
    previousTypes_ = ObjectTypeTable();
    InstallObjectTypeManager();
    // A fatal failure in the base SetUp leaves this method here, with the store unfilled and no
    // factory registered; googletest still calls TearDown.
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::TestSchema());
      store.AddTable(gateway::TestSetSchema());
      store.AddTable(gateway::TestInstanceSchema());
      store.AddTable(gateway::TestConfigSchema());
      store.Insert(u"TEST", 12, {{u"TS_NAME", u"Login test"}, {u"TS_TYPE", u"MANUAL"}, {u"TS_STEPS", u"2"},
                                 {u"TS_SUBJECT", u"5"}, {u"TS_TEST_VER_STAMP", u"1"}});
      store.Insert(u"TEST", 13, {{u"TS_NAME", u"Logout test"}, {u"TS_TYPE", u"MANUAL"}, {u"TS_STEPS", u"0"},
                                 {u"TS_SUBJECT", u"5"}, {u"TS_TEST_VER_STAMP", u"1"}});
      store.Insert(u"CYCLE", 5, {{u"CY_CYCLE", u"Old"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
      store.Insert(u"CYCLE", 7, {{u"CY_CYCLE", u"Smoke"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
      store.Insert(u"TEST_CONFIGS", 8, {{u"TSC_NAME", u"Login"}, {u"TSC_TEST_ID", u"12"}});
      // Both instances share set, test and configuration and differ in number and status. The
      // numbers run against the ids (40 has 3, 41 has 2), so a result ordered by id can be told
      // from one ordered by number.
      store.Insert(u"TESTCYCL", 40, {{u"TC_CYCLE_ID", u"7"}, {u"TC_TEST_ID", u"12"}, {u"TC_TEST_INSTANCE", u"3"},
                                     {u"TC_TEST_CONFIG_ID", u"8"}, {u"TC_STATUS", u"Passed"},
                                     {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
      store.Insert(u"TESTCYCL", 41, {{u"TC_CYCLE_ID", u"7"}, {u"TC_TEST_ID", u"12"}, {u"TC_TEST_INSTANCE", u"2"},
                                     {u"TC_TEST_CONFIG_ID", u"8"}, {u"TC_STATUS", u"No Run"},
                                     {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    });
    requests_->ServeTests(gateway_);
    requests_->ServeTestSets(gateway_);
    requests_->ServeTestInstances(gateway_);
    requests_->ServePaste(gateway_);
    RegisterFactoryClasses();
    RegisterTestFactory();
    RegisterTestSetFactory();
    RegisterTSTestFactory();
    RegisterDesignStepFactory();
  }
  // Undoes SetUp backwards: the factories in reverse order of registration, then the base fixture,
  // and the type table last, since it was installed before the base was set up.
  void TearDown() override {
    UnregisterDesignStepFactory();
    UnregisterTSTestFactory();
    UnregisterTestSetFactory();
    UnregisterTestFactory();
    UnregisterFactoryClasses();
    FactoryClassAtTheGateway::TearDown();
    SetObjectTypeTable(previousTypes_);
  }
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = BugFieldRows();
    const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column :
         {u"TC_TESTCYCL_ID", u"TC_CYCLE_ID", u"TC_TEST_ID", u"TC_TEST_INSTANCE", u"TC_TEST_CONFIG_ID", u"TC_STATUS",
          u"TC_HOST_NAME", u"TC_EPARAMS", u"TC_TESTER_NAME", u"TC_IS_DYNAMIC", u"TC_TESTCYCLE_VER_STAMP",
          u"TC_SUBTYPE_ID"}) {
      rows.push_back(Field(column, u"TESTCYCL", system));
    }
    // Kept for an instance of any subtype: its execution settings.
    Properties everySubtype = system;
    // Added to a copy, so the TEST, TEST_CONFIGS and CYCLE columns below still get the plain
    // system properties.
    everySubtype.emplace(u"SF_IS_CROSS_SUBTYPE", u"Y");
    for (const char16_t* column : {u"TC_EXEC_EVENT_HANDLE", u"TC_PLAN_SCHEDULING_DATE", u"TC_PLAN_SCHEDULING_TIME"}) {
      rows.push_back(Field(column, u"TESTCYCL", everySubtype));
    }
    for (const char16_t* column : {u"TS_TEST_ID", u"TS_TYPE", u"TS_STEPS", u"TS_SUBJECT", u"TS_TEST_VER_STAMP"}) {
      rows.push_back(Field(column, u"TEST", system));
    }
    rows.push_back(Field(u"TSC_NAME", u"TEST_CONFIGS", system));
    for (const char16_t* column : {u"CY_CYCLE_ID", u"CY_CYCLE", u"CY_FOLDER_ID", u"CY_PINNED_BASELINE",
                                   u"CY_CYCLE_VER_STAMP", u"CY_EXEC_EVENT_HANDLE"}) {
      rows.push_back(Field(column, u"CYCLE", system));
    }
    return rows;
  }

  IObjectTypeTable* previousTypes_ = nullptr;

  // The factory of a test set (its id), or the connection's (-1).
  CComPtr<IBaseFactory> Instances(LONG testSet) {
    CComPtr<IUnknown> made;
    // An EXPECT does not stop the helper, so the null check below is what keeps a failed creation
    // from being dereferenced; the caller then gets an empty pointer.
    EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"CTSTestFactory"), &made), S_OK);
    CComPtr<IFactoryTemplate> object;
    if (!made || FAILED(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return {};
    // Instances(7) passes 11 with the key of 7, Instances(-1) passes -1 with the key of -1. The
    // core is initialized before the factory is handed out.
    EXPECT_EQ(object->Core().InitializeFactory(testSet == -1 ? -1 : 11, Key(testSet), false,
                                               connectionObject_->Link()),
              S_OK);
    CComPtr<IBaseFactory> factory;
    made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // The pointer returned is borrowed: the reference taken here ends with the method, so the caller
  // must keep the factory alive while using it.
  static CTSTestFactory* FactoryOf(IUnknown* factory) {
    CComPtr<IFactoryTemplate> object;
    if (!factory || FAILED(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) {
      return nullptr;
    }
    return dynamic_cast<CTSTestFactory*>(&object->Core());
  }
  static CTSTest* WrapperOf(IDispatch* item) { return dynamic_cast<CTSTest*>(item); }
  static CQvBaseTSTest* EntityOf(IDispatch* item) {
    CTSTest* wrapper = WrapperOf(item);
    return wrapper ? wrapper->InnerEntity() : nullptr;
  }
  // Parses the latest request sent for the function. With none sent it parses an empty text, so a
  // test fails on the missing values and not on back() of an empty vector.
  CFrec LastSent(std::u16string_view function) {
    const std::vector<std::u16string> sent = Sent(function);
    CFrec record(sent.empty() ? CBstr() : CBstr(sent.back()));
    record.ReadRecord();
    return record;
  }
  // Gives "(none)" for a null item or one without IBaseField, a text no numeric id can equal.
  static std::u16string IdOf(IDispatch* item) {
    CComPtr<IBaseField> field;
    if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return u"(none)";
    VARIANT id;
    VariantInit(&id);
    field->get_ID(&id);
    std::u16string text = CBstr::FromVariant(id);
    VariantClear(&id);
    return text;
  }
  // GetErrorInfo takes the error object off the thread, so a second call in a row gives an empty
  // text; keep the result if it is needed twice.
  static std::u16string Description() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::u16string described = text ? text : u"";
    SysFreeString(text);
    return described;
  }
};

}  // namespace qv::testing
