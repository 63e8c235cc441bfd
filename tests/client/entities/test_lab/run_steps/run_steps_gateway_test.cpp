// Run steps at the loopback gateway: a new step's post and its creation
// mode, the status that stamps the execution time, the factory's AddItem
// forms and refusals, its list, removal and run key, the kept child
// factories, and the run's resolved parameter texts reaching loaded steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/link/login_info.h"
#include "client/core/link/remote_context.h"
#include "client/core/text/date_text.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/idl/entity_ex_faces.h"
#include "client/idl/list.h"
#include "client/idl/step_params.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/run_steps/run_steps_fixture.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

using RunSteps = RunStepsAtTheGateway;

// Builds the failure HRESULT of a product code by adding it to 0x80040000: code 1422 is 0x58E,
// which gives 0x8004058E. The sum is done unsigned because the result does not fit a positive
// signed value.
constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code)); }

// A null argument makes a step that exists at the client alone until Post. The test follows it
// through that border: before the post the mode can be set and nothing is sent, after it the mode
// is refused.
TEST_F(RunSteps, ANewStepPostsItsDefaultsAndTakesItsCreationModeOnlyWhileNew) {
  CComPtr<IBaseFactory> steps = StepsOfRun70();
  ASSERT_TRUE(steps);
  VARIANT none = NullArg();
  CComPtr<IDispatch> item;
  ASSERT_EQ(steps->AddItem(none, &item), S_OK) << qv::text::Utf16ToUtf8(Description());
  CComPtr<IStep2> step = AsStep(item.get());
  ASSERT_TRUE(step);
  EXPECT_EQ(step->put_CreationMode(3), S_OK);
  // The later of the two values counts: MODE goes out as 0 below, not 3.
  EXPECT_EQ(step->put_CreationMode(0), S_OK);
  EXPECT_TRUE(Sent(u"PostStep").empty());

  // Emptying the log first ties what LastSent finds to this post.
  gateway_.Log().Clear();
  ASSERT_EQ(step->Post(), S_OK) << qv::text::Utf16ToUtf8(Description());
  const CFrec sent = LastSent(u"PostStep");
  EXPECT_EQ(sent.Get(u"RUNKEY"), u"70");
  EXPECT_EQ(sent.Get(u"MODE"), u"0");
  EXPECT_EQ(sent.Get(u"LINENUMBER"), u"0");
  EXPECT_EQ(sent.Get(u"STATUS"), u"No Run");
  EXPECT_EQ(sent.Get(u"PATH"), u"<N/A>");
  // The entries a new step sends of its own, in this order.
  std::vector<std::u16string> names = Names(sent);
  std::vector<std::u16string> own;
  // Keeps the six entries in the order they were sent and drops the others, such as RUNKEY and
  // MODE, so the comparison checks relative order without fixing what may stand between them.
  for (const std::u16string& name : names) {
    if (name == u"LINENUMBER" || name == u"STATUS" || name == u"PATH" || name == u"STEPNAME" ||
        name == u"DESCRIPTION" || name == u"RELOBJID") {
      own.push_back(name);
    }
  }
  EXPECT_EQ(own, (std::vector<std::u16string>{u"LINENUMBER", u"STATUS", u"PATH", u"STEPNAME", u"DESCRIPTION",
                                               u"RELOBJID"}));
  // Sent once: not again among the new values.
  CFrec values(sent.Get(u"NEW_VALUES"));
  // NEW_VALUES holds a record of its own inside the request, so it is parsed apart and its record
  // read before it is asked for columns.
  values.ReadRecord();
  EXPECT_FALSE(values.Exists(u"ST_STATUS"));
  EXPECT_FALSE(values.Exists(u"ST_PATH"));

  // The item has its id from the server by now, and that id finds the stored row. The test set
  // neither run nor status, so both stored values come from the factory's run and the step's
  // defaults.
  const long long id = StrToLong(CBstr(IdOf(item.get())).View());
  EXPECT_EQ(requests_->Stored(u"STEP", id, u"ST_RUN_ID"), u"70");
  EXPECT_EQ(requests_->Stored(u"STEP", id, u"ST_STATUS"), u"No Run");
  // Posted: the mode is the server's now.
  EXPECT_EQ(step->put_CreationMode(5), S_FALSE);
  // S_FALSE counts as success to a caller that tests with SUCCEEDED, so the inner entity is read
  // as well: the refused 5 must have left the mode at 0.
  EXPECT_EQ(StepOf(dynamic_cast<CStep*>(item.get())->InnerEntity())->CreationMode(), 0);
}

