// A business-process test's face at the loopback gateway over the real
// test, row and component objects: the flow order through nested groups,
// the components it adds and refuses, its groups, and the requests of the
// server's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/entities/business_components/bp_params/bp_param_factories.h"
#include "client/entities/business_components/bp_tests/business_process.h"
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
namespace {

const std::u16string kComponent = u"ks.nb.bp-component.bpcomponent";
const std::u16string kGroup = u"ks.nb.bp-component.group";

VARIANT Number(LONG n) {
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
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    for (const auto& [table, columns] : gateway::SampleFlowColumns()) {
      for (const std::u16string& column : columns) {
        customization_->rows.push_back(Field(column.c_str(), table.c_str(), plain));
      }
    }
    for (const char16_t* column : {u"CO_ID", u"CO_NAME", u"CO_FOLDER_ID", u"CO_VER_STAMP", u"CO_IS_OBSOLETE",
                                   u"CO_FLCA_FLOW_TEST_ID"}) {
      customization_->rows.push_back(Field(column, u"COMPONENT", plain));
    }
    for (const char16_t* column : {u"TS_TEST_ID", u"TS_NAME", u"TS_TYPE", u"TS_SUBJECT", u"TS_STEPS", u"TS_TEMPLATE",
                                   u"TS_TEST_VER_STAMP"}) {
      customization_->rows.push_back(Field(column, u"TEST", plain));
    }
    // The subtypes a put checks the row's or the test's against.
    customization_->subtypes[u"BPTEST_TO_COMPONENTS"] = {{kComponent.c_str(), rowKind_}, {kGroup.c_str(), groupKind_}};
    customization_->subtypes[u"TEST"] = {{u"BUSINESS-PROCESS", processKind_}, {u"FLOW", flowKind_}};
    customization_->defaultSubtypes[u"BPTEST_TO_COMPONENTS"] = kComponent;
    store_.AddTable(gateway::TestSchema());
    gateway::AddSampleComponentTables(store_);
    gateway::AddSampleFlowTables(store_);
    // Test 3 (a flow): group 102 (order 1) holding group 104 (order 1,
    // holding 105 placing component 9) and 103 (order 2, component 8);
    // then 101 (order 2, component 7). Test 2 places test 3 through
    // component 10, which stands for it, and component 8 again.
    for (const auto& [id, name, type] : {std::tuple{1, u"Login", u"MANUAL"}, std::tuple{2, u"Order", u"BUSINESS-PROCESS"},
                                         std::tuple{3, u"Search", u"FLOW"}}) {
      store_.Insert(u"TEST", id, {{u"TS_NAME", name}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", type}, {u"TS_STEPS", u"0"},
                                  {u"TS_TEMPLATE", u"N"}, {u"TS_TEST_VER_STAMP", u"1"}});
    }
    for (const auto& [id, name, obsolete, flow] :
         {std::tuple{7, u"Login", u"N", u""}, std::tuple{8, u"Search", u"N", u""}, std::tuple{9, u"Pay", u"N", u""},
          std::tuple{10, u"Search flow", u"N", u"3"}, std::tuple{14, u"Old", u"Y", u""}}) {
      store_.Insert(u"COMPONENT", id,
                    {{u"CO_NAME", name}, {u"CO_FOLDER_ID", u"4"}, {u"CO_VER_STAMP", u"1"}, {u"CO_IS_OBSOLETE", obsolete},
                     {u"CO_FLCA_FLOW_TEST_ID", flow}});
    }
    const auto row = [this](long long id, const char16_t* test, const char16_t* component, const char16_t* order,
                            const char16_t* parent, const char16_t* parentType, const std::u16string& subtype) {
      store_.Insert(u"BPTEST_TO_COMPONENTS", id,
                    {{u"BC_FLC_ID", test}, {u"BC_CO_ID", component}, {u"BC_ORDER", order}, {u"BC_PARENT_ID", parent},
                     {u"BC_PARENT_TYPE", parentType}, {u"BC_SUBTYPE_ID", subtype}});
    };
    row(101, u"3", u"7", u"2", u"3", u"TEST", kComponent);
    row(102, u"3", u"0", u"1", u"3", u"TEST", kGroup);
    row(103, u"3", u"8", u"2", u"102", u"BPTEST_TO_COMPONENTS", kComponent);
    row(104, u"3", u"0", u"1", u"102", u"BPTEST_TO_COMPONENTS", kGroup);
    row(105, u"3", u"9", u"1", u"104", u"BPTEST_TO_COMPONENTS", kComponent);
    row(111, u"2", u"10", u"1", u"2", u"TEST", kComponent);
    row(112, u"2", u"8", u"2", u"2", u"TEST", kComponent);
    std::vector<gateway::SimpleKeyTable> served = gateway::SampleComponentSimpleKeyTables();
    for (gateway::SimpleKeyTable& table : gateway::SampleFlowSimpleKeyTables()) served.push_back(std::move(table));
    requests_->ServeSimpleKeyTables(gateway_, served);
    requests_->ServeTests(gateway_);
    RegisterTestFactory();
    RegisterComponentFactory();
    RegisterBPComponentFactory();
    RegisterBPParamFactories();
    InstallBusinessProcessPart();
  }
  void TearDown() override {
    LibrariesAtTheGateway::TearDown();
    UninstallBusinessProcessPart();
    UnregisterBPParamFactories();
    UnregisterBPComponentFactory();
    UnregisterComponentFactory();
    UnregisterTestFactory();
  }

