// The design steps of a test at the gateway: steps added from a name or an
// array (PostDesStep), a new step posted by the client (ORDER -4, TESTID,
// PARAMS), the test's count of steps kept by the events the steps and the
// factory send, removal (DeleteDesStep) and the test's lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/entities/test_plan/design_steps/design_step.h"
#include "client/entities/test_plan/design_steps/design_step_factory.h"
#include "platform/automation/safearray.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"

namespace qv::testing {
namespace {

// Runs a step factory bound to one test against the loopback gateway and compares three things:
// the records the client sent, the error code and text it returned, and the TS_STEPS count held by
// the client's test object. The fixture seeds the stored steps and field rows, then registers the
// factory class, which has to happen before a test asks for a factory. Requests that carry nested
// records are unpacked level by level, with ReadRecord before Get. Product errors are expected as
// 0x80040000 plus a number, so 1501 becomes 0x800405DD.
constexpr HRESULT ProductError(LONG code) { return static_cast<HRESULT>(0x80040000u + code); }

// SafeArrayPutElement copies each VARIANT, texts included, so the caller still owns the elements
// and the result owns its own copies; both have to be cleared. The const_cast only satisfies the
// call's non-const parameter.
VARIANT Array(const std::vector<VARIANT>& elements) {
  VARIANT value;
  VariantInit(&value);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
    SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&elements[static_cast<std::size_t>(i)]));
  }
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = array;
  return value;
}

class DesignSteps : public TestsAtTheGateway {
 protected:
  // Extends the base rows instead of replacing them, since the tests read fields of the test
  // entity as well as of its steps.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = TestsAtTheGateway::FieldRows();
    const Properties system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column :
         {u"DS_ID", u"DS_TEST_ID", u"DS_STEP_NAME", u"DS_DESCRIPTION", u"DS_EXPECTED", u"DS_STEP_ORDER",
          u"DS_LINK_TEST", u"DS_HAS_PARAMS", u"DS_VER_STAMP"}) {
      rows.push_back(Field(column, u"DESSTEPS", system));
    }
    return rows;
  }
  void SetUp() override {
    // A fatal failure in the base set-up returns here, so nothing below runs on a half-built
    // fixture.
    ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      // The table is added before its rows. Test 1 gets no steps, so the tests that add to it
      // count up from none.
      store.AddTable(gateway::DesignStepSchema());
      // Logout (2) has two steps, Search (3) one.
      store.Insert(u"DESSTEPS", 1, {{u"DS_TEST_ID", u"2"}, {u"DS_STEP_NAME", u"Open"}, {u"DS_STEP_ORDER", u"1"},
                                    {u"DS_VER_STAMP", u"1"}});
      store.Insert(u"DESSTEPS", 2, {{u"DS_TEST_ID", u"2"}, {u"DS_STEP_NAME", u"Close"}, {u"DS_STEP_ORDER", u"2"},
                                    {u"DS_VER_STAMP", u"1"}});
      store.Insert(u"DESSTEPS", 3, {{u"DS_TEST_ID", u"3"}, {u"DS_STEP_NAME", u"Find"}, {u"DS_STEP_ORDER", u"1"},
                                    {u"DS_VER_STAMP", u"1"}});
    });
    requests_->ServeDesignSteps(gateway_);
    RegisterDesignStepFactory();
  }
  void TearDown() override {
    // Arguments are released here and not in the test bodies, so an ASSERT that leaves a test
    // early does not leak them. The rest undoes SetUp in reverse order.
    for (VARIANT& value : kept_) VariantClear(&value);
    UnregisterDesignStepFactory();
    TestsAtTheGateway::TearDown();
  }

  // The steps of a test, through a factory bound to it.
  CComPtr<IBaseFactory> StepsOf(LONG test) {
    // The class must already be registered, because the lookup's result is dereferenced at once.
    // The made object is asked for two faces: IBaseFactory, which the tests call, and
    // IFactoryTemplate, which gives access to the core that has to be initialized. Without the
    // first face the result is an empty pointer, which callers check.
    CComPtr<IUnknown> made;
    EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"CDesignStepFactory"), &made), S_OK);
    CComPtr<IBaseFactory> factory;
    if (!made || FAILED(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return {};
    CComPtr<IFactoryTemplate> object;
    EXPECT_EQ(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)), S_OK);
    // The test hands its steps' factory its own key.
    const CBstr key = CExtensibleID(CBstr(u"DEMO"), CBstr(u"Sample"), test, CBstr(u"TEST")).ToString();
    EXPECT_EQ(object->Core().InitializeFactory(10, Text(key.View()), false, connectionObject_->Link()), S_OK);
    return factory;
  }
  // The argument, freed when the test ends.
  VARIANT Kept(VARIANT value) {
    // This copy is shallow: the returned VARIANT and the kept one share the same text or array. A
    // test must therefore not clear what it gets back, or TearDown would free it twice.
    kept_.push_back(value);
    return value;
  }
  VARIANT Text(std::u16string_view text) { return Kept(TextValue(text)); }
  // The elements and the array are kept separately, and that is no double release because the
  // array holds copies. Two texts in an array make three kept values.
  VARIANT Elements(const std::vector<VARIANT>& elements) { return Kept(Array(elements)); }
  LONG StepsCounted(CQvBaseBusinessProcess& test) {
    // No test expects -1, so a read that leaves the value untouched cannot pass for a real count,
    // not even for 0.
    LONG steps = -1;
    EXPECT_EQ(test.GetFieldLong(CBstr(u"TS_STEPS"), &steps), S_OK);
    return steps;
  }

  std::vector<VARIANT> kept_;
};