// Puts a known server time into the login, then changes the status through the generic field face
// under three spellings and once through the typed property. The stamps must show that time, not
// the clock of the machine running the test.
TEST_F(RunSteps, AStatusChangeStampsTheServersDateAndTimeUnderAnyCaseOfTheColumn) {
  // The server's time as the login told it: 09:05:07 on 3 April 2024.
  DATE serverTime = 0;
  ASSERT_TRUE(MakeDate(2024, 4, 3, 9, 5, 7, serverTime));
  const auto context = connectionObject_->Link().Context();
  ASSERT_TRUE(context);
  // The old login is kept so that the guard below can put it back.
  const std::shared_ptr<CLoginInfo> before = context->loginInfo.Get();
  context->loginInfo = std::make_shared<CLoginInfo>(CBstr(u"http://gateway"), CBstr(UserName()), CBstr(), 0,
                                                    serverTime, CBstr(), CBstr(), CBstr(), CBstr());
  // A failed ASSERT returns from the middle of the test, so a destructor restores the login. It
  // holds a reference to the context pointer, which is declared earlier and therefore outlives it.
  struct Restore {
    decltype(context)& held;
    std::shared_ptr<CLoginInfo> login;
    ~Restore() { held->loginInfo = login; }
  } restore{context, before};

  CComPtr<IBaseFactory> steps = StepsOfRun70();
  ASSERT_TRUE(steps);
  for (const char16_t* column : {u"ST_STATUS", u"st_status", u"St_Status"}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(column));
    CComPtr<IDispatch> item;
    ASSERT_EQ(steps->get_Item(Key(501), &item), S_OK);
    // Reloads the step from the server, so the round starts from the stored "No Run" with no
    // execution date or time.
    ASSERT_TRUE(SUCCEEDED(AsStep(item.get())->Refresh()));
    CComPtr<IBaseField> field;
    ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    // The same status again is no change: nothing is stamped.
    VARIANT same = TextArg(u"No Run");
    BSTR name = SysAllocString(column);
    // Step 501 is stored as "No Run", so this put succeeds but changes nothing.
    ASSERT_EQ(field->put_Field(name, same), S_OK);
    EXPECT_EQ(FieldText(item.get(), u"ST_EXECUTION_DATE"), u"");
    VARIANT passed = TextArg(u"Passed");
    ASSERT_EQ(field->put_Field(name, passed), S_OK) << qv::text::Utf16ToUtf8(Description());
    SysFreeString(name);
    VariantClear(&same);
    VariantClear(&passed);
    // The single DATE is split over two columns: the day as 2024-04-03 and the time of day, with
    // leading zeros, as 09:05:07.
    EXPECT_EQ(FieldText(item.get(), u"ST_EXECUTION_DATE"), u"2024-04-03");
    EXPECT_EQ(FieldText(item.get(), u"ST_EXECUTION_TIME"), u"09:05:07");
    // Drops the unposted status and stamps. Without it the next spelling would find values left
    // over from this round.
    ASSERT_EQ(field->Undo(), S_OK);
  }

  // The typed property stamps as well, and the post carries it.
  CComPtr<IDispatch> item;
  ASSERT_EQ(steps->get_Item(Key(501), &item), S_OK);
  CComPtr<IStep2> step = AsStep(item.get());
  BSTR status = SysAllocString(u"Failed");
  ASSERT_EQ(step->put_Status(status), S_OK);
  SysFreeString(status);
  gateway_.Log().Clear();
  ASSERT_EQ(step->Post(), S_OK) << qv::text::Utf16ToUtf8(Description());
  const CFrec sent = LastSent(u"PostStep");
  EXPECT_EQ(sent.Get(u"RUNKEY"), u"70");
  // A posted step does not repeat the separate STATUS entry that a new one sends. The stored row
  // below shows that the change still reached the server.
  EXPECT_FALSE(sent.Exists(u"STATUS"));
  EXPECT_EQ(requests_->Stored(u"STEP", 501, u"ST_STATUS"), u"Failed");
  EXPECT_EQ(requests_->Stored(u"STEP", 501, u"ST_EXECUTION_DATE"), u"2024-04-03");
  EXPECT_EQ(requests_->Stored(u"STEP", 501, u"ST_EXECUTION_TIME"), u"09:05:07");
}