  CComPtr<IDispatch> rowKind_{new ComponentKind(kComponent.c_str())};
  CComPtr<IDispatch> groupKind_{new ComponentKind(kGroup.c_str())};
  CComPtr<IDispatch> processKind_{new ComponentKind(u"BUSINESS-PROCESS")};
  CComPtr<IDispatch> flowKind_{new ComponentKind(u"FLOW")};

  CComPtr<ITest3> TestOf(LONG id) { return ItemOf<ITest3>(ConnectionFactory(&IQvConnection13::get_TestFactory).get(), id); }
  Entries LastSent(const char16_t* function) {
    const std::vector<Entries> sent = Sent(function);
    return sent.empty() ? Entries{} : sent.back();
  }
  static std::u16string ErrorText() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    return CBstr(text, false).Str();
  }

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
  bool LockedByMe(long long component) {
    const std::optional<gateway::RowLock> lock = store_.LockOf(u"COMPONENT", component);
    return lock && lock->user == u"alice";
  }
};

TEST_F(BusinessProcessAtTheGateway, OnlyBusinessProcessTypesHaveTheFaceAndItSharesTheTest) {
  CComPtr<ITest3> manual = TestOf(1);
  ASSERT_TRUE(manual);
  CComPtr<IBusinessProcess6> none;
  EXPECT_EQ(manual->QueryInterface(IBusinessProcess6::kIid, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  store_.Update(u"TEST", 3, u"TS_TYPE", u"flow");
  CComPtr<ITest3> test = TestOf(3);
  ASSERT_TRUE(test);
  ASSERT_TRUE(SUCCEEDED(test->Refresh()));
  CComPtr<IBusinessProcess6> flow;
  ASSERT_EQ(test->QueryInterface(IBusinessProcess6::kIid, reinterpret_cast<void**>(&flow)), S_OK);
  // A change made through one face is the other's before any post.
  const CBstr checkout(u"Checkout");
  ASSERT_EQ(flow->put_Name(checkout), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(test->get_Name(&name), S_OK);
  EXPECT_EQ(CBstr(name, false).Str(), u"Checkout");
  BSTR script = nullptr;
  EXPECT_EQ(flow->get_HtmlScript(&script), E_NOTIMPL);
  EXPECT_EQ(flow->Unload(), S_OK);
}

TEST_F(BusinessProcessAtTheGateway, TheFlowListsComponentRowsInOrderWithGroupsExpandedInPlace) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IList> rows;
  ASSERT_EQ(flow->get_BPComponents(&rows), S_OK);
  EXPECT_EQ(IdsOf(rows.get()), (std::vector<LONG>{105, 103, 101}));
  VARIANT_BOOL withFlows = VARIANT_FALSE;
  ASSERT_EQ(flow->get_IsWithFlows(&withFlows), S_OK);
  EXPECT_EQ(withFlows, VARIANT_TRUE);  // a flow test itself
  CComPtr<IBusinessProcess6> placing = Flow(2);
  ASSERT_TRUE(placing);
  ASSERT_EQ(placing->get_IsWithFlows(&withFlows), S_OK);
  EXPECT_EQ(withFlows, VARIANT_TRUE);  // component 10 stands for test 3
}

TEST_F(BusinessProcessAtTheGateway, GroupsAreHandedOutByIdAndTheirRowsFindThem) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IBPGroup> group;
  EXPECT_EQ(flow->get_GroupByID(-1, &group), E_INVALIDARG);
  EXPECT_FALSE(group);
  ASSERT_EQ(flow->get_GroupByID(102, &group), S_OK);
  CComPtr<IList> members;
  ASSERT_EQ(group->get_BPComponents(&members), S_OK);
  EXPECT_EQ(IdsOf(members.get()), (std::vector<LONG>{104, 103}));
  // A row inside a group hands out its group; a row of the test none.
  CComPtr<IDispatch> inner;
  ASSERT_EQ(flow->get_BPComponentByID(103, &inner), S_OK);
  CComPtr<IBPComponent2> row;
  ASSERT_EQ(inner->QueryInterface(IBPComponent2::kIid, reinterpret_cast<void**>(&row)), S_OK);
  CComPtr<IDispatch> holder;
  ASSERT_EQ(row->get_Group(&holder), S_OK);
  CComPtr<IBPGroup> held;
  ASSERT_TRUE(holder);
  ASSERT_EQ(holder->QueryInterface(IBPGroup::kIid, reinterpret_cast<void**>(&held)), S_OK);
  LONG heldId = 0;
  EXPECT_EQ(held->get_ID(&heldId), S_OK);
  EXPECT_EQ(heldId, 102);
  // Moving the row out of the group puts it under the test.
  const HRESULT moved = group->DeleteBPComponent(inner.get());
  ASSERT_TRUE(SUCCEEDED(moved)) << std::hex << moved << " " << qv::text::Utf16ToUtf8(ErrorText());
  const auto answer =
      store_.RunStatement(u"SELECT BC_PARENT_TYPE, BC_PARENT_ID FROM BPTEST_TO_COMPONENTS WHERE BC_ID = 103");
  ASSERT_EQ(answer.rows.size(), 1u);
  EXPECT_EQ(answer.rows[0], (std::vector<std::u16string>{u"TEST", u"3"}));
  CComPtr<IDispatch> top;
  ASSERT_EQ(row->get_Group(&top), S_FALSE);
  EXPECT_FALSE(top);
  EXPECT_EQ(group->AddBPComponent(Component(7).get()), E_INVALIDARG);
}

TEST_F(BusinessProcessAtTheGateway, AddingAComponentAppendsARowAndRefusesAnObsoleteOne) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IDispatch> added;
  EXPECT_EQ(flow->AddBPComponent(Component(14).get(), &added), qv::core::ProductHResult(6002));
  EXPECT_FALSE(added);
  EXPECT_EQ(ErrorText(), u"Cannot perform this action on obsolete component.");
  EXPECT_EQ(flow->AddBPComponent(nullptr, &added), E_POINTER);
  ASSERT_EQ(flow->AddBPComponent(Component(9).get(), &added), S_OK);
  const LONG id = IdOf(added.get());
  ASSERT_GT(id, 0);
  const Entries sent = LastSent(u"PostSimpleKeyEntity");
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<std::u16string, std::u16string>{u"BC_FLC_ID", u"3"}), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<std::u16string, std::u16string>{u"OWNER_TYPE", u"TEST"}),
            sent.end());
  ASSERT_EQ(flow->DeleteBPComponent(added.get()), S_OK);
  CComPtr<IList> rows;
  ASSERT_EQ(flow->get_BPComponents(&rows), S_OK);
  EXPECT_EQ(IdsOf(rows.get()), (std::vector<LONG>{105, 103, 101}));
}

