// A flow test and the component standing for it in other flows, at the
// loopback gateway: finding that component, the locks the two share (sent
// each way once, never back), the lock the flow's post lets go, and the
// flow's output parameters, which are that component's parameters.
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/entities/business_components/component_parameters/component_param_factory.h"
#include "client/entities/test_plan/tests/test_wrapper.h"
#include "client/idl/component_params.h"
#include "tests/client/entities/business_components/bp_tests/business_process_fixture.h"

namespace qv::testing {
namespace {

class FlowShadowAtTheGateway : public BusinessProcessAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    BusinessProcessAtTheGateway::BeforeOpeningProject();
    Declare(u"FRAMEWORK_PARAM", {u"FP_ID", u"FP_COMPONENT_ID", u"FP_NAME", u"FP_FLCA_LONG_VALUE", u"FP_VALUE_TYPE",
                                 u"FP_DESC", u"FP_ORDER", u"FP_IS_OUT", u"FP_REF_COUNT", u"FP_SOURCE_PARAM_ID",
                                 u"FP_VER_STAMP"});
    // Flow 3's output "total" (41) on its component 10. Row 101 has two
    // iterations; flow parameter 61 of it has a value only in the second.
    store_.Insert(u"FRAMEWORK_PARAM", 41,
                  {{u"FP_COMPONENT_ID", u"10"}, {u"FP_NAME", u"total"}, {u"FP_IS_OUT", u"Y"}, {u"FP_REF_COUNT", u"0"},
                   {u"FP_SOURCE_PARAM_ID", u"300"}, {u"FP_VER_STAMP", u"1"}});
    store_.Insert(u"BP_PARAM", 61, {{u"BPP_BPC_ID", u"101"}, {u"BPP_NAME", u"sum"}});
    store_.Insert(u"BP_ITERATION", 201, {{u"BPI_BPC_ID", u"101"}, {u"BPI_ORDER", u"1"}});
    store_.Insert(u"BP_ITERATION", 202, {{u"BPI_BPC_ID", u"101"}, {u"BPI_ORDER", u"2"}});
    store_.Insert(u"BP_ITER_PARAM", 301, {{u"BPIP_BPI_ID", u"202"}, {u"BPIP_BPP_ID", u"61"}, {u"BPIP_VALUE", u"9"}});
    // Test 4: a flow whose component is not there.
    store_.Insert(u"TEST", 4, {{u"TS_NAME", u"Lonely"}, {u"TS_SUBJECT", u"5"}, {u"TS_TYPE", u"FLOW"},
                               {u"TS_STEPS", u"0"}, {u"TS_TEMPLATE", u"N"}, {u"TS_TEST_VER_STAMP", u"1"}});
    RegisterComponentParamFactory();
  }
  void TearDown() override {
    BusinessProcessAtTheGateway::TearDown();
    UnregisterComponentParamFactory();
  }

  bool Held(const char16_t* table, long long id) {
    const std::optional<gateway::RowLock> lock = store_.LockOf(table, id);
    return lock && lock->user == u"alice";
  }
  // The lock requests sent since the last ForgetSent, as "TABLE:KEY".
  std::vector<std::u16string> LocksSent() {
    std::vector<std::u16string> locks;
    for (const Entries& sent : Sent(u"ObjectLock")) {
      std::u16string type;
      std::u16string key;
      for (const auto& [name, value] : sent) {
        if (name == u"TYPE") type = value;
        if (name == u"KEY") key = value;
      }
      locks.push_back(type + u":" + key);
    }
    return locks;
  }
  CComPtr<IBaseField> ComponentFields(LONG id) {
    CComPtr<IDispatch> component = Component(id);
    CComPtr<IBaseField> fields;
    if (component) component->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields));
    return fields;
  }
  CComPtr<IDispatch> FlowParam(LONG row, LONG id) {
    CComPtr<IDispatch> rowObject;
    CComPtr<IBPComponent2> flowRow;
    CComPtr<IDispatch> params;
    CComPtr<IDispatch> param;
    CComPtr<IBusinessProcess6> flow = Flow(3);
    if (flow && SUCCEEDED(flow->get_BPComponentByID(row, &rowObject)) && rowObject &&
        SUCCEEDED(rowObject->QueryInterface(IBPComponent2::kIid, reinterpret_cast<void**>(&flowRow))) &&
        SUCCEEDED(flowRow->get_BPParamFactory(&params)) && params) {
      CComPtr<IBaseFactory> factory;
      params->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
      if (factory) factory->get_Item(Number(id), &param);
    }
    return param;
  }
  std::vector<std::vector<std::u16string>> OutputsStored() {
    return store_
        .RunStatement(u"SELECT FP_ID, FP_NAME, FP_SOURCE_PARAM_ID FROM FRAMEWORK_PARAM WHERE FP_COMPONENT_ID = 10 "
                      u"ORDER BY FP_ID")
        .rows;
  }
};

