/*
 * Seeds the gateway's store with tables, rows and request handlers before the project opens, then
 * registers the client factories that turn those rows into objects. The helpers of the fixture
 * read the result from both ends: some go through the connection's COM interfaces, others look
 * straight into the store or at the requests sent. Setup and teardown mirror each other, so a
 * registration added to one needs its counterpart in the other. Helpers that return ids answer -1
 * for an object they cannot read instead of stopping the test.
 */
#pragma once
// The loopback gateway's project of the business-process tests: tests 1
// (manual), 2 (a business process placing test 3's component and component
// 8) and 3 (a flow of nested groups), their components and flow rows, with
// the real test, row and component factories.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/entities/business_components/bp_params/bp_param_factories.h"
#include "client/entities/business_components/bp_tests/business_process.h"
#include "client/entities/business_components/bp_tests/rt_param.h"
#include "client/entities/business_components/bp_tests/runtime_params.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/components/component_factory.h"
#include "client/entities/business_components/flows/flow_row_factory.h"
#include "client/idl/business_process.h"
#include "client/idl/components.h"
#include "client/idl/flows.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/answer.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "client/idl/test_plan.h"
#include "tests/client/entities/business_components/components/components_fixture.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/sample_project/sample_components.h"
#include "tests/gateway/sample_project/sample_flows.h"

namespace qv::testing {

inline const std::u16string kComponent = u"ks.nb.bp-component.bpcomponent";
inline const std::u16string kGroup = u"ks.nb.bp-component.group";

// A VT_I4 variant owns nothing, so the result can be passed as a temporary and needs no
// VariantClear.
inline VARIANT Number(LONG n) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = n;
  return value;
}

class BusinessProcessAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    InstallSubscriptionRegistry();
    for (const auto& [table, columns] : gateway::SampleFlowColumns()) {
      // One column per call, because Declare takes an initializer list and these names come from a
      // container filled at run time.
      for (const std::u16string& column : columns) Declare(table.c_str(), {column.c_str()});
    }
    Declare(u"COMPONENT",
            {u"CO_ID", u"CO_NAME", u"CO_FOLDER_ID", u"CO_VER_STAMP", u"CO_IS_OBSOLETE", u"CO_FLCA_FLOW_TEST_ID"});
    Declare(u"TEST", {u"TS_TEST_ID", u"TS_NAME", u"TS_TYPE", u"TS_SUBJECT", u"TS_STEPS", u"TS_TEMPLATE",
                      u"TS_TEST_VER_STAMP"});
    // The subtypes a put checks the row's or the test's against.
    customization_->subtypes[u"BPTEST_TO_COMPONENTS"] = {{kComponent.c_str(), rowKind_}, {kGroup.c_str(), groupKind_}};
    customization_->subtypes[u"TEST"] = {{u"BUSINESS-PROCESS", processKind_}, {u"FLOW", flowKind_}};
    customization_->defaultSubtypes[u"BPTEST_TO_COMPONENTS"] = kComponent;
    // Each table has to be in the store before the inserts below put rows into it.
    store_.AddTable(gateway::TestSchema());
    gateway::AddSampleComponentTables(store_);
    gateway::AddSampleFlowTables(store_);
    // Test 3 (a flow): group 102 (order 1) holding group 104 (order 1,
    // holding 105 placing component 9) and 103 (order 2, component 8);
    // then 101 (order 2, component 7). Test 2 places test 3 through
    // component 10, which stands for it (in folder -2), and component 8
    // again.
    for (const auto& [id, name, type] : {std::tuple{1, u"Login", u"MANUAL"}, std::tuple{2, u"Order", u"BUSINESS-PROCESS"},
                                         std::tuple{3, u"Search", u"FLOW"}}) {
      store_.Insert(u"TEST", id, {{u"TS_NAME", name}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", type}, {u"TS_STEPS", u"0"},
                                  {u"TS_TEMPLATE", u"N"}, {u"TS_TEST_VER_STAMP", u"1"}});
    }
    // Component 14 is obsolete and no row places it; it is there for the test of refused
    // additions.
    for (const auto& [id, name, obsolete, flow] :
         {std::tuple{7, u"Login", u"N", u""}, std::tuple{8, u"Search", u"N", u""}, std::tuple{9, u"Pay", u"N", u""},
          std::tuple{10, u"Search flow", u"N", u"3"}, std::tuple{14, u"Old", u"Y", u""}}) {
      // The first character of flow decides the folder: an empty string starts with its
      // terminator, 0, and gives folder 4, while "3" of component 10 gives -2.
      store_.Insert(u"COMPONENT", id,
                    {{u"CO_NAME", name}, {u"CO_FOLDER_ID", *flow ? u"-2" : u"4"}, {u"CO_VER_STAMP", u"1"},
                     {u"CO_IS_OBSOLETE", obsolete}, {u"CO_FLCA_FLOW_TEST_ID", flow}});
    }
    // BC_FLC_ID names the owning test even for a nested row; the parent id is a test's or another
    // row's, as parentType says. BC_ORDER counts among rows of the same parent, so 101 and 103 can
    // both have 2.
    const auto row = [this](long long id, const char16_t* test, const char16_t* component, const char16_t* order,
                            const char16_t* parent, const char16_t* parentType, const std::u16string& subtype) {
      store_.Insert(u"BPTEST_TO_COMPONENTS", id,
                    {{u"BC_FLC_ID", test}, {u"BC_CO_ID", component}, {u"BC_ORDER", order}, {u"BC_PARENT_ID", parent},
                     {u"BC_PARENT_TYPE", parentType}, {u"BC_SUBTYPE_ID", subtype}});
    };
    // Ids run against the flow order on purpose of comparison: walking test 3 gives 102, then
    // inside it 104 with 105, then 103, and last 101. The component rows come out as 105, 103,
    // 101, which a list sorted by id would not match.
    row(101, u"3", u"7", u"2", u"3", u"TEST", kComponent);
    row(102, u"3", u"0", u"1", u"3", u"TEST", kGroup);
    row(103, u"3", u"8", u"2", u"102", u"BPTEST_TO_COMPONENTS", kComponent);
    row(104, u"3", u"0", u"1", u"102", u"BPTEST_TO_COMPONENTS", kGroup);
    row(105, u"3", u"9", u"1", u"104", u"BPTEST_TO_COMPONENTS", kComponent);
    // Row 111 reaches components 9, 8 and 7 through test 3, and row 112 reaches 8 a second time,
    // which lets a test check that a component placed twice is locked once.
    row(111, u"2", u"10", u"1", u"2", u"TEST", kComponent);
    row(112, u"2", u"8", u"2", u"2", u"TEST", kComponent);
    std::vector<gateway::SimpleKeyTable> served = gateway::SampleComponentSimpleKeyTables();
    for (gateway::SimpleKeyTable& table : gateway::SampleFlowSimpleKeyTables()) served.push_back(std::move(table));
    requests_->ServeSimpleKeyTables(gateway_, served);
    requests_->ServeTests(gateway_);
    // From here on the calls set up state outside the fixture object; TearDown undoes these five
    // in reverse order.
    RegisterTestFactory();
    RegisterComponentFactory();
    RegisterBPComponentFactory();
    RegisterBPParamFactories();
    InstallBusinessProcessPart();
  }
  void TearDown() override {
    // The base goes first, while the factories and the business-process part are still registered.
    LibrariesAtTheGateway::TearDown();
    UninstallBusinessProcessPart();
    UnregisterBPParamFactories();
    UnregisterBPComponentFactory();
    UnregisterComponentFactory();
    UnregisterTestFactory();
  }

  // Built with the fixture, so the kinds exist by the time BeforeOpeningProject maps subtypes to
  // them.
  CComPtr<IDispatch> rowKind_{new ComponentKind(kComponent.c_str())};
  CComPtr<IDispatch> groupKind_{new ComponentKind(kGroup.c_str())};
  CComPtr<IDispatch> processKind_{new ComponentKind(u"BUSINESS-PROCESS")};
  CComPtr<IDispatch> flowKind_{new ComponentKind(u"FLOW")};

  // Plain system fields of the table, which the server describes.
  void Declare(const char16_t* table, std::initializer_list<const char16_t*> columns) {
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    // Rows are appended, so a derived fixture can declare further tables after the base has
    // declared its own.
    for (const char16_t* column : columns) customization_->rows.push_back(Field(column, table, plain));
  }
  CComPtr<ITest3> TestOf(LONG id) { return ItemOf<ITest3>(ConnectionFactory(&IQvConnection13::get_TestFactory).get(), id); }
  Entries LastSent(const char16_t* function) {
    const std::vector<Entries> sent = Sent(function);
    // With nothing sent this is an empty list, so a comparison fails cleanly instead of reading
    // the back of an empty vector.
    return sent.empty() ? Entries{} : sent.back();
  }
  static std::u16string ErrorText() {
    CComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the calling thread's error object and clears it: a second call finds
    // nothing, and the text must be read on the thread that made the failing call.
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    return CBstr(text, false).Str();
  }

  // Null when the test is missing; a test without the interface, such as manual test 1, also
  // records a failure. ASSERT macros cannot be used in a function that returns a value, so callers
  // assert on the pointer.
  CComPtr<IBusinessProcess6> Flow(LONG id) {
    CComPtr<ITest3> test = TestOf(id);
    CComPtr<IBusinessProcess6> flow;
    if (test) {
      EXPECT_EQ(test->QueryInterface(IBusinessProcess6::kIid, reinterpret_cast<void**>(&flow)), S_OK);
    }
    return flow;
  }
  static LONG IdOf(IDispatch* object) {
    CComPtr<IBaseField> fields;
    if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) return -1;
    VARIANT id;
    VariantInit(&id);
    fields->get_ID(&id);
    const LONG value = id.vt == VT_I4 ? id.lVal : -1;
    VariantClear(&id);
    return value;
  }
  // Lists count from 1. An item that is no object keeps its place as -1. A null or failing list
  // looks the same as an empty one, so check the getter's result before expecting no ids.
  static std::vector<LONG> IdsOf(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return ids;
    for (LONG at = 1; at <= count; ++at) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(at, &item);
      ids.push_back(item.vt == VT_DISPATCH ? IdOf(item.pdispVal) : -1);
      VariantClear(&item);
    }
    return ids;
  }
  CComPtr<IDispatch> Component(LONG id) {
    CComPtr<IDispatch> object;
    CComPtr<IDispatch> item;
    EXPECT_EQ(connection_->get_ComponentFactory(&object), S_OK);
    CComPtr<IBaseFactory> factory;
    if (object) object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    if (factory) {
      EXPECT_EQ(factory->get_Item(Number(id), &item), S_OK);
    }
    return item;
  }
  // Asks the store, not the client object, so it shows what the server holds. False covers both no
  // lock and a lock of another user.
  bool LockedByMe(long long component) {
    const std::optional<gateway::RowLock> lock = store_.LockOf(u"COMPONENT", component);
    return lock && lock->user == u"alice";
  }
};

}  // namespace qv::testing
