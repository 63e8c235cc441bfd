/*
 * Builds the sample project the gateway tests run on, and the helpers that fetch factories, tests
 * and sent records from it. SetUp prepares the maker and customization, lets the base bring up the
 * gateway, then fills the store, serves the requests and registers the factory classes; TearDown
 * takes the registrations back in reverse. A test usually goes from Tests to TestOf to reach an
 * item, and from there to EntityOf for the entity behind it. Changes made straight in the store
 * reach a loaded test only when it is read again.
 */
#include "tests/client/entities/test_plan/tests/tests_fixture.h"

#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "platform/errors/errorinfo.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::testing {

// Extends the bug fields with the TEST columns. A derived fixture can add rows to the result or
// fill byCodeColumns_ before SetUp.
std::vector<std::vector<CBstr>> TestsAtTheGateway::FieldRows() const {
  std::vector<std::vector<CBstr>> rows = BugFieldRows();
  const Properties system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  for (const char16_t* column :
       {u"TS_TEST_ID", u"TS_TYPE", u"TS_SUBJECT", u"TS_RESPONSIBLE", u"TS_STEPS", u"TS_PATH", u"TS_TEMPLATE",
        u"TS_EXEC_STATUS", u"TS_CONFIGURATIONS_COUNT", u"TS_VC_VERSION_NUMBER", u"TS_HAS_CRITERIA",
        u"TS_HAS_LINKAGE", u"TS_TEST_VER_STAMP", u"TEST_COVER_COUNT", u"TEST_EXEC_DATE", u"TEST_EXEC_TIME",
        u"TEST_ORG_FULL_PATH", u"TS_BASE_TEST_ID"}) {
    // A fresh copy for each column, so the by-code mark set on one does not carry over to the
    // next.
    Properties properties = system;
    for (const std::u16string& byCode : byCodeColumns_) {
      if (byCode == column) properties[u"SF_IS_BY_CODE"] = u"Y";
    }
    rows.push_back(Field(column, u"TEST", properties));
  }
  return rows;
}

void TestsAtTheGateway::SetUp() {
  // The test instances are told through the project's registry.
  maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
  // Set, like the registry maker, ahead of the base's SetUp, while the store's tables have to wait
  // until after it.
  customization_->defaultSubtypes[u"TEST"] = u"MANUAL";
  ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
  requests_->Update([](gateway::ProjectStore& store) {
    store.AddTable(gateway::TestSchema());
    store.AddTable(gateway::AllListsSchema());
    // Columns such as TS_PATH, TS_CONFIGURATIONS_COUNT and TEST_EXEC_DATE are left out of the
    // rows, and tests of empty values rely on that.
    store.Insert(u"TEST", 1, {{u"TS_NAME", u"Login"}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", u"MANUAL"},
                              {u"TS_STEPS", u"0"}, {u"TS_TEMPLATE", u"N"}, {u"TS_TEST_VER_STAMP", u"1"}});
    store.Insert(u"TEST", 2, {{u"TS_NAME", u"Logout"}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", u"MANUAL"},
                              {u"TS_STEPS", u"2"}, {u"TS_TEMPLATE", u"N"}, {u"TS_TEST_VER_STAMP", u"1"}});
    store.Insert(u"TEST", 3, {{u"TS_NAME", u"Search"}, {u"TS_SUBJECT", u"6"}, {u"TS_TYPE", u"FLOW"},
                              {u"TS_STEPS", u"3"}, {u"TS_TEMPLATE", u"N"}, {u"TS_TEST_VER_STAMP", u"1"}});
  });
  requests_->ServeTests(gateway_);
  requests_->ServeVersionControl(gateway_, {{u"TEST", u"TS_VC_VERSION_NUMBER", u"VC_CHECKOUT_USER_NAME"}});
  RegisterFactoryClasses();
  RegisterTestFactory();
  RegisterParameterFactories();
}

void TestsAtTheGateway::TearDown() {
  UnregisterParameterFactories();
  UnregisterTestFactory();
  UnregisterFactoryClasses();
  FactoryClassAtTheGateway::TearDown();
}

// Works only between SetUp and TearDown, because the class is looked up by name and used without a
// check.
CComPtr<ITestFactory2> TestsAtTheGateway::Tests(LONG folder) {
  CComPtr<IUnknown> made;
  EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"CTestFactory"), &made), S_OK);
  CComPtr<ITestFactory2> factory;
  if (!made || FAILED(made->QueryInterface(ITestFactory2::kIid, reinterpret_cast<void**>(&factory)))) return {};
  CComPtr<IFactoryTemplate> object;
  EXPECT_EQ(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)), S_OK);
  VARIANT owner;
  VariantInit(&owner);
  owner.vt = VT_I4;
  owner.lVal = folder;
  // Initializes the same object that is returned, through its other interface. Tests(5) passes 1
  // with owner 5, and Tests(-1) passes -1 for both.
  EXPECT_EQ(object->Core().InitializeFactory(folder == -1 ? -1 : 1, owner, false, connectionObject_->Link()), S_OK);
  return factory;
}

// Gives an empty pointer if there is no item, so callers assert on the result before they use it.
CComPtr<ITest3> TestsAtTheGateway::TestOf(ITestFactory2* factory, LONG id) {
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory->get_Item(Key(id), &item), S_OK);
  CComPtr<ITest3> test;
  if (item) {
    EXPECT_EQ(item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
  }
  return test;
}

// The entity is borrowed: the reference taken here ends on return, so the caller must hold the
// item for as long as it uses the result. Null comes back for a null item or one that is not a
// CTest.
CQvBaseBusinessProcess* TestsAtTheGateway::EntityOf(IUnknown* item) {
  CComPtr<ITest3> test;
  if (!item || FAILED(item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)))) return nullptr;
  auto* object = dynamic_cast<CTest*>(test.get());
  return object ? object->InnerEntity() : nullptr;
}

CFrec TestsAtTheGateway::LastSent(std::u16string_view function) {
  const std::vector<std::u16string> sent = Sent(function);
  // If nothing was sent, the record is made from an empty text, and the caller's comparisons fail
  // instead of reading past the end.
  CFrec record(sent.empty() ? CBstr() : CBstr(sent.back()));
  record.ReadRecord();
  return record;
}

std::shared_ptr<TestInstanceSubscriber> TestsAtTheGateway::InstanceOf(CQvBaseBusinessProcess& test) {
  auto instance = std::make_shared<TestInstanceSubscriber>();
  // Registered under the test's own subscription key, so what is told under that key ends up in
  // the subscriber's list.
  test.Project()->Subscribe(instance, CKeyedText{12, CBstr(u"instance of " + std::u16string(test.GetKeyText().View()))},
                            test.SubscriptionKey());
  return instance;
}

std::u16string TestsAtTheGateway::ErrorText() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  // GetErrorInfo takes the error off the thread, so it is put back and a later read still finds
  // it.
  SetErrorInfo(0, info.get());
  return result;
}

}  // namespace qv::testing
