// A business-process test's face at the loopback gateway over the real
// test, row and component objects: the flow order through nested groups,
// the components it adds and refuses, its groups, and the requests of the
// server's checks.
#include "tests/client/entities/business_components/bp_tests/business_process_fixture.h"

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

#include "client/entities/business_components/bp_tests/runtime_params.h"
#include "platform/com/module_lock.h"

namespace qv::testing {
namespace {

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
  // Both faces may be handed between threads as they are.
  CComPtr<IUnknown> marshaler;
  EXPECT_EQ(flow->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshaler)), S_OK);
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

// A group object is made for any id without asking the server: deleting
// one whose row is a component row, or no row at all, is refused and
// leaves every row and its iterations where they were.
TEST_F(BusinessProcessAtTheGateway, DeletingAGroupWhoseRowIsNoGroupRemovesNothing) {
  store_.Insert(u"BP_ITERATION", 201, {{u"BPI_BPC_ID", u"101"}, {u"BPI_ORDER", u"1"}});
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  const auto rows = [this] {
    return store_.RunStatement(u"SELECT BC_ID, BC_PARENT_TYPE, BC_PARENT_ID FROM BPTEST_TO_COMPONENTS ORDER BY BC_ID")
        .rows;
  };
  const auto before = rows();
  const std::pair<LONG, std::optional<HRESULT>> cases[] = {{101, E_INVALIDARG}, {105, E_INVALIDARG}, {999, {}}};
  for (const auto& [id, refusal] : cases) {
    CComPtr<IBPGroup> group;
    ASSERT_EQ(flow->get_GroupByID(id, &group), S_OK);
    const HRESULT hr = flow->DeleteGroup(group.get());
    EXPECT_TRUE(FAILED(hr)) << id;
    if (refusal) {
      EXPECT_EQ(hr, *refusal) << id;
    }
    EXPECT_EQ(rows(), before) << id;
  }
  EXPECT_TRUE(store_.HasRow(u"BP_ITERATION", 201));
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

// A component the user locked before the call answers its lock without a
// request; when another component is refused, only the locks the call took
// are given back.
TEST_F(BusinessProcessAtTheGateway, ARefusedLockKeepsTheLocksHeldBeforeTheCall) {
  CComPtr<IDispatch> object = Component(7);
  ASSERT_TRUE(object);
  CComPtr<IComponent> seven;
  ASSERT_EQ(object->QueryInterface(IComponent::kIid, reinterpret_cast<void**>(&seven)), S_OK);
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(seven->LockObject(&changed), S_OK);
  ASSERT_TRUE(LockedByMe(7));
  ASSERT_TRUE(store_.Lock(u"COMPONENT", 9, {u"bob", u"bob-pc"}, std::nullopt, {}).locked);
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(HRESULT_CODE(flow->LockComponents(&locked)), 10720);
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_TRUE(LockedByMe(7));
  EXPECT_FALSE(LockedByMe(8));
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

// A test known by a temporary (negative) id is read from the server by its
// id first, and a failed read sends no description request.
TEST_F(BusinessProcessAtTheGateway, ATestKnownByATemporaryIdIsReadBeforeItIsDescribed) {
  store_.Insert(u"TEST", -5, {{u"TS_NAME", u"Draft"}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", u"FLOW"}, {u"TS_STEPS", u"0"},
                              {u"TS_TEMPLATE", u"N"}, {u"TS_TEST_VER_STAMP", u"1"}});
  gateway_.Handle(u"GenerateTestInstanceXML",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"<Test/>"); });
  const auto functionsSince = [this](std::size_t mark) {
    std::vector<std::u16string> names;
    const auto& requests = gateway_.Log().Requests();
    for (std::size_t i = mark; i < requests.size(); ++i) {
      if (requests[i].call) names.push_back(requests[i].call->function);
    }
    return names;
  };
  CComPtr<IBusinessProcess6> stored = Flow(3);
  CComPtr<IBusinessProcess6> draft = Flow(-5);
  ASSERT_TRUE(stored && draft);
  BSTR xml = nullptr;
  std::size_t mark = gateway_.Log().Requests().size();
  ASSERT_EQ(stored->GenerateXMLDescription(VARIANT_TRUE, &xml), S_OK);
  EXPECT_EQ(CBstr(xml, false).Str(), u"<Test/>");
  EXPECT_EQ(functionsSince(mark), std::vector<std::u16string>{u"GenerateTestInstanceXML"});

  mark = gateway_.Log().Requests().size();
  ForgetSent();
  ASSERT_EQ(draft->GenerateXMLDescription(VARIANT_TRUE, &xml), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(CBstr(xml, false).Str(), u"<Test/>");
  EXPECT_EQ(functionsSince(mark), (std::vector<std::u16string>{u"GetTestValue", u"GenerateTestInstanceXML"}));
  EXPECT_EQ(LastSent(u"GenerateTestInstanceXML"),
            (Entries{{u"ID", u"-5"}, {u"DEBUG", u"Y"}, {u"SHOW_DESIGN_STEPS", u"Y"}}));

  // Gone from the server: the read fails and nothing is described.
  store_.Delete(u"TEST", -5);
  mark = gateway_.Log().Requests().size();
  EXPECT_TRUE(FAILED(draft->GenerateXMLDescription(VARIANT_FALSE, &xml)));
  EXPECT_EQ(xml, nullptr);
  EXPECT_EQ(functionsSince(mark), std::vector<std::u16string>{u"GetTestValue"});
}

TEST(RuntimeParameterNames, FieldsAndReferencesReadAsTheOlderModelWroteThem) {
  const std::pair<const char16_t*, const char16_t*> columns[] = {
      {u"RTP_ID", u"TP_ID"},       {u"rtp_test_id", u"TP_TEST_ID"},          {u"RTP_NAME", u"TP_NAME"},
      {u"RTP_DESC", u"TP_DESCRIPTION"}, {u"RTP_DEFAULT_VALUE", u"TP_DEFAULT_VALUE"},
      {u"Rtp_Flca_Long_Value", u"TP_DEFAULT_VALUE"}, {u"RTP_ORDER", u"TP_ORDER"},
      {u"RTP_VALUE_TYPE", u"RTP_VALUE_TYPE"}, {u"TP_REF_COUNT", u"TP_REF_COUNT"}};
  for (const auto& [field, column] : columns) {
    EXPECT_EQ(bp_tests::MapRTParamFieldName(CBstr(field)).Str(), column) << qv::text::Utf16ToUtf8(field);
  }
  const std::pair<const char16_t*, bool> references[] = {
      {u"{P1}", true}, {u"{}", true}, {u"P1", false}, {u"{P1} ", false}, {u" {P1}", false}, {u"{", false}, {u"", false}};
  for (const auto& [value, braced] : references) {
    EXPECT_EQ(bp_tests::IsBracedReference(value), braced) << qv::text::Utf16ToUtf8(value);
  }
  EXPECT_EQ(bp_tests::StripBraces(u"{P1}"), u"P1");
}

// The flow test 3 with its parameters served: PARAM1 (31) is stored.
class RuntimeParametersAtTheGateway : public BusinessProcessAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    BusinessProcessAtTheGateway::BeforeOpeningProject();
    Declare(u"TEST_PARAMS", {u"TP_ID", u"TP_TEST_ID", u"TP_NAME", u"TP_DESCRIPTION", u"TP_DEFAULT_VALUE",
                             u"TP_REF_COUNT", u"TP_ORDER"});
    store_.AddTable(gateway::TestParamsSchema());
    store_.Insert(u"TEST_PARAMS", 31,
                  {{u"TP_TEST_ID", u"3"}, {u"TP_NAME", u"PARAM1"}, {u"TP_DESCRIPTION", u"old"},
                   {u"TP_DEFAULT_VALUE", u"a"}, {u"TP_REF_COUNT", u"0"}, {u"TP_ORDER", u"1"}});
    store_.Insert(u"TEST_PARAMS", 32, {{u"TP_TEST_ID", u"3"}, {u"TP_NAME", u""}, {u"TP_REF_COUNT", u"0"}});
    requests_->ServeSimpleKeyTables(gateway_, {{u"TEST_PARAMS", u"TP_TEST_ID", u""}});
    RegisterParameterFactories();
  }
  void TearDown() override {
    BusinessProcessAtTheGateway::TearDown();
    UnregisterParameterFactories();
  }

  std::vector<std::vector<std::u16string>> StoredParams(LONG test = 3) {
    return store_
        .RunStatement(u"SELECT TP_NAME, TP_DESCRIPTION, TP_DEFAULT_VALUE, TP_ORDER FROM TEST_PARAMS "
                      u"WHERE TP_TEST_ID = " +
                      std::u16string(CBstr(test).View()) + u" ORDER BY TP_ID")
        .rows;
  }
  static CComPtr<IRTParam> RTParamAt(IList* list, LONG at) {
    VARIANT item;
    VariantInit(&item);
    CComPtr<IRTParam> param;
    if (list && SUCCEEDED(list->get_Item(at, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IRTParam::kIid, reinterpret_cast<void**>(&param));
    }
    VariantClear(&item);
    return param;
  }
  static std::u16string FieldText(IBaseField* param, const char16_t* name) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = param->get_Field(CBstr(name), &value);
    const std::u16string text = SUCCEEDED(hr) ? CBstr::FromVariant(value) : u"<failed>";
    VariantClear(&value);
    return text;
  }
  size_t PostsSent() { return Sent(u"PostSimpleKeyEntity").size(); }
};