TEST_F(BusinessProcessAtTheGateway, DeletingAGroupGivesItsRowsBackFirst) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IBPGroup> group;
  ASSERT_EQ(flow->get_GroupByID(104, &group), S_OK);
  CComPtr<IDispatch> row;
  ASSERT_EQ(flow->get_BPComponentByID(101, &row), S_OK);
  ASSERT_TRUE(SUCCEEDED(group->AddBPComponent(row.get())));
  CComPtr<IList> members;
  ASSERT_EQ(group->get_BPComponents(&members), S_OK);
  EXPECT_EQ(IdsOf(members.get()), (std::vector<LONG>{105, 101}));
  const LONG id = 104;
  // Anything but a group is refused; the group's rows go back to the test
  // before its row is removed.
  EXPECT_EQ(flow->DeleteGroup(row.get()), E_INVALIDARG);
  ASSERT_EQ(flow->DeleteGroup(group.get()), S_OK);
  EXPECT_FALSE(store_.HasRow(u"BPTEST_TO_COMPONENTS", id));
  EXPECT_EQ(store_
                .RunStatement(u"SELECT BC_PARENT_TYPE, BC_PARENT_ID FROM BPTEST_TO_COMPONENTS "
                              u"WHERE BC_ID IN (101, 105) ORDER BY BC_ID")
                .rows,
            (std::vector<std::vector<std::u16string>>{{u"TEST", u"3"}, {u"TEST", u"3"}}));
  // The factory handed out keeps its items from posting on their own.
  CComPtr<IDispatch> made;
  ASSERT_EQ(flow->get_BPComponentFactory(&made), S_OK);
  CComPtr<IBaseFactory> rows;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&rows)), S_OK);
  CComPtr<IBaseField> item = ItemOf<IBaseField>(rows.get(), 101);
  ASSERT_TRUE(item);
  VARIANT_BOOL autoPost = VARIANT_TRUE;
  ASSERT_EQ(item->get_AutoPost(&autoPost), S_OK);
  EXPECT_EQ(autoPost, VARIANT_FALSE);
}

