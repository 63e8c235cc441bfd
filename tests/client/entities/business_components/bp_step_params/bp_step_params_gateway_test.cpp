// Step parameters of business-process runs at the loopback gateway, over
// run 70's steps 500 and 501: their kinds, adding them under a step only,
// a new parameter's post and its step's id, lists narrowed to the run and
// the step, and a removal that never reports a stored parameter gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/text/value_text.h"
#include "client/entities/business_components/bp_step_params/bp_step_param.h"
#include "client/entities/business_components/bp_step_params/bp_step_param_factory.h"
#include "client/idl/bp_step_params.h"
#include "client/idl/list.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/run_steps/run_steps_fixture.h"

namespace qv::testing {
namespace {

// Builds the failure code in unsigned arithmetic and converts it last, which avoids signed
// overflow. For example 1002 (0x3EA) becomes 0x800403EA.
constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code)); }

// Adds the step parameter table and its factory to the run steps fixture. The helpers reach
// parameters the way a client does, through a step or a run, because the factory's owner decides
// what may be added and what is listed.
class StepParamsAtTheGateway : public RunStepsAtTheGateway {
 protected:
  void SetUp() override {
    // The base must come first, as the store and the request handlers used below belong to it. The
    // macro also ends this SetUp when the base failed fatally.
    ASSERT_NO_FATAL_FAILURE(RunStepsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::BPStepParamSchema());
      // One of each kind text under step 500, one under 501, and one of
      // another run.
      const struct {
        long long id;
        const char16_t* run;
        const char16_t* step;
        const char16_t* name;
        // Only "Y" and "R" in exactly this form have a kind of their own; the variants "y", "YES"
        // and the empty text are there to be read as kind 0, just like "N".
        const char16_t* kind;
      } rows[] = {{900, u"70", u"500", u"user", u"Y"},  {901, u"70", u"500", u"ref", u"R"},
                  {902, u"70", u"500", u"low", u"y"},   {903, u"70", u"500", u"word", u"YES"},
                  {904, u"70", u"500", u"none", u""},   {905, u"70", u"501", u"total", u"N"},
                  {906, u"71", u"12", u"other", u"N"}};
      for (const auto& row : rows) {
        store.Insert(u"BP_STEP_PARAM", row.id,
                     {{u"BPSP_RUN_ID", row.run}, {u"BPSP_STEP_ID", row.step}, {u"BPSP_NAME", row.name},
                      {u"BPSP_VALUE", u"v"}, {u"BPSP_IS_OUT", row.kind}, {u"BPSP_REF_ID", u"0"}});
      }
    });
    requests_->ServeBPStepParams(gateway_);
    RegisterBPStepParamFactory();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, with the parameter factory withdrawn before the base
    // tears down.
    UnregisterBPStepParamFactory();
    RunStepsAtTheGateway::TearDown();
  }
  std::vector<std::vector<CBstr>> FieldRows() const override {
    // Starts from the base's rows and appends to them, since the tests also read runs and steps
    // and need their columns described.
    std::vector<std::vector<CBstr>> rows = RunStepsAtTheGateway::FieldRows();
    Properties columns{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                       {u"SF_IS_CROSS_SUBTYPE", u"Y"}, {u"SF_IS_CANFILTER", u"Y"}};
    for (const char16_t* column : {u"BPSP_ID", u"BPSP_RUN_ID", u"BPSP_STEP_ID", u"BPSP_NAME", u"BPSP_VALUE",
                                   u"BPSP_IS_OUT", u"BPSP_REF_ID"}) {
      rows.push_back(Field(column, u"BP_STEP_PARAM", columns));
    }
    return rows;
  }

  static CComPtr<IBaseFactory> AsFactory(IDispatch* object) {
    CComPtr<IBaseFactory> factory;
    // A null object or a refused interface both leave the pointer null, so callers check the
    // result once with ASSERT_TRUE.
    if (object) object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // The parameter factory of a step of run 70, as the step hands it out.
  CComPtr<IBaseFactory> ParamsOfStep(LONG step) {
    // The step is fetched through its run, so the client holds both. This is what lets the
    // parameter factory narrow by run as well as by step.
    CComPtr<IBaseFactory> steps = StepsOfRun70();
    if (!steps) return {};
    CComPtr<IDispatch> item;
    EXPECT_EQ(steps->get_Item(Key(step), &item), S_OK);
    CComPtr<IStep2> found = AsStep(item.get());
    CComPtr<IDispatch> params;
    if (found) {
      EXPECT_EQ(found->get_BPStepParamFactory(&params), S_OK) << text::Utf16ToUtf8(Description());
    }
    return AsFactory(params.get());
  }
  // Run 70's parameter factory, as the run hands it out.
  CComPtr<IBaseFactory> ParamsOfRun70() {
    CComPtr<IDispatch> item;
    EXPECT_EQ(GlobalRuns()->get_Item(Key(70), &item), S_OK);
    CComPtr<IRun5> run = AsRun(item.get());
    CComPtr<IDispatch> params;
    if (run) {
      EXPECT_EQ(run->get_BPStepParamFactory(&params), S_OK) << text::Utf16ToUtf8(Description());
    }
    return AsFactory(params.get());
  }
  static CComPtr<IBPStepParam> AsParam(IDispatch* item) {
    CComPtr<IBPStepParam> param;
    if (item) item->QueryInterface(IBPStepParam::kIid, reinterpret_cast<void**>(&param));
    return param;
  }
  CComPtr<IBPStepParam> Param(IBaseFactory* factory, LONG id) {
    CComPtr<IDispatch> item;
    // Fetches by id alone. A step's factory also finds a parameter of another step this way, as
    // the tests do with 905 of step 501 through the factory of step 500; only lists are narrowed.
    EXPECT_EQ(factory->get_Item(Key(id), &item), S_OK) << text::Utf16ToUtf8(Description());
    return AsParam(item.get());
  }
  static std::vector<std::u16string> ListedIds(IBaseFactory* factory) {
    CComPtr<IList> list;
    BSTR none = SysAllocString(u"");
    const HRESULT hr = factory->NewList(none, &list);
    SysFreeString(none);
    std::vector<std::u16string> ids;
    if (FAILED(hr) || !list) return {u"(failed)"};
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT element;
      VariantInit(&element);
      list->get_Item(i, &element);
      // A list may hold objects or bare ids, and both are brought to the id's text so the tests
      // can compare them alike.
      ids.push_back(element.vt == VT_DISPATCH ? IdOf(element.pdispVal) : CBstr::FromVariant(element));
      VariantClear(&element);
    }
    return ids;
  }
  static VARIANT Null() {
    VARIANT value;
    VariantInit(&value);
    // AddItem takes VT_NULL as the request for a new item without values. An empty variant,
    // VT_EMPTY, is refused with E_INVALIDARG, so the two must not be swapped.
    value.vt = VT_NULL;
    return value;
  }
};