TEST_F(RuntimeParametersAtTheGateway, StoredParametersReadAndWriteThroughTheOlderNames) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IList> params;
  ASSERT_EQ(flow->get_RTParameters(&params), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  LONG count = 0;
  ASSERT_EQ(params->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  CComPtr<IRTParam> stored = RTParamAt(params.get(), 1);
  ASSERT_TRUE(stored);
  // The value type has no column: the parameter is not asked.
  EXPECT_EQ(FieldText(stored.get(), u"rtp_value_type"), u"String");
  EXPECT_EQ(FieldText(stored.get(), u"RTP_DESC"), u"old");
  EXPECT_EQ(FieldText(stored.get(), u"RTP_FLCA_LONG_VALUE"), u"a");
  EXPECT_EQ(FieldText(stored.get(), u"TP_NAME"), u"PARAM1");
  BSTR text = nullptr;
  EXPECT_EQ(stored->get_ValueType(&text), S_OK);
  EXPECT_EQ(CBstr(text, false).Str(), u"String");
  CComPtr<IParameterGroupMember> member;
  ASSERT_EQ(stored->QueryInterface(IParameterGroupMember::kIid, reinterpret_cast<void**>(&member)), S_OK);
  VARIANT_BOOL subGroup = VARIANT_TRUE;
  EXPECT_EQ(member->get_IsSubGroup(&subGroup), S_OK);
  EXPECT_EQ(subGroup, VARIANT_FALSE);
  CComPtr<IUnknown> marshaler;
  EXPECT_EQ(stored->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshaler)), S_OK);
  // A stored parameter takes every write to the server at once.
  ASSERT_EQ(stored->put_Order(3), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  ASSERT_EQ(stored->put_Desc(CBstr(u"new")), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(StoredParams()[0], (std::vector<std::u16string>{u"PARAM1", u"new", u"a", u"3"}));
  // No name: S_FALSE and no text.
  CComPtr<IRTParam> unnamed = RTParamAt(params.get(), 2);
  ASSERT_TRUE(unnamed);
  text = nullptr;
  EXPECT_EQ(unnamed->get_Name(&text), S_FALSE);
  EXPECT_EQ(text, nullptr);
}

TEST_F(RuntimeParametersAtTheGateway, AddedParametersWaitForSaveWhichMergesNamesakesIntoTheStoredOne) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  // Nothing loaded: nothing to store, nothing sent.
  size_t posts = PostsSent();
  EXPECT_EQ(flow->Save(), S_OK);
  EXPECT_EQ(PostsSent(), posts);
  ASSERT_EQ(flow->Load(), S_OK);
  struct Added {
    const char16_t* name;
    const char16_t* desc;
    const char16_t* value;
    LONG order;
  };
  // Two of PARAM1's name: both merge into it, the later values last.
  const Added added[] = {{u"Param1", u"first", u"b", 4}, {u"Other", u"made", u"c", 5}, {u"param1", u"second", u"d", 6}};
  std::vector<CComPtr<IRTParam>> made;
  for (const Added& a : added) {
    CComPtr<IRTParam> param;
    ASSERT_EQ(flow->AddRTParam(&param), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    ASSERT_EQ(param->put_Name(CBstr(a.name)), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    ASSERT_EQ(param->put_Desc(CBstr(a.desc)), S_OK);
    ASSERT_EQ(param->put_Value(CBstr(a.value)), S_OK);
    ASSERT_EQ(param->put_Order(a.order), S_OK);
    ASSERT_EQ(param->Post(), S_OK);
    made.push_back(param);
  }
  // Not stored yet: every write and post stayed in the client.
  EXPECT_EQ(PostsSent(), posts);
  EXPECT_EQ(StoredParams().size(), 2u);
  CComPtr<IList> listed;
  ASSERT_EQ(flow->get_RTParameters(&listed), S_OK);
  LONG count = 0;
  ASSERT_EQ(listed->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // A second face over the same test shares the cache.
  CComPtr<IBusinessProcess6> again = Flow(3);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->Save(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(StoredParams(), (std::vector<std::vector<std::u16string>>{{u"PARAM1", u"second", u"d", u"6"},
                                                                      {u"", u"", u"", u""},
                                                                      {u"Other", u"made", u"c", u"5"}}));
  // The cache is empty again: a further Save sends nothing.
  posts = PostsSent();
  EXPECT_EQ(flow->Save(), S_OK);
  EXPECT_EQ(PostsSent(), posts);
}

// Save stores what it merged in one request and what it creates in
// another, whatever the number of parameters.
TEST_F(RuntimeParametersAtTheGateway, SaveStoresTheMergedAndTheNewParametersOneListEach) {
  // Test 3 stores PARAM1, test 2 no parameter.
  struct Case {
    LONG test;
    std::vector<const char16_t*> added;
    size_t requests;
    std::vector<std::vector<std::u16string>> stored;
  };
  const Case cases[] = {
      {3,
       {u"Param1", u"Other", u"Third"},
       2,
       {{u"PARAM1", u"Param1 desc", u"Param1 value", u"1"},
        {u"", u"", u"", u""},
        {u"Other", u"Other desc", u"Other value", u"2"},
        {u"Third", u"Third desc", u"Third value", u"3"}}},
      {2, {u"New1", u"New2"}, 1, {{u"New1", u"New1 desc", u"New1 value", u"1"}, {u"New2", u"New2 desc", u"New2 value", u"2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.added.front()));
    CComPtr<IBusinessProcess6> flow = Flow(c.test);
    ASSERT_TRUE(flow);
    ASSERT_EQ(flow->Load(), S_OK);
    LONG order = 0;
    for (const char16_t* name : c.added) {
      CComPtr<IRTParam> param;
      ASSERT_EQ(flow->AddRTParam(&param), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
      const std::u16string text(name);
      ASSERT_EQ(param->put_Name(CBstr(text)), S_OK);
      ASSERT_EQ(param->put_Desc(CBstr(text + u" desc")), S_OK);
      ASSERT_EQ(param->put_Value(CBstr(text + u" value")), S_OK);
      ASSERT_EQ(param->put_Order(++order), S_OK);
    }
    const size_t posts = PostsSent();
    ASSERT_EQ(flow->Save(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    EXPECT_EQ(PostsSent() - posts, c.requests);
    EXPECT_EQ(StoredParams(c.test), c.stored);
    // Nothing is left to store.
    EXPECT_EQ(flow->Save(), S_OK);
    EXPECT_EQ(PostsSent() - posts, c.requests);
  }
}

// A refused save stores none of the new parameters and keeps them all, so
// that once the refusal is mended a second save stores each of them once.
TEST_F(RuntimeParametersAtTheGateway, ARefusedSaveStoresNothingAndKeepsEveryParameterForTheNext) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  ASSERT_EQ(flow->Load(), S_OK);
  std::vector<CComPtr<IRTParam>> made;
  for (const char16_t* name : {u"Good", u"Twin", u"TWIN"}) {
    CComPtr<IRTParam> param;
    ASSERT_EQ(flow->AddRTParam(&param), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    ASSERT_EQ(param->put_Name(CBstr(name)), S_OK);
    made.push_back(param);
  }
  const size_t posts = PostsSent();
  const std::vector<std::vector<std::u16string>> before = StoredParams();
  EXPECT_TRUE(FAILED(flow->Save()));
  EXPECT_EQ(ErrorText(), u"A Parameter with this name already exists.");
  EXPECT_EQ(PostsSent() - posts, 1u);
  EXPECT_EQ(StoredParams(), before);
  ASSERT_EQ(made[2]->put_Name(CBstr(u"Twin2")), S_OK);
  ASSERT_EQ(flow->Save(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  std::vector<std::u16string> names;
  for (const std::vector<std::u16string>& row : StoredParams()) names.push_back(row[0]);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"PARAM1", u"", u"Good", u"Twin", u"Twin2"}));
  EXPECT_EQ(PostsSent() - posts, 2u);
}

// What a parameter takes while Save's request is on the wire (an edit of a
// parameter being stored, a parameter added and named) was not in that
// request: the next Save sends it, and only that. The answer of Save's
// request waits at a gate, its rows already stored, while the test thread
// acts. (The list's first item is held by its own send while the request
// is out: the edit is made on another.)
TEST_F(RuntimeParametersAtTheGateway, WhatChangesWhileSaveIsOnTheWireIsSentByTheNextSave) {
  using Rows = std::vector<std::vector<std::u16string>>;
  const auto write = [](IRTParam* param, const char16_t* name, const char16_t* desc, LONG order) {
    if (name) {
      EXPECT_EQ(param->put_Name(CBstr(name)), S_OK);
    }
    EXPECT_EQ(param->put_Desc(CBstr(desc)), S_OK);
    EXPECT_EQ(param->put_Value(CBstr(u"v")), S_OK);
    EXPECT_EQ(param->put_Order(order), S_OK);
  };
  struct Case {
    const char* gate;
    std::vector<const char16_t*> added;
    // Done on the test thread while the request waits, given the
    // parameters being stored.
    std::function<void(IBusinessProcess6* flow, const std::vector<CComPtr<IRTParam>>& stored)> duringThePost;
    Rows afterTheFirst;
    Rows afterTheNext;
  };
  const Case cases[] = {
      {"edited on the wire",
       {u"Fresh", u"Second"},
       [&](IBusinessProcess6*, const std::vector<CComPtr<IRTParam>>& stored) {
         write(stored[1].get(), nullptr, u"edited on the wire", 2);
       },
       {{u"Fresh", u"before", u"v", u"1"}, {u"Second", u"before", u"v", u"1"}},
       {{u"Fresh", u"before", u"v", u"1"}, {u"Second", u"edited on the wire", u"v", u"2"}}},
      {"added on the wire",
       {u"Early"},
       [&](IBusinessProcess6* flow, const std::vector<CComPtr<IRTParam>>&) {
         CComPtr<IRTParam> late;
         ASSERT_EQ(flow->AddRTParam(&late), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
         write(late.get(), u"Late", u"added on the wire", 3);
       },
       {{u"Fresh", u"before", u"v", u"1"},
        {u"Second", u"edited on the wire", u"v", u"2"},
        {u"Early", u"before", u"v", u"1"}},
       {{u"Fresh", u"before", u"v", u"1"},
        {u"Second", u"edited on the wire", u"v", u"2"},
        {u"Early", u"before", u"v", u"1"},
        {u"Late", u"added on the wire", u"v", u"3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate);
    // Test 2 stores no parameter of its own.
    CComPtr<IBusinessProcess6> flow = Flow(2);
    ASSERT_TRUE(flow);
    ASSERT_EQ(flow->Load(), S_OK);
    std::vector<CComPtr<IRTParam>> params;
    for (const char16_t* name : c.added) {
      CComPtr<IRTParam> param;
      ASSERT_EQ(flow->AddRTParam(&param), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
      write(param.get(), name, u"before", 1);
      params.push_back(param);
    }
    // The first list post from now on answers only once the gate opens.
    const gateway::Handler stores = gateway_.HandlerOf(u"PostSimpleKeyEntity");
    auto first = std::make_shared<std::atomic<bool>>(true);
    const std::string gate = c.gate;
    gateway_.Handle(u"PostSimpleKeyEntity", [stores, first, gate](const gateway::GatewayRequest& request) {
      gateway::Reply reply = stores(request);
      if (first->exchange(false) && !reply.exchanges.empty()) reply.exchanges.front().gateBeforeHeaders = gate;
      return reply;
    });
    HRESULT saved = E_FAIL;
    std::thread saver([&] { saved = flow->Save(); });
    const bool onTheWire = gateway_.AwaitGateReached(gate);
    if (onTheWire) c.duringThePost(flow.get(), params);
    gateway_.OpenGate(gate);
    saver.join();
    ASSERT_TRUE(onTheWire);
    ASSERT_EQ(saved, S_OK);
    EXPECT_EQ(StoredParams(2), c.afterTheFirst);
    ASSERT_EQ(flow->Save(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    EXPECT_EQ(StoredParams(2), c.afterTheNext);
    // Nothing is left to send.
    const size_t posts = PostsSent();
    EXPECT_EQ(flow->Save(), S_OK);
    EXPECT_EQ(PostsSent(), posts);
  }
}

// Where an AddRTParam held between finding the test's cache and adding to
// it waits: it tells that it is there, then waits to be let go.
struct HeldAdd {
  std::latch reached{1};
  std::latch release{1};
};
std::atomic<HeldAdd*> heldAdd{nullptr};

void PauseTheAdd() {
  HeldAdd* held = heldAdd.load();
  if (!held) return;
  held->reached.count_down();
  held->release.wait();
}

// An AddRTParam that found the test's cache before a Save ended still adds
// where the next Save reads: a whole Save runs on the test thread while the
// add waits, on its own thread, between finding the cache and adding to it.
TEST_F(RuntimeParametersAtTheGateway, AParameterAddedAcrossASaveIsSentByTheNextSave) {
  using Rows = std::vector<std::vector<std::u16string>>;
  const auto write = [](IRTParam* param, const char16_t* name, LONG order) {
    EXPECT_EQ(param->put_Name(CBstr(name)), S_OK);
    EXPECT_EQ(param->put_Desc(CBstr(name)), S_OK);
    EXPECT_EQ(param->put_Value(CBstr(u"v")), S_OK);
    EXPECT_EQ(param->put_Order(order), S_OK);
  };
  // Test 2 stores no parameter of its own; two faces over it share the cache.
  CComPtr<IBusinessProcess6> flow = Flow(2);
  CComPtr<IBusinessProcess6> adding = Flow(2);
  ASSERT_TRUE(flow && adding);
  ASSERT_EQ(flow->Load(), S_OK);
  CComPtr<IRTParam> early;
  ASSERT_EQ(flow->AddRTParam(&early), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  write(early.get(), u"Early", 1);
  HeldAdd held;
  heldAdd.store(&held);
  bp_tests::SetRTParamAddPause(&PauseTheAdd);
  CComPtr<IRTParam> late;
  HRESULT added = E_FAIL;
  std::thread adder([&] { added = adding->AddRTParam(&late); });
  held.reached.wait();
  bp_tests::SetRTParamAddPause(nullptr);
  heldAdd.store(nullptr);
  const HRESULT saved = flow->Save();
  held.release.count_down();
  adder.join();
  ASSERT_EQ(saved, S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  ASSERT_EQ(added, S_OK);
  EXPECT_EQ(StoredParams(2), (Rows{{u"Early", u"Early", u"v", u"1"}}));
  write(late.get(), u"Late", 2);
  ASSERT_EQ(flow->Save(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(StoredParams(2), (Rows{{u"Early", u"Early", u"v", u"1"}, {u"Late", u"Late", u"v", u"2"}}));
  // Nothing is left to send.
  const size_t posts = PostsSent();
  EXPECT_EQ(flow->Save(), S_OK);
  EXPECT_EQ(PostsSent(), posts);
}

TEST_F(RuntimeParametersAtTheGateway, AParameterAddedBeforeLoadIsStillSaved) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IRTParam> param;
  ASSERT_EQ(flow->AddRTParam(&param), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  ASSERT_EQ(param->put_Name(CBstr(u"Late")), S_OK);
  ASSERT_EQ(flow->Save(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  ASSERT_EQ(StoredParams().size(), 3u);
  EXPECT_EQ(StoredParams()[2][0], u"Late");
}

// What a flow test keeps beside its entity (the runtime parameters added
// since Load, the component standing for the flow, which its lock finds)
// goes with the entity: once the project is closed it holds the module no
// more than a flow that kept nothing.
TEST_F(RuntimeParametersAtTheGateway, WhatAFlowTestKeepsGoesWithTheTest) {
  const auto heldAfterClosing = [this](bool keep) {
    {
      CComPtr<ITest3> test = TestOf(3);
      CComPtr<IBusinessProcess6> flow = Flow(3);
      EXPECT_TRUE(test && flow);
      if (!test || !flow) return LONG{-1};
      VARIANT_BOOL withFlows = VARIANT_FALSE;
      EXPECT_EQ(flow->get_IsWithFlows(&withFlows), S_OK);
      if (keep) {
        CComPtr<IRTParam> param;
        EXPECT_EQ(flow->AddRTParam(&param), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
        VARIANT_BOOL changed = VARIANT_FALSE;
        EXPECT_EQ(test->LockObject(&changed), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
        EXPECT_TRUE(LockedByMe(10));
      }
    }
    EXPECT_EQ(connection_->DisconnectProject(), S_OK);
    const LONG held = qv::com::ModuleLockCount();
    const gateway::SampleAccount account = gateway::SampleProject::Account();
    EXPECT_EQ(connection_->Login(Arg(account.user), Arg(account.password)), S_OK);
    EXPECT_EQ(connection_->Connect(Arg(gateway::SampleProject::kDomain), Arg(gateway::SampleProject::kProject)), S_OK);
    return held;
  };
  const LONG plain = heldAfterClosing(false);
  EXPECT_EQ(heldAfterClosing(true), plain);
}

TEST_F(RuntimeParametersAtTheGateway, DeletingRemovesOnTheServerAndRefusesOtherObjects) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IList> params;
  ASSERT_EQ(flow->get_RTParameters(&params), S_OK);
  CComPtr<IRTParam> stored = RTParamAt(params.get(), 2);
  ASSERT_TRUE(stored);
  ASSERT_EQ(flow->DeleteRTParam(stored.get()), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(StoredParams().size(), 1u);
  EXPECT_TRUE(FAILED(flow->DeleteRTParam(Component(7).get())));
  EXPECT_TRUE(FAILED(flow->DeleteRTParam(nullptr)));
}

TEST_F(RuntimeParametersAtTheGateway, OccurrencesAreTheComponentsWhoseIterationsNameTheParameterInBraces) {
  // Flow order 105 (component 9), 103 (8), 101 (7), then 106 placing 9
  // again. Only exact braced names count, in any case.
  store_.Insert(u"BPTEST_TO_COMPONENTS", 106,
                {{u"BC_FLC_ID", u"3"}, {u"BC_CO_ID", u"9"}, {u"BC_ORDER", u"3"}, {u"BC_PARENT_ID", u"3"},
                 {u"BC_PARENT_TYPE", u"TEST"}, {u"BC_SUBTYPE_ID", kComponent}});
  const std::tuple<long long, const char16_t*, const char16_t*> values[] = {
      {105, u"201", u"{p1}"}, {103, u"202", u"P1"}, {103, u"203", u"{P1}-"}, {101, u"204", u"{P1}"}, {106, u"205", u"{P1}"}};
  long long param = 300;
  for (const auto& [row, iteration, value] : values) {
    const std::u16string rowText(CBstr(static_cast<LONG>(row)).View());
    store_.Insert(u"BP_ITERATION", std::stoll(qv::text::Utf16ToUtf8(iteration)),
                  {{u"BPI_BPC_ID", rowText}, {u"BPI_ORDER", u"1"}});
    store_.Insert(u"BP_ITER_PARAM", ++param, {{u"BPIP_BPI_ID", iteration}, {u"BPIP_BPP_ID", u"1"}, {u"BPIP_VALUE", value}});
  }
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IList> params;
  ASSERT_EQ(flow->get_RTParameters(&params), S_OK);
  CComPtr<IRTParam> p1 = RTParamAt(params.get(), 1);
  ASSERT_TRUE(p1);
  ASSERT_EQ(p1->put_Name(CBstr(u"P1")), S_OK);
  CComPtr<IList> used;
  ASSERT_EQ(flow->GetRTParamOccurrences(p1.get(), &used), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(IdsOf(used.get()), (std::vector<LONG>{9, 7}));
}

TEST_F(RuntimeParametersAtTheGateway, UsersOfTestParametersFollowTheGivenIds) {
  CFrec answer;
  answer.AddLong(u"ID", 7);
  answer.Add(u"USERS", u"Login (iteration 1)");
  const std::u16string text = answer.WriteText().Str();
  gateway_.Handle(u"AreFLCParametersUsed", [text](const gateway::GatewayRequest&) { return gateway::Answer().Text(text); });
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IList> ids;
  ASSERT_EQ(CVariantList::CreateList(&ids), S_OK);
  for (LONG id : {5, 7}) ASSERT_EQ(ids->Add(Number(id)), S_OK);
  CComPtr<IList> users;
  ASSERT_EQ(flow->GetBPIterParamsUsingTestParameters(ids.get(), &users), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  std::vector<std::u16string> texts;
  LONG count = 0;
  ASSERT_EQ(users->get_Count(&count), S_OK);
  for (LONG at = 1; at <= count; ++at) {
    VARIANT item;
    VariantInit(&item);
    users->get_Item(at, &item);
    texts.push_back(CBstr::FromVariant(item));
    VariantClear(&item);
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"", u"Login (iteration 1)"}));
  EXPECT_EQ(LastSent(u"AreFLCParametersUsed"), (Entries{{u"IDS", u"5,7"}}));
}

}  // namespace
}  // namespace qv::testing