TEST_F(BusinessProcessAtTheGateway, ANewGroupIsAPostedGroupRowOfTheTest) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IBPGroup> group;
  ASSERT_EQ(flow->AddGroup(&group), S_OK);
  LONG id = 0;
  ASSERT_EQ(group->get_ID(&id), S_OK);
  ASSERT_GT(id, 0);
  EXPECT_EQ(store_
                .RunStatement(u"SELECT BC_SUBTYPE_ID, BC_PARENT_TYPE, BC_PARENT_ID FROM BPTEST_TO_COMPONENTS "
                              u"WHERE BC_ID = " +
                              qv::text::Utf8ToUtf16(std::to_string(id)))
                .rows,
            (std::vector<std::vector<std::u16string>>{{kGroup, u"TEST", u"3"}}));
  CComPtr<IList> members;
  ASSERT_EQ(group->get_BPComponents(&members), S_OK);
  EXPECT_EQ(IdsOf(members.get()), std::vector<LONG>{});
}

TEST_F(BusinessProcessAtTheGateway, LockingTakesEveryComponentOrNoneAndFollowsPlacedFlowsOnce) {
  // Test 2 places 10 (standing for test 3, which uses 9, 8 and 7) and 8
  // again: each is locked once.
  CComPtr<IBusinessProcess6> flow = Flow(2);
  ASSERT_TRUE(flow);
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(flow->LockComponents(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  for (long long component : {7, 8, 9, 10}) EXPECT_TRUE(LockedByMe(component)) << component;
  std::size_t eights = 0;
  for (const Entries& sent : Sent(u"ObjectLock")) {
    if (sent == Entries{{u"TYPE", u"COMPONENT"}, {u"KEY", u"8"}} ||
        (sent.size() >= 2 && sent[0].second == u"COMPONENT" && sent[1].second == u"8")) {
      ++eights;
    }
  }
  EXPECT_EQ(eights, 1u);
  ASSERT_EQ(flow->UnlockALLComponents(), S_OK);
  // 10 stands for flow 3 and keeps its lock until that flow is posted.
  for (long long component : {7, 8, 9}) EXPECT_FALSE(LockedByMe(component)) << component;

  // Another user holds 9: the call fails with the server's error and lets
  // go of the ones it took before (7 and 8, taken in the order of ids).
  ASSERT_TRUE(store_.Lock(u"COMPONENT", 9, {u"bob", u"bob-pc"}, std::nullopt, {}).locked);
  CComPtr<IBusinessProcess6> again = Flow(3);
  ASSERT_TRUE(again);
  EXPECT_EQ(HRESULT_CODE(again->LockComponents(&locked)), 10720);
  EXPECT_EQ(locked, VARIANT_FALSE);
  for (long long component : {7, 8}) EXPECT_FALSE(LockedByMe(component)) << component;
}

TEST_F(BusinessProcessAtTheGateway, ServerChecksSendTheTestAndReadTheirAnswers) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  struct Case {
    const char16_t* function;
    std::u16string answer;
    std::vector<std::pair<std::u16string, std::u16string>> sent;
  };
  CFrec timestamp;
  timestamp.Add(u"LAST_TIME_STAMP", u"2026-12-17 10:00");
  CFrec support;
  support.Add(u"SUPPORT_BRP_AUTOMATION", u"y");
  const Case cases[] = {
      {u"GetFlcTimestamp", timestamp.WriteText().Str(), {{u"IDS", u"3"}, {u"FIELD", u"CO_VER_STAMP"}}},
      {u"CheckAllComponentsInTestSupportBRPAutomation", support.WriteText().Str(), {{u"IDS", u"3"}}},
      {u"ValidateBusinessProcess", u"Row 101 has no iterations", {{u"IDS", u"3"}}},
      {u"GenerateTestInstanceXML", u"<Test/>", {{u"ID", u"3"}, {u"DEBUG", u"Y"}, {u"TEST_INSTANCE", u"9"}}},
  };
  for (const Case& c : cases) {
    const std::u16string answer = c.answer;
    gateway_.Handle(c.function, [answer](const gateway::GatewayRequest&) { return gateway::Answer().Text(answer); });
  }
  BSTR text = nullptr;
  const CBstr field(u"CO_VER_STAMP");
  ASSERT_EQ(flow->GetLastTimestamp(field, &text), S_OK);
  EXPECT_EQ(CBstr(text, false).Str(), u"2026-12-17 10:00");
  VARIANT_BOOL all = VARIANT_FALSE;
  ASSERT_EQ(flow->get_AreAllComponentsInTestSupportBRPAutomation(&all), S_OK);
  EXPECT_EQ(all, VARIANT_TRUE);
  ASSERT_EQ(flow->ValidateBusinessProcess(&text), S_OK);
  EXPECT_EQ(CBstr(text, false).Str(), u"Row 101 has no iterations");
  ASSERT_EQ(flow->GenerateXMLDescriptionForInstance(VARIANT_FALSE, 9, &text), S_OK);
  EXPECT_EQ(CBstr(text, false).Str(), u"<Test/>");
  for (const Case& c : cases) {
    EXPECT_EQ(LastSent(c.function), Entries(c.sent.begin(), c.sent.end())) << qv::text::Utf16ToUtf8(c.function);
  }
}

}  // namespace
}  // namespace qv::testing