TEST_F(StepParamsAtTheGateway, KindsReadOnlyTheExactLettersAndWriteOneOfThree) {
  CComPtr<IBaseFactory> params = ParamsOfStep(500);
  ASSERT_TRUE(params);
  const struct {
    LONG id;
    LONG kind;
  } reads[] = {{900, 1}, {901, 2}, {902, 0}, {903, 0}, {904, 0}, {905, 0}};
  // Row 901 reads as 2 and row 900 as 1, all others as 0. The last row, 905, lies under step 501
  // and is still found by its id.
  for (const auto& read : reads) {
    SCOPED_TRACE(read.id);
    CComPtr<IBPStepParam> param = Param(params.get(), read.id);
    ASSERT_TRUE(param);
    // No kind has the value -7, so a getter that writes nothing would fail the comparison, also
    // for kind 0.
    LONG kind = -7;
    ASSERT_EQ(param->get_Type(&kind), S_OK);
    EXPECT_EQ(kind, read.kind);
  }
  EXPECT_EQ(Param(params.get(), 900)->get_Type(nullptr), E_POINTER);

  const struct {
    LONG put;
    const char16_t* stored;
  } writes[] = {{1, u"Y"}, {7, u"N"}, {2, u"R"}, {0, u"N"}, {1, u"Y"}, {-1, u"N"}};
  for (const auto& write : writes) {
    SCOPED_TRACE(write.put);
    CComPtr<IBPStepParam> param = Param(params.get(), 901);
    ASSERT_EQ(param->put_Type(write.put), S_OK) << text::Utf16ToUtf8(Description());
    ASSERT_EQ(param->Post(), S_OK) << text::Utf16ToUtf8(Description());
    EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", 901, u"BPSP_IS_OUT"), write.stored);
    const CFrec sent = LastSent(u"PostBPStepParam");
    EXPECT_EQ(sent.Get(u"TYPE"), u"BP_STEP_PARAM");
  }
}

