/*
 * Builds a small project in the gateway's store and installs the client factories that work on it,
 * so that tests run coverage calls against stored rows. SetUp adds tables and rows, has the
 * gateway serve them, then registers the factories; TearDown takes that down in reverse. The
 * helpers build on one another: an entity is fetched by type and id, its coverage factory is taken
 * from it, and a new row from that factory. Others write a row straight into the store, read back
 * the last request sent, or turn fields and error texts into plain strings for comparison.
 */
#include "tests/client/entities/requirements/coverage/coverage_fixture.h"

#include <algorithm>

#include "client/entities/requirements/coverage/coverage_parts.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "client/entities/test_lab/test_sets/test_set_factory.h"
#include "client/entities/test_lab/run_criteria/criteria_factories.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/bstr.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {

void CoverageAtTheGateway::SetUp() {
  customization_->defaultSubtypes[u"TESTCYCL"] = u"MANUAL";
  // A test's coverage list fetches the requirements' comments too.
  moreReqColumns_.emplace_back(u"RQ_REQ_COMMENT", gateway::ColumnType::kText);
  // Kept before the install below, so that TearDown can put the same table back for whatever runs
  // next.
  previousTypes_ = ObjectTypeTable();
  InstallObjectTypeManager();
  // A fatal failure in the base leaves SetUp here, before the store is touched or a factory is
  // registered.
  ASSERT_NO_FATAL_FAILURE(RequirementsAtTheGateway::SetUp());
  requests_->Update([](gateway::ProjectStore& store) {
    store.AddTable(gateway::TestSchema());
    store.AddTable(gateway::TestSetSchema());
    store.AddTable(gateway::TestInstanceSchema());
    store.AddTable(gateway::TestConfigSchema());
    store.AddTable(gateway::CoverageSchema());
    store.Insert(u"TEST", 12, {{u"TS_NAME", u"Login test"}, {u"TS_TYPE", u"MANUAL"}, {u"TS_SUBJECT", u"5"},
                               {u"TS_TEST_VER_STAMP", u"1"}});
    store.Insert(u"TEST", 13, {{u"TS_NAME", u"Logout test"}, {u"TS_TYPE", u"MANUAL"}, {u"TS_SUBJECT", u"5"},
                               {u"TS_TEST_VER_STAMP", u"1"}});
    store.Insert(u"CYCLE", 7, {{u"CY_CYCLE", u"Smoke"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    // Both instances belong to test 12 in test set 7, so covering by the set yields two entities,
    // while covering by folder 5 yields the two tests.
    store.Insert(u"TESTCYCL", 40, {{u"TC_CYCLE_ID", u"7"}, {u"TC_TEST_ID", u"12"}, {u"TC_TEST_INSTANCE", u"1"},
                                   {u"TC_STATUS", u"Passed"}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    store.Insert(u"TESTCYCL", 41, {{u"TC_CYCLE_ID", u"7"}, {u"TC_TEST_ID", u"12"}, {u"TC_TEST_INSTANCE", u"2"},
                                   {u"TC_STATUS", u"No Run"}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    // The tree's paths, as the server keeps them: Password below Login.
    for (const auto& [id, path] : std::vector<std::pair<long long, const char16_t*>>{
             {1, u"AAA"}, {2, u"AAAAAB"}, {3, u"AAAAABAAA"}, {4, u"AAAAAC"}}) {
      // Three letters stand for one level, so a sub-tree is what shares a prefix: AAAAAB (2)
      // begins AAAAABAAA (3) but not AAAAAC (4), and AAA (1) begins them all.
      store.Update(u"REQ", id, u"RQ_REQ_PATH", path);
    }
  });
  requests_->ServeTests(gateway_);
  requests_->ServeTestSets(gateway_);
  requests_->ServeTestInstances(gateway_);
  requests_->ServeCoverage(gateway_);
  RegisterTestFactory();
  RegisterTestSetFactory();
  RegisterTSTestFactory();
  RegisterRunCriteriaFactories();
  InstallRequirementCoverage();
}

// Undoes SetUp from the last step back: coverage goes before the factories, and those before the
// base fixture. A new registration in SetUp needs its counterpart here, in mirrored place.
void CoverageAtTheGateway::TearDown() {
  UninstallRequirementCoverage();
  UnregisterRunCriteriaFactories();
  UnregisterTSTestFactory();
  UnregisterTestSetFactory();
  UnregisterTestFactory();
  RequirementsAtTheGateway::TearDown();
  SetObjectTypeTable(previousTypes_);
}

// Extends the base fixture's field descriptions with the columns of the four further tables whose
// fields the tests read, and swaps the description of the requirement path for a filterable one.
std::vector<std::vector<CBstr>> CoverageAtTheGateway::FieldRows() const {
  std::vector<std::vector<CBstr>> rows = RequirementsAtTheGateway::FieldRows();
  const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  // A requirement's coverage questions select its sub-tree by its path.
  std::erase_if(rows, [](const std::vector<CBstr>& row) {
    // The whole row is searched for the column's name, so this doesn't depend on which cell holds
    // it. Without the removal the path would be described twice.
    return std::find(row.begin(), row.end(), CBstr(u"RQ_REQ_PATH")) != row.end();
  });
  rows.push_back(Field(u"RQ_REQ_PATH", u"REQ",
                       {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                        {u"SF_IS_CANFILTER", u"Y"}}));
  for (const char16_t* column : {u"TC_TESTCYCL_ID", u"TC_CYCLE_ID", u"TC_TEST_ID", u"TC_TEST_INSTANCE",
                                 u"TC_TEST_CONFIG_ID", u"TC_STATUS", u"TC_TESTCYCLE_VER_STAMP", u"TC_SUBTYPE_ID"}) {
    rows.push_back(Field(column, u"TESTCYCL", system));
  }
  // Test filters select by id (a test's coverage list).
  Properties filtered = system;
  // The copy leaves the shared properties as they are, so the test set and coverage columns below
  // stay without the filter flag.
  filtered[u"SF_IS_CANFILTER"] = u"Y";
  for (const char16_t* column : {u"TS_TEST_ID", u"TS_NAME", u"TS_TYPE", u"TS_SUBJECT", u"TS_TEST_VER_STAMP"}) {
    rows.push_back(Field(column, u"TEST", filtered));
  }
  for (const char16_t* column : {u"CY_CYCLE_ID", u"CY_CYCLE", u"CY_FOLDER_ID", u"CY_CYCLE_VER_STAMP"}) {
    rows.push_back(Field(column, u"CYCLE", system));
  }
  for (const char16_t* column : {u"RC_ITEM_ID", u"RC_REQ_ID", u"RC_ENTITY_ID", u"RC_ENTITY_TYPE", u"RC_COVERAGE_MODE",
                                 u"RC_ENTITY_STATUS", u"RC_ENTITY_NAME"}) {
    rows.push_back(Field(column, u"REQ_COVER", system));
  }
  return rows;
}

// A failed lookup is recorded with EXPECT, as ASSERT can't be used in a function that returns a
// value. The caller may then get null and has to check for it.
CComPtr<IDispatch> CoverageAtTheGateway::Entity(LONG type, LONG id) {
  CComPtr<IDispatch> item;
  EXPECT_EQ(connectionObject_->Link().GetItemByTypeAndId(type, id, &item), S_OK);
  return item;
}

// Requirements (type 7) hand out their factory through another interface than tests and instances
// do, hence the two branches. The result is null when the entity, its interface or the factory is
// not to be had.
CComPtr<IBaseFactory> CoverageAtTheGateway::CoverageOf(LONG type, LONG id) {
  CComPtr<IDispatch> entity = Entity(type, id);
  CComPtr<IDispatch> factory;
  if (type == 7) {
    CComPtr<ICoverableReq> req;
    if (!entity || FAILED(entity->QueryInterface(ICoverableReq::kIid, reinterpret_cast<void**>(&req)))) return {};
    EXPECT_EQ(req->get_RequirementCoverageFactory(&factory), S_OK);
  } else {
    CComPtr<ICoverable> coverable;
    if (!entity || FAILED(entity->QueryInterface(ICoverable::kIid, reinterpret_cast<void**>(&coverable)))) return {};
    EXPECT_EQ(coverable->get_CoverageFactory(&factory), S_OK);
  }
  CComPtr<IBaseFactory> face;
  if (factory) factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&face));
  return face;
}

CComPtr<ITestCoverage> CoverageAtTheGateway::NewCoverage(LONG type, LONG id) {
  CComPtr<IBaseFactory> factory = CoverageOf(type, id);
  if (!factory) return {};
  VARIANT null;
  VariantInit(&null);
  // VariantInit leaves VT_EMPTY, which AddItem refuses with E_INVALIDARG; a new row needs VT_NULL.
  null.vt = VT_NULL;
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory->AddItem(null, &item), S_OK);
  CComPtr<ITestCoverage> coverage;
  if (item) item->QueryInterface(ITestCoverage::kIid, reinterpret_cast<void**>(&coverage));
  return coverage;
}

// Writes past the client, so no CoverReq is sent and automation objects already held aren't told.
// Status, mode and name are fixed whatever the entity; the summary test counts on the status
// Passed.
long long CoverageAtTheGateway::Cover(long long req, long long entity, const char16_t* type) {
  long long id = 0;
  requests_->Update([&](gateway::ProjectStore& store) {
    id = store.NextId(u"REQ_COVER");
    store.Insert(u"REQ_COVER", id,
                 gateway::Values{{u"RC_REQ_ID", gateway::Decimal(req)},
                  {u"RC_ENTITY_ID", gateway::Decimal(entity)},
                  {u"RC_ENTITY_TYPE", type},
                  {u"RC_COVERAGE_MODE", u"All Configurations"},
                  {u"RC_ENTITY_STATUS", u"Passed"},
                  {u"RC_ENTITY_NAME", u"Login test"}});
  });
  return id;
}

// With no such request sent, an empty record comes back, so a test that must tell the two apart
// checks Sent itself.
CFrec CoverageAtTheGateway::LastSent(std::u16string_view function) {
  const std::vector<std::u16string> sent = Sent(function);
  CFrec record(sent.empty() ? CBstr() : CBstr(sent.back()));
  record.ReadRecord();
  return record;
}

// The markers "(none)" for an object without fields and "(failed)" for a refused read keep both
// apart from a field that is merely empty.
std::u16string CoverageAtTheGateway::FieldOf(IDispatch* item, const char16_t* field) {
  CComPtr<IBaseField> fields;
  if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) return u"(none)";
  VARIANT value;
  VariantInit(&value);
  BSTR name = qv::AllocBstr(field);
  const HRESULT hr = fields->get_Field(name, &value);
  SysFreeString(name);
  std::u16string text = SUCCEEDED(hr) ? CBstr::FromVariant(value) : u"(failed)";
  VariantClear(&value);
  return text;
}

VARIANT CoverageAtTheGateway::Long(LONG n) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = n;
  return value;
}

// The string belongs to the caller, who frees it with VariantClear or hands it to something that
// does.
VARIANT CoverageAtTheGateway::Text(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = qv::AllocBstr(text);
  return value;
}

// GetErrorInfo takes the error object off the thread, so this answers once per error and must come
// right after the failing call.
std::u16string CoverageAtTheGateway::Description() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string described = text ? text : u"";
  SysFreeString(text);
  return described;
}

}  // namespace qv::testing