TEST_F(DesignSteps, AddingFromANameOrAnArrayPostsTheStepAndCountsItOnTheTest) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> login = TestOf(tests.get(), 1);
  ASSERT_TRUE(login);
  CQvBaseBusinessProcess* test = EntityOf(login.get());
  ASSERT_NE(test, nullptr);
  CComPtr<IBaseFactory> steps = StepsOf(1);
  ASSERT_TRUE(steps);

  CComPtr<IDispatch> added;
  // With a bare name the client fills in the rest: order -4 and a placeholder description.
  ASSERT_EQ(steps->AddItem(Text(u"x"), &added), S_OK);
  ASSERT_TRUE(added);
  CFrec sent = LastSent(u"PostDesStep");
  EXPECT_EQ(sent.Get(u"TESTID").Str(), u"1");
  EXPECT_EQ(sent.Get(u"NAME").Str(), u"x");
  EXPECT_EQ(sent.Get(u"ORDER").Str(), u"-4");
  EXPECT_EQ(sent.Get(u"DESC").Str(), u"Add description here...");
  EXPECT_FALSE(sent.Exists(u"NEW_VALUES"));
  EXPECT_EQ(StepsCounted(*test), 1);

  // Four elements name the called test; three do not.
  added.Release();
  // The elements are read by position as name, description, order and linked test, so 2 arrives as
  // ORDER and 3 as DS_LINK_TEST.
  ASSERT_EQ(steps->AddItem(Elements({Text(u"Call"), Text(u"d"), NumberValue(2), NumberValue(3)}), &added),
            S_OK);
  sent = LastSent(u"PostDesStep");
  EXPECT_EQ(sent.Get(u"DESC").Str(), u"d");
  EXPECT_EQ(sent.Get(u"ORDER").Str(), u"2");
  // NEW_VALUES is itself a record in text form, so it is parsed again before its columns can be
  // read.
  CFrec values(sent.Get(u"NEW_VALUES"));
  values.ReadRecord();
  EXPECT_EQ(values.Get(u"DS_LINK_TEST").Str(), u"3");
  // The pointer is emptied before its address is passed again; overwriting it would lose the
  // reference to the previous step.
  added.Release();
  ASSERT_EQ(steps->AddItem(Elements({Text(u"Three"), Text(u"d"), NumberValue(1)}), &added), S_OK);
  EXPECT_FALSE(LastSent(u"PostDesStep").Exists(u"NEW_VALUES"));
  EXPECT_EQ(StepsCounted(*test), 3);
}