TEST_F(StepParamsAtTheGateway, ParametersAreAddedUnderAStepOnlyAndPostedWithTheirIds) {
  CComPtr<IBaseFactory> ofRun = ParamsOfRun70();
  ASSERT_TRUE(ofRun);
  VARIANT none = Null();
  CComPtr<IDispatch> item;
  // A run's factory does not know which step a new parameter would belong to, so it refuses and
  // leaves item null.
  EXPECT_EQ(ofRun->AddItem(none, &item), Product(1002));
  EXPECT_EQ(Description(), u"Can not add BPStepParam to BPStepFactory created from Run.");
  EXPECT_FALSE(item);

  CComPtr<IBaseFactory> params = ParamsOfStep(500);
  ASSERT_TRUE(params);
  VARIANT three;
  VariantInit(&three);
  three.vt = VT_I4;
  // A plain number is measured as if it were an array of values, which gives error 5103 for a
  // wrong number of elements and not E_INVALIDARG.
  three.lVal = 3;
  EXPECT_EQ(params->AddItem(three, &item), Product(5103));
  EXPECT_EQ(Description(), u"Wrong number of array elements.");
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(params->AddItem(empty, &item), E_INVALIDARG);
  VARIANT referred;
  VariantInit(&referred);
  // A reference to an empty variant must be answered like the empty variant itself.
  referred.vt = VT_BYREF | VT_VARIANT;
  referred.pvarVal = &empty;
  EXPECT_EQ(params->AddItem(referred, &item), E_INVALIDARG);
  EXPECT_EQ(params->AddItem(none, nullptr), E_POINTER);
  // All the refusals above are made by the client; no request may have left for the server.
  EXPECT_TRUE(Sent(u"PostBPStepParam").empty());

  ASSERT_EQ(params->AddItem(none, &item), S_OK) << text::Utf16ToUtf8(Description());
  CComPtr<IBPStepParam> param = AsParam(item.get());
  ASSERT_TRUE(param);
  // The caller gave no values: run and step come from the factory's owner.
  EXPECT_EQ(FieldText(item.get(), u"BPSP_RUN_ID"), u"70");
  EXPECT_EQ(FieldText(item.get(), u"BPSP_STEP_ID"), u"500");
  LONG step = 0;
  ASSERT_EQ(param->get_StepID(&step), S_OK);
  EXPECT_EQ(step, 500);
  // Until its post a new item carries a negative id made by the client. It is kept here because
  // the request must name the item by it.
  const std::u16string temporary = IdOf(item.get());
  EXPECT_LT(StrToLong(temporary), 0);

  BSTR name = SysAllocString(u"city");
  ASSERT_EQ(param->put_Name(name), S_OK);
  SysFreeString(name);
  ASSERT_EQ(param->put_Type(2), S_OK);
  ASSERT_EQ(param->put_ReferencedParamID(900), S_OK);
  ASSERT_EQ(param->Post(), S_OK) << text::Utf16ToUtf8(Description());
  const CFrec sent = LastSent(u"PostBPStepParam");
  const std::vector<std::u16string> names = Names(sent);
  ASSERT_GE(names.size(), 2u);
  // The order of the entries is part of the request, so TYPE and ID are checked by position as
  // well as by value.
  EXPECT_EQ(names[0], u"TYPE");
  EXPECT_EQ(names[1], u"ID");
  EXPECT_EQ(sent.Get(u"TYPE"), u"BP_STEP_PARAM");
  EXPECT_EQ(sent.Get(u"ID").Str(), temporary);
  EXPECT_EQ(sent.Get(u"METHOD"), u"CREATE");
  // The new values are a record nested as text in the request, which has to be read with
  // ReadRecord before its entries can be asked for.
  CFrec values(sent.Get(u"NEW_VALUES"));
  values.ReadRecord();
  EXPECT_EQ(values.Get(u"BPSP_RUN_ID"), u"70");
  EXPECT_EQ(values.Get(u"BPSP_STEP_ID"), u"500");

  const long long id = StrToLong(IdOf(item.get()));
  // The sample rows end at 906, so a larger id proves that the server assigned it and that it
  // replaced the temporary one.
  ASSERT_GT(id, 906);
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", id, u"BPSP_RUN_ID"), u"70");
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", id, u"BPSP_STEP_ID"), u"500");
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", id, u"BPSP_NAME"), u"city");
  // Kind 2, put above, is stored as the letter R.
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", id, u"BPSP_IS_OUT"), u"R");
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", id, u"BPSP_REF_ID"), u"900");
}