// Runs the accepted forms of AddItem's argument from a table, then the refused ones, then a bad
// server answer and a factory without a run. Unlike the null form, these forms post the step at
// once.
TEST_F(RunSteps, AddItemSendsOneStepRequestPerFormAndRefusesTheOthers) {
  CComPtr<IBaseFactory> steps = StepsOfRun70();
  ASSERT_TRUE(steps);
  struct Case {
    const char* what;
    std::vector<const char16_t*> array;  // empty: the plain text "Plain"
    // Names and values run in parallel, entry by entry, so both lists need the same length. The
    // names also fix the exact order in the request.
    std::vector<std::u16string> names;
    std::vector<std::u16string> values;
  };
  const std::vector<Case> cases = {
      {"text", {},
       {u"RUNKEY", u"STEPNAME", u"LINENUMBER", u"MODE", u"STATUS", u"ORDER"},
       {u"70", u"Plain", u"0", u"0", u"No Run", u"-4"}},
      {"one element", {u"One"},
       {u"RUNKEY", u"STEPNAME", u"LINENUMBER", u"MODE", u"STATUS", u"DESCRIPTION", u"PATH", u"ORDER"},
       {u"70", u"One", u"0", u"0", u"No Run", u"", u"", u"-4"}},
      {"seven elements", {u"Seven", u"Passed", u"Did it", u"p\\q", u"4", u"1", u"2"},
       {u"RUNKEY", u"STEPNAME", u"LINENUMBER", u"MODE", u"STATUS", u"DESCRIPTION", u"PATH", u"ORDER"},
       {u"70", u"Seven", u"4", u"1", u"Passed", u"Did it", u"p\\q", u"2"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    VARIANT data = each.array.empty() ? TextArg(u"Plain") : Texts(each.array);
    gateway_.Log().Clear();
    CComPtr<IDispatch> item;
    ASSERT_EQ(steps->AddItem(data, &item), S_OK) << qv::text::Utf16ToUtf8(Description());
    VariantClear(&data);
    const CFrec sent = LastSent(u"PostStep");
    EXPECT_EQ(Names(sent), each.names);
    // The names were compared just before, but with EXPECT, so the loop runs even after a mismatch
    // and then shows which values differ.
    for (std::size_t i = 0; i < each.names.size(); ++i) EXPECT_EQ(sent.Get(each.names[i].c_str()).Str(), each.values[i]);
    const std::u16string id = IdOf(item.get());
    EXPECT_EQ(requests_->Stored(u"STEP", StrToLong(CBstr(id).View()), u"ST_RUN_ID"), u"70");
  }

  // A text by reference through a VARIANT is the text; the other
  // by-reference forms, an empty item and a number are refused unsent.
  VARIANT text = TextArg(u"Referred");
  VARIANT through;
  VariantInit(&through);
  through.vt = VT_BYREF | VT_VARIANT;
  // This variant points at the text and owns nothing, so it is not cleared. The text has to stay
  // alive until the last variant referring to it has been used.
  through.pvarVal = &text;
  CComPtr<IDispatch> referred;
  gateway_.Log().Clear();
  EXPECT_EQ(steps->AddItem(through, &referred), S_OK);
  EXPECT_EQ(LastSent(u"PostStep").Get(u"STEPNAME"), u"Referred");
  VARIANT byRefText;
  VariantInit(&byRefText);
  byRefText.vt = VT_BYREF | VT_BSTR;
  // Points at the same BSTR as the accepted form above; what differs is the type, a reference to a
  // text instead of a reference to a VARIANT.
  byRefText.pbstrVal = &text.bstrVal;
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 3;
  VARIANT empty;
  VariantInit(&empty);
  VARIANT blank = TextArg(u"");
  VARIANT eight = Texts({u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"});
  // Cleared once for the whole group of refusals, so the check after the eight-element case covers
  // them together.
  gateway_.Log().Clear();
  for (VARIANT* refused : {&byRefText, &number, &empty, &blank}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(steps->AddItem(*refused, &item), E_INVALIDARG);
    EXPECT_FALSE(item);
  }
  CComPtr<IDispatch> item;
  // Seven elements is the longest form accepted above. One more has its own code and description
  // instead of E_INVALIDARG.
  EXPECT_EQ(steps->AddItem(eight, &item), static_cast<HRESULT>(0x80040619));
  EXPECT_EQ(Description(), u"Wrong number of array elements.");
  EXPECT_TRUE(Sent(u"PostStep").empty());
  VariantClear(&text);
  VariantClear(&blank);
  VariantClear(&eight);

  // A server answer without a usable ID.
  gateway_.Handle(u"PostStep", [](const gateway::GatewayRequest&) {
    // Replaces the normal PostStep handler for the rest of the test. The answer is well formed,
    // but its id of 0 names no step.
    return gateway::Answer().Text(u"{\nID:0\n}\n");
  });
  VARIANT again = TextArg(u"Again");
  EXPECT_EQ(steps->AddItem(again, &item), static_cast<HRESULT>(0x8004058D));
  EXPECT_EQ(Description(), u"Server failed to create requested object");
  // A failed creation must hand out nothing, although the server did answer the post.
  EXPECT_FALSE(item);
  VariantClear(&again);

  // A factory of no run adds nothing.
  CComPtr<IBaseFactory3> global = Bound(u"CStepFactory");
  ASSERT_TRUE(global);
  VARIANT name = TextArg(u"Orphan");
  // The handler answering ID:0 is still in place here. The different code shows that this refusal
  // is not the one caused by a bad answer.
  EXPECT_EQ(global->AddItem(name, &item), static_cast<HRESULT>(0x80040057));
  EXPECT_EQ(Description(), u"Unexpected empty parameter.");
  VariantClear(&name);
}

// Follows the run key through a list, a removal and a change of the run's id. A canned answer
// serves the first list and the normal handlers serve the rest.
TEST_F(RunSteps, ListsAndRemovalsNameTheRunAndTheRunKeyFollowsTheRunsNewId) {
  CComPtr<IBaseFactory> steps = StepsOfRun70();
  ASSERT_TRUE(steps);
  // The step answer may carry the run's test: its record is the test
  // factory's, not a step of the list.
  gateway_.Handle(u"GetStepValue", [](const gateway::GatewayRequest&) {
    // FIELDS is a record written as text inside the outer record. Two such step records come
    // first.
    CFrec answer;
    for (const char16_t* id : {u"500", u"501"}) {
      answer.Add(u"ID", id);
      answer.Add(u"FIELDS", u"{\nST_RUN_ID:70\n}\n");
      answer.EndRecord();
    }
    CFrec test;
    test.Add(u"ID", u"12");
    test.Add(u"TABLE_NAME", u"TEST");
    test.Add(u"FIELDS", u"{\nTS_NAME:Login test\n}\n");
    // The third record carries its data under TEST instead of FIELDS. If it were taken for a step,
    // the count below would be 3 instead of 2.
    answer.Add(u"ID", u"12");
    answer.Add(u"TEST", test.WriteText());
    answer.EndRecord();
    return gateway::Answer().Text(answer.GetText().Str());
  });
  gateway_.Log().Clear();
  BSTR all = SysAllocString(u"");
  CComPtr<IList> list;
  ASSERT_EQ(steps->NewList(all, &list), S_OK) << qv::text::Utf16ToUtf8(Description());
  SysFreeString(all);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  const CFrec asked = LastSent(u"GetStepValue");
  EXPECT_EQ(asked.Get(u"RUNKEY"), u"70");
  EXPECT_TRUE(asked.Exists(u"HAS_LINKAGE"));
  EXPECT_TRUE(asked.Exists(u"INCLUDE_RELATED_DATA"));
  // Puts the normal handlers back, because the removal is checked in the store and the canned list
  // would otherwise go on answering.
  requests_->ServeRunSteps(gateway_);

  gateway_.Log().Clear();
  ASSERT_EQ(steps->RemoveItem(Key(501)), S_OK) << qv::text::Utf16ToUtf8(Description());
  const CFrec removal = LastSent(u"DeleteStep");
  EXPECT_EQ(Names(removal), (std::vector<std::u16string>{u"RUNKEY", u"IDS"}));
  EXPECT_EQ(removal.Get(u"IDS"), u"501");
  // "(no row)" is what the lookup gives for a missing row, so the step is gone from the store and
  // not just from the client's list.
  EXPECT_EQ(requests_->Stored(u"STEP", 501, u"ST_STEP_NAME"), u"(no row)");

  // Event 9 with the run's new id: the next list names it.
  CBaseStepFactory* factory = StepFactoryOf(steps.get());
  // OnNotify and RunKey are reached on the implementation class, which stays alive through the
  // factory pointer held above.
  ASSERT_TRUE(factory);
  LONG event = 9;
  CBstr text(u"15");
  factory->OnNotify(event, text, nullptr);
  // The notification carries the id as text, and "15" must arrive as the number 15.
  EXPECT_EQ(factory->RunKey(), 15);
  gateway_.Log().Clear();
  BSTR forced = SysAllocString(u"[force_refresh]");
  CComPtr<IList> again;
  // The result is left unchecked because the request alone matters here. The forced filter makes
  // the factory ask the server again instead of answering from the list it already has.
  steps->NewList(forced, &again);
  SysFreeString(forced);
  EXPECT_EQ(LastSent(u"GetStepValue").Get(u"RUNKEY"), u"15");
}

// Asks twice for each of two child factories and compares the raw pointers: a second call must
// give the same object, not an equal new one.
TEST_F(RunSteps, AStepKeepsItsChildFactoriesAndKnowsItsRun) {
  CComPtr<IBaseFactory> steps = StepsOfRun70();
  ASSERT_TRUE(steps);
  CComPtr<IDispatch> item;
  ASSERT_EQ(steps->get_Item(Key(500), &item), S_OK);
  CComPtr<IStep2> step = AsStep(item.get());
  ASSERT_TRUE(step);
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(step->get_BPStepParamFactory(&first), S_OK) << qv::text::Utf16ToUtf8(Description());
  ASSERT_EQ(step->get_BPStepParamFactory(&second), S_OK);
  EXPECT_EQ(first.get(), second.get());
  CComPtr<ILinkable> linkable;
  // The bug links hang on a separate face of the step, so they are reached through ILinkable and
  // not through IStep2.
  ASSERT_EQ(item->QueryInterface(ILinkable::kIid, reinterpret_cast<void**>(&linkable)), S_OK);
  CComPtr<IDispatch> links;
  CComPtr<IDispatch> linksAgain;
  ASSERT_EQ(linkable->get_BugLinkFactory(&links), S_OK) << qv::text::Utf16ToUtf8(Description());
  ASSERT_EQ(linkable->get_BugLinkFactory(&linksAgain), S_OK);
  EXPECT_EQ(links.get(), linksAgain.get());

  CComPtr<IDispatch> run;
  // The run is known from the factory that loaded the step; its id must be 70. A null out pointer
  // is answered with E_POINTER.
  ASSERT_EQ(step->get_Run(&run), S_OK);
  EXPECT_EQ(IdOf(run.get()), u"70");
  EXPECT_EQ(step->get_Run(nullptr), E_POINTER);
  // No mail, audit or subtype face; the identity is the step's own face.
  CComPtr<IUnknown> other;
  EXPECT_EQ(item->QueryInterface(IMailableEntity::kIid, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  EXPECT_EQ(item->QueryInterface(IAuditable::kIid, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
}

// The order is the point here: the step is loaded while its text still holds the placeholder, and
// the same object must show the new text after the run resolves its parameters.
TEST_F(RunSteps, TheRunsResolvedParameterTextsReachItsLoadedSteps) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 70;
  CComPtr<IDispatch> runItem;
  ASSERT_EQ(GlobalRuns()->get_Item(key, &runItem), S_OK);
  CComPtr<IRun5> run = AsRun(runItem.get());
  ASSERT_TRUE(run);
  CComPtr<IBaseFactory> steps = StepsOfRun70();
  CComPtr<IDispatch> step;
  ASSERT_EQ(steps->get_Item(Key(500), &step), S_OK);
  EXPECT_EQ(FieldText(step.get(), u"ST_DESCRIPTION"), u"Open as <<<user>>>");

  // The run's step parameters, with a value for "user".
  requests_->Update([](gateway::ProjectStore& store) {
    // The fixture does not add these tables itself, so the test does, before the handlers that
    // serve them. Parameter 30 belongs to test 12, the run's test, and its name matches the text
    // between the brackets.
    store.AddTable(gateway::TestParamsSchema());
    store.AddTable(gateway::StepParamsSchema());
    store.Insert(u"TEST_PARAMS", 30, {{u"TP_TEST_ID", u"12"}, {u"TP_NAME", u"user"}});
  });
  requests_->ServeStepParams(gateway_);
  CComPtr<IDispatch> params;
  ASSERT_EQ(run->get_Params(2, &params), S_OK) << qv::text::Utf16ToUtf8(Description());
  CComPtr<IStepParams> values;
  ASSERT_EQ(params->QueryInterface(IStepParams::kIid, reinterpret_cast<void**>(&values)), S_OK);
  VARIANT name = TextArg(u"user");
  BSTR value = SysAllocString(u"alice");
  // The value is put under the parameter's name, so "alice" belongs to "user".
  ASSERT_EQ(values->put_ParamValue(name, value), S_OK) << qv::text::Utf16ToUtf8(Description());
  // Kept for the run to send.
  ASSERT_TRUE(SUCCEEDED(values->Save())) << qv::text::Utf16ToUtf8(Description());
  VariantClear(&name);
  SysFreeString(value);
  ASSERT_EQ(run->ResolveStepsParameters(VARIANT_TRUE), S_OK) << qv::text::Utf16ToUtf8(Description());
  // The held step is read again without a refresh or a new get_Item: "Open as <<<user>>>" has
  // become "Open as alice" in the loaded object.
  EXPECT_EQ(FieldText(step.get(), u"ST_DESCRIPTION"), u"Open as alice");
}

// A class of its own gives the tests below their own suite name over the same setup.
class RunCriteria : public RunStepsAtTheGateway {};

// The test sets nothing but the order, so the status entry and the owner in the request come from
// the iteration and its factory.
TEST_F(RunCriteria, ANewIterationPostsItsCreationColumnsAndItsRun) {
  CComPtr<IBaseFactory> iterations = OwnedFactory(u"CRunIterationFactory", 8, 70);
  ASSERT_TRUE(iterations);
  VARIANT none = NullArg();
  CComPtr<IDispatch> item;
  ASSERT_EQ(iterations->AddItem(none, &item), S_OK) << qv::text::Utf16ToUtf8(Description());
  CComPtr<IRunIteration> iteration;
  ASSERT_EQ(item->QueryInterface(IRunIteration::kIid, reinterpret_cast<void**>(&iteration)), S_OK);
  CComPtr<IBaseField> field;
  ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  BSTR column = SysAllocString(u"RNI_ORDER");
  VARIANT order;
  VariantInit(&order);
  order.vt = VT_I4;
  order.lVal = 2;
  ASSERT_EQ(field->put_Field(column, order), S_OK) << qv::text::Utf16ToUtf8(Description());
  SysFreeString(column);
  gateway_.Log().Clear();
  ASSERT_EQ(field->Post(), S_OK) << qv::text::Utf16ToUtf8(Description());
  const CFrec sent = LastSent(u"PostSimpleKeyEntity");
  std::vector<std::u16string> names = Names(sent);
  // Has to be fatal: with fewer than four names, the range built below would run past the end of
  // the vector.
  ASSERT_GE(names.size(), 4u);
  // Checks the first four entries alone, so further ones may follow them. RNI_STATUS is among them
  // although the test never set it.
  EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 4),
            (std::vector<std::u16string>{u"TABLE_NAME", u"RNI_ORDER", u"RNI_STATUS", u"OWNER_ID"}));
  EXPECT_EQ(sent.Get(u"TABLE_NAME"), u"RUN_ITERATIONS");
  EXPECT_EQ(sent.Get(u"RNI_ORDER"), u"2");
  // The run goes out as a plain OWNER_ID without an OWNER_TYPE, and the stored row below shows it
  // in RNI_RUN_ID.
  EXPECT_EQ(sent.Get(u"OWNER_ID"), u"70");
  EXPECT_FALSE(sent.Exists(u"OWNER_TYPE"));
  const long long id = StrToLong(CBstr(IdOf(item.get())).View());
  EXPECT_EQ(requests_->Stored(u"RUN_ITERATIONS", id, u"RNI_RUN_ID"), u"70");
}

TEST_F(RunCriteria, RunCriteriaAreTheServersAndTestCriteriaStartNotRun) {
  CComPtr<IBaseFactory> criteria = OwnedFactory(u"CRunCriterionFactory", 8, 70);
  ASSERT_TRUE(criteria);
  VARIANT none = NullArg();
  CComPtr<IDispatch> item;
  gateway_.Log().Clear();
  // Product(1) is 0x80040001. The refusal comes from the client itself, as the empty log below
  // confirms.
  EXPECT_EQ(criteria->AddItem(none, &item), Product(1));
  EXPECT_EQ(Description(), u"The specified method is disabled for current type.");
  EXPECT_FALSE(item);
  EXPECT_TRUE(gateway_.Log().Requests().empty());

  // A run's iterations go only with their run; the factory sends nothing.
  CComPtr<IBaseFactory> iterations = OwnedFactory(u"CRunIterationFactory", 8, 70);
  ASSERT_TRUE(iterations);
  VARIANT first;
  VariantInit(&first);
  first.vt = VT_I4;
  first.lVal = 1;
  // Nothing is sent, so the refusal does not depend on an iteration 1 being there. The message is
  // compared to the letter, double space included.
  EXPECT_EQ(iterations->RemoveItem(first), Product(1422));
  EXPECT_EQ(Description(), u"Run Iteration entity cannot  be deleted");
  // The log was last cleared before the AddItem above, so this also covers creating and binding
  // the second factory.
  EXPECT_TRUE(gateway_.Log().Requests().empty());

  CComPtr<IBaseFactory> testCriteria = OwnedFactory(u"CTestCriterionFactory", 10, 12);
  ASSERT_TRUE(testCriteria);
  // The item is new and unposted, so the three values read below were filled in at creation: the
  // starting status, the logged-in user and the owning test.
  ASSERT_EQ(testCriteria->AddItem(none, &item), S_OK) << qv::text::Utf16ToUtf8(Description());
  EXPECT_EQ(FieldText(item.get(), u"TCR_EXECUTION_STATUS"), u"No Run");
  EXPECT_EQ(FieldText(item.get(), u"TCR_CREATED_BY"), UserName());
  EXPECT_EQ(FieldText(item.get(), u"TCR_TEST_ID"), u"12");
  // Its lock is the test's: whatever the test did, the answer is "not
  // changed".
  CComPtr<IObjectLockingSupport> locking;
  ASSERT_EQ(item->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&locking)), S_OK);
  // Starts as true so that the false expected below must have been written by the call. The call's
  // own result is not checked.
  VARIANT_BOOL changed = VARIANT_TRUE;
  locking->LockObject(&changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
}

// Sets and resets contexts on two coverage factories bound to the same owner, and reads from the
// next list request what each context adds to it.
TEST_F(RunCriteria, CoverageListsSendTheirContexts) {
  CComPtr<IBaseFactory> criterionCoverage = OwnedFactory(u"CCriterionCoverageFactory", 34, 6);
  CComPtr<IBaseFactory> configurationCoverage = OwnedFactory(u"CConfigurationCoverageFactory", 34, 6);
  ASSERT_TRUE(criterionCoverage && configurationCoverage);
  CComPtr<ICriterionCoverageFactory> criterion;
  ASSERT_EQ(criterionCoverage->QueryInterface(ICriterionCoverageFactory::kIid, reinterpret_cast<void**>(&criterion)),
            S_OK);
  // The factory's face as programs bound to either version take it: one
  // face of one object.
  CComPtr<IConfigurationCoverageFactory> firstVersion;
  ASSERT_EQ(configurationCoverage->QueryInterface(IConfigurationCoverageFactory::kIid,
                                                  reinterpret_cast<void**>(&firstVersion)),
            S_OK);
  CComPtr<IConfigurationCoverageFactory2> configuration;
  ASSERT_EQ(configurationCoverage->QueryInterface(IConfigurationCoverageFactory2::kIid,
                                                  reinterpret_cast<void**>(&configuration)),
            S_OK);
  // The second version's face derives from the first, so the converted pointer can be compared
  // directly with the one asked for separately.
  EXPECT_EQ(static_cast<IConfigurationCoverageFactory*>(configuration.get()), firstVersion.get());
  // The server joins the covered side's columns to the rows; the requests
  // are what is asked here, answered with no rows.
  gateway_.Handle(u"GetSimpleKeyEntity", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u""); });
  // Lists once and returns the request this caused. The log is cleared and the filter forces a
  // refresh, so an earlier request cannot be taken for the new one. EXPECT is used because ASSERT
  // cannot stand in a function that returns a value.
  const auto listed = [&](IBaseFactory* factory) {
    gateway_.Log().Clear();
    BSTR forced = SysAllocString(u"[force_refresh]");
    CComPtr<IList> list;
    EXPECT_EQ(factory->NewList(forced, &list), S_OK) << qv::text::Utf16ToUtf8(Description());
    SysFreeString(forced);
    return LastSent(u"GetSimpleKeyEntity");
  };
  const CFrec plain = listed(criterionCoverage.get());
  EXPECT_FALSE(plain.Exists(u"CYCLES_IDS"));
  // The criterion's columns come with the coverage rows.
  EXPECT_NE(plain.Get(u"FIELDS").View().find(u"TCR_NAME"), std::u16string_view::npos);

  CComPtr<IList> cycles;
  ASSERT_EQ(CVariantList::CreateList(&cycles), S_OK);
  // The ids are sent as one text joined by semicolons, so 3 and 5 become "3;5".
  for (LONG id : {3, 5}) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = id;
    cycles->Add(value);
  }
  ASSERT_EQ(criterion->SetCyclesContext(cycles.get()), S_OK);
  const CFrec withCycles = listed(criterionCoverage.get());
  EXPECT_EQ(withCycles.Get(u"CYCLES_IDS"), u"3;5");
  EXPECT_EQ(withCycles.Get(u"OWNER_ID"), u"6");
  ASSERT_EQ(criterion->ResetCyclesContext(), S_OK);
  // After the reset the entry must be missing, not merely empty, as in the first plain list.
  EXPECT_FALSE(listed(criterionCoverage.get()).Exists(u"CYCLES_IDS"));

  // A full-coverage context counts only with both its parts.
  BSTR empty = SysAllocString(u"");
  // The requirement id 44 is given but the other part is empty, so neither RC_REQ_ID nor RECURSIVE
  // may be sent.
  ASSERT_EQ(configuration->SetFullCoverageOfRequirmentContext(44, empty), S_OK);
  SysFreeString(empty);
  CFrec sent = listed(configurationCoverage.get());
  EXPECT_FALSE(sent.Exists(u"RC_REQ_ID"));
  EXPECT_FALSE(sent.Exists(u"RECURSIVE"));
  BSTR recursive = SysAllocString(u"Y");
  ASSERT_EQ(configuration->SetFullCoverageOfRequirmentContext(44, recursive), S_OK);
  SysFreeString(recursive);
  // Sets a second kind of context on the same factory. Both must appear in one request, so setting
  // one may not displace the other.
  ASSERT_EQ(configuration->SetCyclesContext(cycles.get()), S_OK);
  sent = listed(configurationCoverage.get());
  EXPECT_EQ(sent.Get(u"RC_REQ_ID"), u"44");
  EXPECT_EQ(sent.Get(u"RECURSIVE"), u"Y");
  EXPECT_EQ(sent.Get(u"CYCLES_IDS"), u"3;5");
  ASSERT_EQ(configuration->ResetFullCoverageOfRequirmentContext(), S_OK);
  EXPECT_FALSE(listed(configurationCoverage.get()).Exists(u"RC_REQ_ID"));

  // The configuration-coverage lists bring the configuration's columns.
  SHORT level = -1;
  BSTR column = SysAllocString(u"TSC_NAME");
  // The level starts at -1, so the 0 expected below is the call's answer and not the starting
  // value.
  ASSERT_EQ(configurationCoverage->get_FetchLevel(column, &level), S_OK);
  SysFreeString(column);
  EXPECT_EQ(level, 0);
}

// Goes from a coverage row to the configuration it names through the row's own column.
TEST_F(RunCriteria, ACoverageRowFindsTheConfigurationItNames) {
  requests_->Update([](gateway::ProjectStore& store) {
    // Cover 6 matches the owner id given to the factory below. Row 42, cover 6 and configuration 8
    // have different ids, so a mix-up between them would show.
    store.Insert(u"CONFIGURATION_COVERAGE", 42, {{u"CNC_REQ_COVER_ID", u"6"}, {u"CNC_CONFIGURATION_ID", u"8"}});
  });
  CComPtr<IBaseFactory> coverage = OwnedFactory(u"CConfigurationCoverageFactory", 34, 6);
  ASSERT_TRUE(coverage);
  CComPtr<IDispatch> item;
  ASSERT_EQ(coverage->get_Item(Key(42), &item), S_OK) << qv::text::Utf16ToUtf8(Description());
  CComPtr<IConfigurationCoverage> row;
  ASSERT_EQ(item->QueryInterface(IConfigurationCoverage::kIid, reinterpret_cast<void**>(&row)), S_OK);
  CComPtr<IDispatch> target;
  ASSERT_EQ(row->get_Configuration(&target), S_OK) << qv::text::Utf16ToUtf8(Description());
  // The id must be 8, taken from CNC_CONFIGURATION_ID.
  EXPECT_EQ(IdOf(target.get()), u"8");
  EXPECT_EQ(row->get_Configuration(nullptr), E_POINTER);
}

// Lists steps through two factory classes and compares the LIMIT entry: 60 for the plain step
// factory and 1000 for the business process one.
TEST_F(RunSteps, ABusinessProcessRunsStepsAreListedAThousandAtATime) {
  const struct {
    const char16_t* factoryClass;
    LONG run;
    // Kept as text because request entries are compared as text.
    const char16_t* limit;
  } cases[] = {{u"CStepFactory", 70, u"60"}, {u"CBPStepFactory", 71, u"1000"}};
  for (const auto& one : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(one.factoryClass));
    // Runs of their own: the lists of one run's steps are one cache.
    CComPtr<IBaseFactory> steps = OwnedFactory(one.factoryClass, 8, one.run);
    ASSERT_TRUE(steps);
    gateway_.Log().Clear();
    CComPtr<IList> list;
    BSTR all = SysAllocString(u"");
    EXPECT_EQ(steps->NewList(all, &list), S_OK) << qv::text::Utf16ToUtf8(Description());
    SysFreeString(all);
    const CFrec sent = LastSent(u"GetStepValue");
    // Stops here with the whole request printed if it has no field list, before the limit is
    // compared.
    ASSERT_TRUE(sent.Exists(u"FIELDS")) << qv::text::Utf16ToUtf8(sent.WriteText().Str());
    EXPECT_EQ(sent.Get(u"LIMIT"), one.limit);
  }
}

}  // namespace
}  // namespace qv::testing