TEST_F(FlowShadowAtTheGateway, OnlyAFlowHasAShadowComponentWhichIsLookedUpOnce) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->GetShadowComponent(nullptr), E_POINTER);
  ForgetSent();
  CComPtr<IDispatch> shadow;
  ASSERT_EQ(flow->GetShadowComponent(&shadow), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(IdOf(shadow.get()), 10);
  const std::size_t lookups = Sent(u"GetSimpleKeyEntity").size();
  EXPECT_GT(lookups, 0u);
  // Kept with the test's entity: another face over it asks nobody.
  shadow.Release();
  ASSERT_EQ(Flow(3)->GetShadowComponent(&shadow), S_OK);
  EXPECT_EQ(IdOf(shadow.get()), 10);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), lookups);

  // A business process that is no flow has none, and no outputs.
  CComPtr<IBusinessProcess6> process = Flow(2);
  ASSERT_TRUE(process);
  CComPtr<IDispatch> none;
  EXPECT_EQ(process->GetShadowComponent(&none), S_OK);
  EXPECT_FALSE(none);
  CComPtr<IDispatch> factory;
  EXPECT_EQ(process->get_BPOutputParamFactory(&factory), S_OK);
  EXPECT_FALSE(factory);
  CComPtr<IList> outputs;
  EXPECT_EQ(process->get_FlowOutputParameters(&outputs), S_OK);
  EXPECT_FALSE(outputs);
  EXPECT_EQ(process->DeleteFlowOutputParam(Component(7).get()), S_OK);

  // A flow whose component is missing says so; its post still succeeds.
  CComPtr<IBusinessProcess6> lonely = Flow(4);
  ASSERT_TRUE(lonely);
  EXPECT_TRUE(FAILED(lonely->GetShadowComponent(&none)));
  EXPECT_FALSE(none);
  ASSERT_EQ(lonely->put_Name(CBstr(u"Lonely flow")), S_OK);
  CComPtr<IBaseField> fields;
  ASSERT_EQ(lonely->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)), S_OK);
  EXPECT_EQ(fields->Post(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(store_.RunStatement(u"SELECT TS_NAME FROM TEST WHERE TS_TEST_ID = 4").rows,
            (std::vector<std::vector<std::u16string>>{{u"Lonely flow"}}));
}

TEST_F(FlowShadowAtTheGateway, AFlowAndItsComponentLockTogetherAndNeverSendTheRequestBack) {
  // From the flow test: the component first, then the test, once each.
  CComPtr<ITest3> test = TestOf(3);
  ASSERT_TRUE(test);
  CComPtr<IBaseField> flowFields;
  ASSERT_EQ(test->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&flowFields)), S_OK);
  ForgetSent();
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(flowFields->LockObject(&changed), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_TRUE(Held(u"COMPONENT", 10));
  EXPECT_TRUE(Held(u"TEST", 3));
  EXPECT_EQ(LocksSent(), (std::vector<std::u16string>{u"COMPONENT:10", u"TEST:3"}));
  ASSERT_EQ(flowFields->UnLockObject(), S_OK);
  EXPECT_FALSE(Held(u"COMPONENT", 10));
  EXPECT_FALSE(Held(u"TEST", 3));

  // From the component: the test first, then the component, once each.
  CComPtr<IBaseField> shadow = ComponentFields(10);
  ASSERT_TRUE(shadow);
  ForgetSent();
  ASSERT_EQ(shadow->LockObject(&changed), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_TRUE(Held(u"TEST", 3));
  EXPECT_TRUE(Held(u"COMPONENT", 10));
  EXPECT_EQ(LocksSent(), (std::vector<std::u16string>{u"TEST:3", u"COMPONENT:10"}));

  // The test's unlock request while it holds a change is ignored.
  ASSERT_EQ(test->put_Name(CBstr(u"Search again")), S_OK);
  auto* wrapper = dynamic_cast<CTest*>(test.get());
  ASSERT_TRUE(wrapper && wrapper->InnerEntity());
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  LONG unlock = 15;
  CBstr text;
  EXPECT_EQ(project->QuerySubscriber(10, wrapper->InnerEntity()->GetKeyText(), unlock, text, nullptr), S_OK);
  EXPECT_TRUE(Held(u"TEST", 3));

  // Both held: locking the component again asks the server nothing.
  ForgetSent();
  ASSERT_TRUE(SUCCEEDED(shadow->LockObject(&changed)));
  EXPECT_EQ(LocksSent(), std::vector<std::u16string>{});
  // The flow's post lets go of both locks on the server: the component
  // forgets its own, so its next lock is asked for again.
  ASSERT_EQ(flowFields->Post(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_FALSE(Held(u"TEST", 3));
  ForgetSent();
  ASSERT_EQ(shadow->LockObject(&changed), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(LocksSent(), (std::vector<std::u16string>{u"TEST:3", u"COMPONENT:10"}));
}

TEST_F(FlowShadowAtTheGateway, OutputParametersAreTheShadowComponentsAndTakeAValueOfTheFlow) {
  CComPtr<IBusinessProcess6> flow = Flow(3);
  ASSERT_TRUE(flow);
  CComPtr<IList> outputs;
  ASSERT_EQ(flow->get_FlowOutputParameters(&outputs), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(IdsOf(outputs.get()), std::vector<LONG>{41});
  CComPtr<IDispatch> source = FlowParam(101, 61);
  ASSERT_TRUE(source);

  // Row 101 has two iterations, and a value of 61 only in the second.
  const std::pair<LONG, const char*> refused[] = {{3, "beyond the iterations"}, {0, "before the first"},
                                                  {1, "no value of the parameter"}};
  for (const auto& [iteration, why] : refused) {
    SCOPED_TRACE(why);
    CComPtr<IDispatch> made;
    EXPECT_EQ(flow->AddFlowOutputParam(source.get(), iteration, CBstr(u"sum"), &made),
              qv::core::ProductHResult(6001));
    EXPECT_EQ(ErrorText(), u"Invalid key value.");
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(OutputsStored().size(), 1u);
  CComPtr<IDispatch> none;
  EXPECT_EQ(flow->AddFlowOutputParam(nullptr, 2, CBstr(u"sum"), &none), E_POINTER);

  CComPtr<IDispatch> made;
  ASSERT_EQ(flow->AddFlowOutputParam(source.get(), 2, CBstr(u"sum"), &made), S_OK)
      << qv::text::Utf16ToUtf8(ErrorText());
  const LONG id = IdOf(made.get());
  ASSERT_GT(id, 0);
  const std::u16string idText(CBstr(id).View());
  EXPECT_EQ(OutputsStored(), (std::vector<std::vector<std::u16string>>{{u"41", u"total", u"300"},
                                                                       {idText, u"sum", u"301"}}));
  ASSERT_EQ(flow->DeleteFlowOutputParam(made.get()), S_OK);
  EXPECT_EQ(OutputsStored().size(), 1u);
  CComPtr<IDispatch> factory;
  ASSERT_EQ(flow->get_BPOutputParamFactory(&factory), S_OK);
  EXPECT_TRUE(factory);
}

}  // namespace
}  // namespace qv::testing