// A parameter is made under a step that exists only in the client. Its post must fail until the
// step is posted, and afterwards it must carry the step's real id without being told of it.
TEST_F(StepParamsAtTheGateway, AParameterOfAStepNotYetStoredWaitsForItAndTakesItsId) {
  CComPtr<IBaseFactory> steps = StepsOfRun70();
  ASSERT_TRUE(steps);
  VARIANT none = Null();
  CComPtr<IDispatch> stepItem;
  ASSERT_EQ(steps->AddItem(none, &stepItem), S_OK) << text::Utf16ToUtf8(Description());
  CComPtr<IStep2> step = AsStep(stepItem.get());
  ASSERT_TRUE(step);
  CComPtr<IDispatch> made;
  ASSERT_EQ(step->get_BPStepParamFactory(&made), S_OK) << text::Utf16ToUtf8(Description());
  CComPtr<IBaseFactory> params = AsFactory(made.get());
  ASSERT_TRUE(params);
  CComPtr<IDispatch> item;
  ASSERT_EQ(params->AddItem(none, &item), S_OK) << text::Utf16ToUtf8(Description());
  CComPtr<IBPStepParam> param = AsParam(item.get());
  ASSERT_TRUE(param);
  EXPECT_EQ(FieldText(item.get(), u"BPSP_RUN_ID"), u"70");
  BSTR name = SysAllocString(u"early");
  ASSERT_EQ(param->put_Name(name), S_OK);
  SysFreeString(name);

  // The step still has a temporary id that the server could not resolve, so the post is refused
  // before anything is sent.
  EXPECT_EQ(param->Post(), Product(6010));
  EXPECT_EQ(Description(), u"No post allowed for object that has virtual father.");
  EXPECT_TRUE(Sent(u"PostBPStepParam").empty());

  ASSERT_EQ(step->Post(), S_OK) << text::Utf16ToUtf8(Description());
  const LONG stepId = StrToLong(IdOf(stepItem.get()));
  // Greater than 501, the last sample step, hence an id given by the server.
  ASSERT_GT(stepId, 501);
  LONG told = 0;
  ASSERT_EQ(param->get_StepID(&told), S_OK);
  // Nothing was called on the parameter between the two posts, so its step id is either looked up
  // or updated when the step is stored.
  EXPECT_EQ(told, stepId);

  ASSERT_EQ(param->Post(), S_OK) << text::Utf16ToUtf8(Description());
  CFrec values(LastSent(u"PostBPStepParam").Get(u"NEW_VALUES"));
  values.ReadRecord();
  EXPECT_EQ(values.Get(u"BPSP_STEP_ID").Str(), CBstr(stepId).Str());
  const long long id = StrToLong(IdOf(item.get()));
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", id, u"BPSP_STEP_ID"), CBstr(stepId).Str());
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", id, u"BPSP_RUN_ID"), u"70");
}

TEST_F(StepParamsAtTheGateway, ListsHoldTheRunsOrTheStepsParametersOnly) {
  CComPtr<IBaseFactory> ofStep = ParamsOfStep(500);
  ASSERT_TRUE(ofStep);
  // 905 belongs to step 501 and 906 to another run, so both stay out of this list.
  EXPECT_EQ(ListedIds(ofStep.get()), (std::vector<std::u16string>{u"900", u"901", u"902", u"903", u"904"}));
  CFrec sent = LastSent(u"GetBPStepParamValue");
  // The conditions sent to the server are looked for in the IDS entry, which shows that the
  // narrowing is done by the request and not by sorting out rows afterwards.
  EXPECT_NE(sent.Get(u"IDS").View().find(u"BPSP_STEP_ID"), std::u16string_view::npos);
  EXPECT_NE(sent.Get(u"IDS").View().find(u"BPSP_RUN_ID"), std::u16string_view::npos);

  CComPtr<IBaseFactory> ofRun = ParamsOfRun70();
  ASSERT_TRUE(ofRun);
  // The run's list spans both steps and therefore includes 905, while 906 of run 71 stays out. Its
  // request names no step.
  EXPECT_EQ(ListedIds(ofRun.get()),
            (std::vector<std::u16string>{u"900", u"901", u"902", u"903", u"904", u"905"}));
  sent = LastSent(u"GetBPStepParamValue");
  EXPECT_EQ(sent.Get(u"IDS").View().find(u"BPSP_STEP_ID"), std::u16string_view::npos);

  // A step the client does not hold: its run is unknown, so the list is
  // narrowed by the step alone.
  CComPtr<IBaseFactory> ofStep12 = OwnedFactory(u"CBPStepParamFactory", 9, 12);
  // Here the factory is made directly for step 12 and not through a run. Row 906 is the only one
  // under that step.
  ASSERT_TRUE(ofStep12);
  EXPECT_EQ(ListedIds(ofStep12.get()), (std::vector<std::u16string>{u"906"}));
  sent = LastSent(u"GetBPStepParamValue");
  EXPECT_EQ(sent.Get(u"IDS").View().find(u"BPSP_RUN_ID"), std::u16string_view::npos);
}