TEST_F(DesignSteps, AddingRefusesWhatNamesNoStep) {
  CComPtr<IBaseFactory> steps = StepsOf(1);
  ASSERT_TRUE(steps);
  CComPtr<IDispatch> added;
  VARIANT empty;
  VariantInit(&empty);
  // VT_EMPTY is refused, while VT_NULL is a valid argument that makes a blank new step.
  EXPECT_EQ(steps->AddItem(empty, &added), E_INVALIDARG);
  EXPECT_EQ(steps->AddItem(Text(u"  "), &added), E_INVALIDARG);
  EXPECT_EQ(steps->AddItem(Elements({Text(u"a"), Text(u"b"), NumberValue(1), NumberValue(2), NumberValue(3)}),
                           &added),
            ProductError(1501));
  EXPECT_EQ(ErrorText(), u"Wrong number of array elements.");
  EXPECT_EQ(steps->AddItem(Text(u"x"), nullptr), E_POINTER);
  // Checked before the handler below is replaced, because the next call does reach the gateway. Up
  // to here every refusal came from the client alone.
  EXPECT_TRUE(Sent(u"PostDesStep").empty());

  // The gateway answers normally but with ID 0, which the client must treat as a failed creation
  // and hand out no object.
  gateway_.Handle(u"PostDesStep", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(u"{\r\nID:0\r\n}\r\n");
  });
  EXPECT_EQ(steps->AddItem(Text(u"x"), &added), ProductError(1421));
  EXPECT_EQ(ErrorText(), u"Server failed to create requested object");
  EXPECT_FALSE(added);
}

TEST_F(DesignSteps, ANewStepPostsItsTestAndOrderAndItsParameters) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> login = TestOf(tests.get(), 1);
  CComPtr<IBaseFactory> steps = StepsOf(1);
  ASSERT_TRUE(steps);
  CComPtr<IDispatch> added;
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  // A null argument gives a step that already knows its test and order but is sent only by Post.
  ASSERT_EQ(steps->AddItem(null, &added), S_OK);
  CComPtr<IBaseField> field;
  ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  for (const auto& [column, expected] : {std::pair{u"DS_TEST_ID", 1}, std::pair{u"DS_STEP_ORDER", -4}}) {
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(field->get_Field(CBstr(column), &value), S_OK);
    VARIANT number;
    VariantInit(&number);
    // Converting to VT_I4 first lets the comparison hold whatever type the field returns its
    // number in.
    ASSERT_EQ(VariantChangeType(&number, &value, 0, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, expected);
    VariantClear(&value);
  }
  ASSERT_EQ(field->put_Field(CBstr(u"DS_STEP_NAME"), Text(u"Sign in")), S_OK);
  // The triple angle brackets mark a parameter, so posting this text reports user under ADD and
  // sets IS_PARAM to Y.
  ASSERT_EQ(field->put_Field(CBstr(u"DS_DESCRIPTION"), Text(u"Type <<<user>>>")), S_OK);
  ASSERT_EQ(field->Post(), S_OK);

  CFrec sent = LastSent(u"PostDesStep");
  EXPECT_EQ(sent.Get(u"TESTID").Str(), u"1");
  EXPECT_EQ(sent.Get(u"ORDER").Str(), u"-4");
  CFrec values(sent.Get(u"NEW_VALUES"));
  values.ReadRecord();
  // The order travels in ORDER alone and is not repeated among the new values.
  EXPECT_FALSE(values.Exists(u"DS_STEP_ORDER"));
  CFrec params(sent.Get(u"PARAMS"));
  params.ReadRecord();
  EXPECT_EQ(params.Get(u"IS_PARAM").Str(), u"Y");
  CFrec addedNames(params.Get(u"ADD"));
  addedNames.ReadRecord();
  EXPECT_EQ(addedNames.Get(u"NAME_0").Str(), u"1~user");
  EXPECT_EQ(StepsCounted(*EntityOf(login.get())), 1);

  // Removing the last parameter.
  ASSERT_EQ(field->put_Field(CBstr(u"DS_DESCRIPTION"), Text(u"Type the name")), S_OK);
  // Posting the same object again sends only what changed: the parameter missing from the new text
  // is listed under DEL, and ORDER is left out.
  ASSERT_EQ(field->Post(), S_OK);
  sent = LastSent(u"PostDesStep");
  params = CFrec(sent.Get(u"PARAMS"));
  params.ReadRecord();
  EXPECT_EQ(params.Get(u"IS_PARAM").Str(), u"N");
  CFrec removed(params.Get(u"DEL"));
  removed.ReadRecord();
  EXPECT_EQ(removed.Get(u"NAME_0").Str(), u"1~user");
  EXPECT_FALSE(sent.Exists(u"ORDER"));
}