TEST_F(StepParamsAtTheGateway, AStoredParameterIsNeverReportedRemovedWhileItsRowStays) {
  CComPtr<IBaseFactory> params = ParamsOfStep(500);
  ASSERT_TRUE(params);
  // Fetched first, so the client holds the parameter when its removal is refused.
  ASSERT_TRUE(Param(params.get(), 900));
  gateway_.Log().Clear();
  // The refusal is followed by a look at the stored row and at the list, so the parameter must
  // survive on both sides.
  EXPECT_EQ(params->RemoveItem(Key(900)), E_NOTIMPL);
  EXPECT_EQ(requests_->Stored(u"BP_STEP_PARAM", 900, u"BPSP_NAME"), u"user");
  EXPECT_EQ(ListedIds(params.get()), (std::vector<std::u16string>{u"900", u"901", u"902", u"903", u"904"}));

  // One only the client holds goes without a word to the server.
  VARIANT none = Null();
  CComPtr<IDispatch> item;
  ASSERT_EQ(params->AddItem(none, &item), S_OK);
  gateway_.Log().Clear();
  VARIANT handed;
  VariantInit(&handed);
  // The variant borrows the pointer without adding a reference, so it must not be cleared; item
  // keeps the object alive during the call.
  handed.vt = VT_DISPATCH;
  handed.pdispVal = item.get();
  EXPECT_EQ(params->RemoveItem(handed), S_OK);
  EXPECT_TRUE(Sent(u"PostBPStepParam").empty());
}

TEST_F(StepParamsAtTheGateway, StepAndParameterRecordsOfAPostsAnswerAreKeptForTheirFirstRead) {
  CComPtr<IBaseFactory> params = ParamsOfStep(500);
  ASSERT_TRUE(params);
  // A server that answers the new parameter with the rows it changed: step
  // 501 renamed and parameter 905 given a new value.
  gateway_.Handle(u"PostBPStepParam", [](const gateway::GatewayRequest&) {
    // Each changed row is a record with its ID and a FIELDS record nested in it. The two are
    // placed in the answer as STEPS_DATA and PARAMS_DATA, beside the ID 950 of the new parameter.
    CFrec stepFields;
    stepFields.Add(u"ST_STEP_NAME", u"Closed by the server");
    CFrec steps;
    steps.Add(u"ID", u"501");
    steps.Add(u"FIELDS", stepFields.WriteText());
    CFrec paramFields;
    paramFields.Add(u"BPSP_VALUE", u"kept");
    CFrec kept;
    kept.Add(u"ID", u"905");
    kept.Add(u"FIELDS", paramFields.WriteText());
    CFrec answer;
    answer.Add(u"ID", u"950");
    answer.Add(u"STEPS_DATA", steps.WriteText());
    answer.Add(u"PARAMS_DATA", kept.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  VARIANT none = Null();
  CComPtr<IDispatch> item;
  ASSERT_EQ(params->AddItem(none, &item), S_OK);
  CComPtr<IBPStepParam> param = AsParam(item.get());
  ASSERT_TRUE(param);
  BSTR name = SysAllocString(u"n");
  ASSERT_EQ(param->put_Name(name), S_OK);
  SysFreeString(name);
  ASSERT_EQ(param->Post(), S_OK) << text::Utf16ToUtf8(Description());
  EXPECT_EQ(IdOf(item.get()), u"950");

  // Emptied after the post, so the checks at the end cover only the reads that follow.
  gateway_.Log().Clear();
  CComPtr<IBaseFactory> steps = StepsOfRun70();
  ASSERT_TRUE(steps);
  CComPtr<IDispatch> step;
  ASSERT_EQ(steps->get_Item(Key(501), &step), S_OK);
  // This handler never writes to the store, where parameter 905 still has the value "v". The new
  // name here and "kept" below can only come from the answer of the post.
  EXPECT_EQ(FieldText(step.get(), u"ST_STEP_NAME"), u"Closed by the server");
  CComPtr<IBPStepParam> other = Param(params.get(), 905);
  ASSERT_TRUE(other);
  BSTR value = nullptr;
  ASSERT_EQ(other->get_Value(&value), S_OK);
  EXPECT_EQ(TextOf(value), u"kept");
  // Neither a step nor a parameter may have been requested: the first read is served from the
  // records kept, with no further call to the server.
  EXPECT_TRUE(Sent(u"GetStepValue").empty());
  EXPECT_TRUE(Sent(u"GetBPStepParamValue").empty());
}

}  // namespace
}  // namespace qv::testing