TEST_F(DesignSteps, RemovingStepsTellsTheTestHowMany) {
  requests_->Update([](gateway::ProjectStore& store) {
    // The new step has ID 4 because 3 belongs to another test.
    store.Insert(u"DESSTEPS", 4, {{u"DS_TEST_ID", u"2"}, {u"DS_STEP_NAME", u"Third"}, {u"DS_STEP_ORDER", u"3"},
                                  {u"DS_VER_STAMP", u"1"}});
  });
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> logout = TestOf(tests.get(), 2);
  CQvBaseBusinessProcess* test = EntityOf(logout.get());
  ASSERT_NE(test, nullptr);
  // The loaded count is set to match the three stored steps, so removing three must bring it to 0.
  test->SetLoadedFieldValue(CBstr(u"TS_STEPS"), CBstr(u"3"));
  // Taken before the removal so that it is there to record what the test is told.
  auto instance = InstanceOf(*test);
  CComPtr<IBaseFactory> steps = StepsOf(2);
  ASSERT_TRUE(steps);
  ASSERT_EQ(steps->RemoveItem(Elements({NumberValue(1), NumberValue(2), NumberValue(4)})), S_OK);
  const CFrec sent = LastSent(u"DeleteDesStep");
  EXPECT_EQ(sent.Get(u"TESTID").Str(), u"2");
  // The three removals go out as one request with the numbers joined by commas.
  EXPECT_EQ(sent.Get(u"IDS").Str(), u"1,2,4");
  EXPECT_EQ(StepsCounted(*test), 0);
  ASSERT_FALSE(instance->told.empty());
  EXPECT_EQ(instance->told.back().first, 2);
}

TEST_F(DesignSteps, AListHoldsTheStepsOfItsTestOnly) {
  CComPtr<IBaseFactory> steps = StepsOf(2);
  ASSERT_TRUE(steps);
  CComPtr<IList> list;
  ASSERT_EQ(steps->NewList(CBstr(), &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  // The store holds three steps in all; a list that ignored the factory's test would count 3.
  EXPECT_EQ(count, 2);
  const CFrec sent = LastSent(u"GetDesStepValue");
  EXPECT_EQ(sent.Get(u"TESTID").Str(), u"2");
  EXPECT_TRUE(sent.Exists(u"INCLUDE_RELATED_DATA"));
}

TEST_F(DesignSteps, APasteModeOutsideTheSetIsRefusedBeforeAnythingIsSent) {
  CComPtr<IBaseFactory> steps = StepsOf(2);
  ASSERT_TRUE(steps);
  CComPtr<ISupportCopyPaste3> paste;
  ASSERT_EQ(steps->QueryInterface(ISupportCopyPaste3::kIid, reinterpret_cast<void**>(&paste)), S_OK);
  EXPECT_EQ(paste->PasteFromClipBoard(CBstr(u"{\r\nTYPE:4\r\nIDS:1\r\n}\r\n"), CBstr(u"2"), 3, 1),
            ProductError(5105));
  EXPECT_EQ(ErrorText(), u"The parameter value is not in the predefined value set.");
  // No request at all shows that the client made the check itself.
  EXPECT_TRUE(Sent(u"PasteData").empty());
}

}  // namespace
}  // namespace qv::testing
