// A test's parameters and the values its design steps give them, at the
// gateway: a new parameter's post (its test, name and use count), a name
// the test declares already (8203), removals and what the test hears of
// them, and an owner's values (defaults where it stores none, created on
// the first post, changed on the next, only the actual value put, a value
// stored meanwhile refused); a stored version's or a baseline's
// parameters and steps, and the test instances' summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_plan/design_steps/design_step_factory.h"
#include "client/entities/test_plan/design_steps/design_step_wrapper.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/framework/field_object/qv_field.h"
#include "client/idl/fields.h"
#include "client/idl/test_parameters.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_plan/parameters/parameter_field_rows.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::testing {
namespace {

// Builds the failure code a call returns for a product error number, by adding the number to the
// base 0x80040000. 8203 is 0x200B, so it becomes 0x8004200B. Numbers must fit in the low 16 bits,
// or the sum would run into the facility part of the HRESULT.
constexpr HRESULT ProductError(LONG code) { return static_cast<HRESULT>(0x80040000u + code); }

// The fixture puts parameter, step-value and design-step tables beside the tests of its base and
// binds factories to an owner by key text. The tests then drive the client's COM objects and check
// both sides: the requests sent and rows stored at the gateway, and the fields the client's own
// objects hold afterwards. The ids seeded in SetUp are written as plain numbers throughout the
// tests, so changing a row there changes what they expect.
class Parameters : public TestsAtTheGateway {
 protected:
  // Appends to the base's rows instead of replacing them, so the test entity keeps the fields its
  // own objects need. A column a test reads or posts on a step must be listed here under DESSTEPS.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = TestsAtTheGateway::FieldRows();
    const Properties system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"HAS_TEST_PARAMS", u"TS_STEP_PARAMS_DATA"}) {
      rows.push_back(Field(column, u"TEST", system));
    }
    // The rows of TEST_PARAMS and STEP_PARAMS fields come from a shared helper, which appends to
    // the same list.
    AddParameterFieldRows(rows);
    for (const char16_t* column : {u"DS_ID", u"DS_TEST_ID", u"DS_STEP_NAME", u"DS_DESCRIPTION", u"DS_EXPECTED",
                                   u"DS_STEP_ORDER", u"DS_LINK_TEST", u"DS_HAS_PARAMS", u"TS_STEP_PARAMS_DATA",
                                   u"DS_VER_STAMP"}) {
      rows.push_back(Field(column, u"DESSTEPS", system));
    }
    return rows;
  }
  // An ASSERT that fails in the base returns from the base's SetUp alone; the wrapper makes this
  // one stop too, before it uses requests_.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
    // The three schemas are added before the first Insert, since each row goes into a table named
    // here.
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::TestParamsSchema());
      store.AddTable(gateway::StepParamsSchema());
      store.AddTable(gateway::DesignStepSchema());
      // Login (1) declares user and password; Logout (2) declares user.
      store.Insert(u"TEST_PARAMS", 1, {{u"TP_TEST_ID", u"1"}, {u"TP_NAME", u"user"}, {u"TP_REF_COUNT", u"1"}});
      store.Insert(u"TEST_PARAMS", 2, {{u"TP_TEST_ID", u"1"}, {u"TP_NAME", u"password"}, {u"TP_REF_COUNT", u"0"}});
      store.Insert(u"TEST_PARAMS", 3, {{u"TP_TEST_ID", u"2"}, {u"TP_NAME", u"user"}, {u"TP_REF_COUNT", u"0"}});
      // Login's first step; the test gives its password a value.
      store.Insert(u"DESSTEPS", 1, {{u"DS_TEST_ID", u"1"}, {u"DS_STEP_NAME", u"Open"}, {u"DS_STEP_ORDER", u"1"},
                                    {u"DS_DESCRIPTION", u"Type <<<user>>> and <<<password>>>"},
                                    {u"DS_LINK_TEST", u"0"}, {u"DS_VER_STAMP", u"1"}});
      // Owner id 1 is the number of the test Login and also of its first step, so SP_ENTITY is
      // what makes this the test's value and not the step's. SP_PARAM_ID 2 is "password"; "user"
      // gets no row, which gives the tests one parameter with a value and one without.
      store.Insert(u"STEP_PARAMS", 1, {{u"SP_PARAM_ID", u"2"}, {u"SP_OWNER_ID", u"1"}, {u"SP_ENTITY", u"TEST"},
                                       {u"SP_PARAM_ACTUAL_VALUE", u"secret"}});
    });
    requests_->ServeSimpleKeyTables(
        gateway_, {{u"TEST_PARAMS", u"TP_TEST_ID", u""}, {u"STEP_PARAMS", u"SP_PARAM_ID", u""}});
    requests_->ServeStepParams(gateway_);
    requests_->ServeDesignSteps(gateway_);
    // Registered for each test and taken back in TearDown, so the two calls must stay paired.
    RegisterDesignStepFactory();
    // The module installs the maker of the field objects at load.
    InstallFieldObjectCreator();
  }
  // The kept values go first: some hold COM objects, and VariantClear releases those while the
  // base's connection and gateway are still set up.
  void TearDown() override {
    for (VARIANT& value : kept_) VariantClear(&value);
    UnregisterDesignStepFactory();
    TestsAtTheGateway::TearDown();
  }

  // A factory of the class bound to the test as its owner.
  template <class Face>
  CComPtr<Face> OwnedBy(const char16_t* factoryClass, LONG test) {
    // The owner's key text is made of domain, project, test id and entity name. The 10 is the
    // owner type passed with test keys in these tests; the test instance further down is passed
    // with 12.
    return OwnedByKey<Face>(factoryClass, 10, CExtensibleID(CBstr(u"DEMO"), CBstr(u"Sample"), test, CBstr(u"TEST")).ToString());
  }
  // A factory of the class bound to the owner of a key text (a stored
  // version's or a baseline's test, a test instance).
  template <class Face>
  CComPtr<Face> OwnedByKey(const char16_t* factoryClass, LONG ownerType, const CBstr& key) {
    // Looks the class up by name, creates it, asks it for the wanted interface and then binds it
    // to its owner through IFactoryTemplate. The binding has to come before any item or list is
    // asked for, because the owner's key is what the requests take their ids from.
    CComPtr<IUnknown> made;
    EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(factoryClass), &made), S_OK);
    CComPtr<Face> factory;
    // A missing object or interface gives an empty pointer, which callers check with ASSERT_TRUE
    // before they go on.
    if (!made || FAILED(made->QueryInterface(Face::kIid, reinterpret_cast<void**>(&factory)))) return {};
    CComPtr<IFactoryTemplate> object;
    EXPECT_EQ(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)), S_OK);
    // The key is wrapped by Text, so its string stays allocated until TearDown and not just for
    // the length of this call.
    EXPECT_EQ(object->Core().InitializeFactory(ownerType, Text(key.View()), false, connectionObject_->Link()), S_OK);
    return factory;
  }
  CComPtr<ITestParameterFactory2> ParametersOf(LONG test) {
    return OwnedBy<ITestParameterFactory2>(u"CTestParameterFactory", test);
  }
  // The values a design step of the test gives its test's parameters.
  CComPtr<IParameterValueFactory> ValuesOfStep(LONG test, LONG step) {
    // Goes from the test's step factory to the step and from there to the step's value factory.
    // The step and its factory are local references dropped on return, so a caller works with the
    // value factory alone. An empty result means the step was not found or gives no parameter
    // values.
    CComPtr<IBaseFactory> steps = OwnedBy<IBaseFactory>(u"CDesignStepFactory", test);
    if (!steps) return {};
    CComPtr<IDispatch> item;
    EXPECT_EQ(steps->get_Item(Key(step), &item), S_OK);
    CComPtr<ISupportParameterValues> owner;
    if (!item || FAILED(item->QueryInterface(ISupportParameterValues::kIid, reinterpret_cast<void**>(&owner)))) {
      return {};
    }
    CComPtr<IDispatch> made;
    EXPECT_EQ(owner->get_ParameterValueFactory(&made), S_OK);
    CComPtr<IParameterValueFactory> values;
    if (made) {
      EXPECT_EQ(made->QueryInterface(IParameterValueFactory::kIid, reinterpret_cast<void**>(&values)), S_OK);
    }
    return values;
  }
  template <class Face>
  static CComPtr<Face> ItemOf(IBaseFactory* factory, LONG id) {
    // A missing item is recorded as a failure by the EXPECT and comes back as an empty pointer, so
    // the caller's ASSERT_TRUE can end the test before it is used.
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(Key(id), &item), S_OK);
    CComPtr<Face> face;
    if (item) {
      EXPECT_EQ(item->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face)), S_OK);
    }
    return face;
  }
  static std::u16string FieldText(IBaseField* item, const char16_t* column) {
    // The value is copied into a string of its own before VariantClear frees what the VARIANT
    // held; the other order would read freed text.
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(item->get_Field(CBstr(column), &value), S_OK) << qv::text::Utf16ToUtf8(column);
    const std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  std::u16string TestField(CQvBaseBusinessProcess& test, const char16_t* column) {
    CBstr text;
    // Reads the field from the client's object, not from the gateway's store. That is how the
    // tests see whether a parameter or step call told the test object about a change.
    test.GetFieldString(CBstr(column), text);
    return text.Str();
  }
  // Takes over the VARIANT: TearDown clears it. The returned copy shares the same string or object
  // pointer, so the caller must not clear it as well, or it would be freed twice.
  VARIANT Kept(VARIANT value) {
    kept_.push_back(value);
    return value;
  }
  VARIANT Text(std::u16string_view text) { return Kept(TextValue(text)); }
  // VT_NULL is different from the VT_EMPTY that VariantInit leaves. It owns no memory, so it need
  // not go through Kept.
  static VARIANT Null() {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_NULL;
    return value;
  }

  // Values to clear in TearDown. Each entry owns its string or holds one reference on its object.
  std::vector<VARIANT> kept_;
};

TEST_F(Parameters, ANewParameterPostsItsTestTrimmedNameAndUseCountAndTellsTheTest) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> logout = TestOf(tests.get(), 2);
  CQvBaseBusinessProcess* test = EntityOf(logout.get());
  ASSERT_NE(test, nullptr);
  // Set to N first, so that the Y expected after the post can come only from the post and not from
  // the value loaded with the test.
  test->SetLoadedFieldValue(CBstr(u"HAS_TEST_PARAMS"), CBstr(u"N"));
  CComPtr<ITestParameterFactory2> parameters = ParametersOf(2);
  ASSERT_TRUE(parameters);
  CComPtr<IDispatch> added;
  // A null key asks for a fresh parameter; the request is not sent until Post, after the name has
  // been set.
  ASSERT_EQ(parameters->AddItem(Null(), &added), S_OK);
  CComPtr<ITestParameter> parameter;
  ASSERT_EQ(added->QueryInterface(ITestParameter::kIid, reinterpret_cast<void**>(&parameter)), S_OK);
  ASSERT_EQ(parameter->put_Name(CBstr(u"  Address ")), S_OK);
  CBstr name;
  ASSERT_EQ(parameter->get_Name(name.BstrOut()), S_OK);
  // BstrOut is followed by CommitBstrOut before the text is read, here and in the other tests. The
  // name is already trimmed at this point, before the post, so the trimming belongs to put_Name
  // and not to the server.
  name.CommitBstrOut();
  EXPECT_EQ(name.Str(), u"Address");
  // Starts as true so that the false expected below proves the getter wrote its answer. It agrees
  // with the use count of 0 in the request.
  VARIANT_BOOL used = VARIANT_TRUE;
  EXPECT_EQ(parameter->get_IsUsed(&used), S_OK);
  EXPECT_EQ(used, VARIANT_FALSE);
  ASSERT_EQ(parameter->Post(), S_OK);

  const CFrec sent = LastSent(u"PostSimpleKeyEntity");
  EXPECT_EQ(sent.Get(u"TABLE_NAME").Str(), u"TEST_PARAMS");
  EXPECT_EQ(sent.Get(u"OWNER_ID").Str(), u"2");
  EXPECT_EQ(sent.Get(u"TP_NAME").Str(), u"Address");
  EXPECT_EQ(sent.Get(u"TP_REF_COUNT").Str(), u"0");
  // NEW_VALUES is a record written as text inside the request's record, so it needs a ReadRecord
  // of its own. The name travels at the top level and must not be repeated in here.
  CFrec values(sent.Get(u"NEW_VALUES"));
  values.ReadRecord();
  EXPECT_FALSE(values.Exists(u"TP_NAME"));
  EXPECT_EQ(TestField(*test, u"HAS_TEST_PARAMS"), u"Y");

  CComPtr<IDispatch> owner;
  ASSERT_EQ(parameter->get_OwnerTest(&owner), S_OK);
  CComPtr<IBaseField> ownerField;
  ASSERT_EQ(owner->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&ownerField)), S_OK);
  EXPECT_EQ(FieldText(ownerField.get(), u"TS_TEST_ID"), u"2");

  // The test declares "user" already, in whatever case it is written.
  CComPtr<IDispatch> again;
  ASSERT_EQ(parameters->AddItem(Null(), &again), S_OK);
  CComPtr<ITestParameter> duplicate;
  ASSERT_EQ(again->QueryInterface(ITestParameter::kIid, reinterpret_cast<void**>(&duplicate)), S_OK);
  ASSERT_EQ(duplicate->put_Name(CBstr(u"USER")), S_OK);
  // Logout's seeded parameter is "user" (row 3), so "USER" collides with it when case is ignored.
  // Setting the name succeeds; the refusal comes with the post, as 0x8004200B.
  EXPECT_EQ(duplicate->Post(), ProductError(8203));
  EXPECT_EQ(ErrorText(), u"A Parameter with this name already exists.");
}

TEST_F(Parameters, ATestsParametersAreListedByItsIdAndRemovalTellsTheTestWhatIsLeft) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> login = TestOf(tests.get(), 1);
  CQvBaseBusinessProcess* test = EntityOf(login.get());
  ASSERT_NE(test, nullptr);
  CComPtr<ITestParameterFactory2> parameters = ParametersOf(1);
  ASSERT_TRUE(parameters);
  CComPtr<IList> list;
  // The store holds three parameters, two of them Login's, so a count of 2 shows that Logout's
  // "user" was left out.
  ASSERT_EQ(parameters->NewList(CBstr(), &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(LastSent(u"GetSimpleKeyEntity").Get(u"OWNER_ID").Str(), u"1");

  // The removal from the test level too is asked for once, also when it
  // fails: the next plain removal does not ask for it.
  CBstr results;
  // No parameter has id 9, so the call fails. It stands first to show that the failure does not
  // spoil the successful removal that follows.
  EXPECT_TRUE(FAILED(parameters->RemoveFlowItemAndAutoDeleteFromTestLevel(Key(9), results.BstrOut())));
  results.CommitBstrOut();
  ASSERT_EQ(parameters->RemoveFlowItemAndAutoDeleteFromTestLevel(Key(1), results.BstrOut()), S_OK);
  results.CommitBstrOut();
  EXPECT_TRUE(LastSent(u"DeleteSimpleKeyEntity").Exists(u"AUTO_DELETION_FOR_TEST_PARAMS"));
  EXPECT_EQ(results.Str(), u"1");
  // With "user" removed, "password" is still there, so the flag stays Y. Removing id 2 below
  // leaves nothing and turns it to N. The flag follows what is left, not the mere fact of a
  // removal.
  EXPECT_EQ(TestField(*test, u"HAS_TEST_PARAMS"), u"Y");
  ASSERT_EQ(parameters->RemoveItem(Key(2)), S_OK);
  const CFrec sent = LastSent(u"DeleteSimpleKeyEntity");
  // This plain removal comes right after one that did ask for the automatic deletion, so it would
  // show the request's extra field if the factory kept it set.
  EXPECT_FALSE(sent.Exists(u"AUTO_DELETION_FOR_TEST_PARAMS"));
  EXPECT_EQ(sent.Get(u"OWNER_ID").Str(), u"1");
  EXPECT_EQ(TestField(*test, u"HAS_TEST_PARAMS"), u"N");
}

TEST_F(Parameters, AStepsValueIsMadeOnItsFirstPostAndChangedOnTheNext) {
  // Follows two values of one step. "user" has no stored value and goes from defaults to a created
  // row to a changed one; "password" starts from the value its test gives it.
  CComPtr<IParameterValueFactory> values = ValuesOfStep(1, 1);
  ASSERT_TRUE(values);
  CComPtr<IList> list;
  ASSERT_EQ(values->NewList(CBstr(), &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 2);
  const CFrec asked = LastSent(u"GetSimpleKeyEntity");
  // The list is read from the parameters table and not from the values table, which is why a
  // parameter without a value still appears and the count is 2. Test and step are both number 1
  // here, so KEY1 and KEY2 look alike.
  EXPECT_EQ(asked.Get(u"TABLE_NAME").Str(), u"TEST_PARAMS");
  EXPECT_EQ(asked.Get(u"SP_ENTITY").Str(), u"DESSTEPS");
  EXPECT_EQ(asked.Get(u"KEY1").Str(), u"1");
  EXPECT_EQ(asked.Get(u"KEY2").Str(), u"1");

  // "user": no value anywhere, so the defaults of the step.
  CComPtr<IParameterValue> user = ItemOf<IParameterValue>(values.get(), 1);
  ASSERT_TRUE(user);
  // An id of -1 marks a value that has no row yet. The first post depends on it: it decides
  // between CREATE and POST further down.
  EXPECT_EQ(FieldText(user.get(), u"SP_ID"), u"-1");
  EXPECT_EQ(FieldText(user.get(), u"SP_ENTITY"), u"DESSTEPS");
  EXPECT_EQ(FieldText(user.get(), u"SP_OWNER_ID"), u"1");
  EXPECT_EQ(FieldText(user.get(), u"SP_PARAM_ACTUAL_VALUE"), u"");
  CBstr name;
  ASSERT_EQ(user->get_Name(name.BstrOut()), S_OK);
  name.CommitBstrOut();
  EXPECT_EQ(name.Str(), u"user");

  // The fields a client sees: the parameter's, then the value's own (not
  // the step parameters' bookkeeping, SP_ORIGIN_TEST).
  CComPtr<IList> fields;
  ASSERT_EQ(values->get_Fields(&fields), S_OK);
  std::vector<std::u16string> names;
  LONG fieldCount = 0;
  fields->get_Count(&fieldCount);
  // The list counts from 1, so the loop runs up to and including fieldCount. Each item holds a
  // reference that VariantClear gives back once the field's name has been copied.
  for (LONG i = 1; i <= fieldCount; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(fields->get_Item(i, &item), S_OK);
    CComPtr<IQvField> field;
    ASSERT_EQ(item.pdispVal->QueryInterface(IQvField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    CBstr fieldName;
    field->get_Name(fieldName.BstrOut());
    fieldName.CommitBstrOut();
    names.push_back(fieldName.Str());
    VariantClear(&item);
  }
  // front() and back() below need at least one name; on an empty vector they would be undefined.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front().substr(0, 3), u"TP_");
  EXPECT_EQ(names.back().substr(0, 3), u"SP_");
  for (const char16_t* shown : {u"TP_NAME", u"SP_ID", u"SP_PARAM_ACTUAL_VALUE", u"SP_OWNER_ID"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << qv::text::Utf16ToUtf8(shown);
  }
  // The column is kept from the list of fields, yet the value's first post does send it, as
  // checked below.
  EXPECT_EQ(std::find(names.begin(), names.end(), u"SP_ORIGIN_TEST"), names.end());

  // Only the actual value is the owner's to change.
  EXPECT_EQ(user->put_Field(CBstr(u"TP_NAME"), Text(u"x")), ProductError(5001));
  EXPECT_EQ(ErrorText(), u"An Illegal put_field command was received (Only actual_value may be modified).");

  ASSERT_EQ(user->put_ActualValue(Text(u"admin")), S_OK);
  ASSERT_EQ(user->Post(), S_OK);
  CFrec sent = LastSent(u"PostSimpleKeyEntity");
  EXPECT_EQ(sent.Get(u"METHOD").Str(), u"CREATE");
  // No test value exists for "user", so there is no origin to name and -1 is sent. After the post
  // the item holds the id the gateway gave its row, and the next post uses that id.
  EXPECT_EQ(sent.Get(u"SP_ORIGIN_TEST").Str(), u"-1");
  EXPECT_EQ(sent.Get(u"OWNER_ID").Str(), u"1");
  EXPECT_EQ(sent.Get(u"SP_ENTITY").Str(), u"DESSTEPS");
  const std::u16string made = FieldText(user.get(), u"SP_ID");
  EXPECT_GT(StrToLong(made), 0);
  ASSERT_EQ(user->put_ActualValue(Text(u"root")), S_OK);
  ASSERT_EQ(user->Post(), S_OK);
  sent = LastSent(u"PostSimpleKeyEntity");
  // The same object now has a row, so its second post changes that row by its id. A second CREATE
  // would collide with the row made by the first post.
  EXPECT_EQ(sent.Get(u"METHOD").Str(), u"POST");
  EXPECT_EQ(sent.Get(u"ID").Str(), made);
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", StrToLong(made), u"SP_PARAM_ACTUAL_VALUE"), u"root");

  // "password": the test's value shows through; the step's own is a new
  // one, sent with the test's id of it.
  CComPtr<IParameterValue> password = ItemOf<IParameterValue>(values.get(), 2);
  ASSERT_TRUE(password);
  EXPECT_EQ(FieldText(password.get(), u"SP_ENTITY"), u"TEST");
  ASSERT_EQ(password->put_ActualValue(Text(u"other")), S_OK);
  ASSERT_EQ(password->Post(), S_OK);
  sent = LastSent(u"PostSimpleKeyEntity");
  EXPECT_EQ(sent.Get(u"METHOD").Str(), u"CREATE");
  // The 1 is the id of the test's own STEP_PARAMS row, although the method is CREATE. The gateway
  // must make a new row for the step and leave row 1 alone, which the check for "secret" confirms.
  EXPECT_EQ(sent.Get(u"ID").Str(), u"1");
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", 1, u"SP_PARAM_ACTUAL_VALUE"), u"secret");
}

TEST_F(Parameters, RemovingAValueSendsOnlyAStoredOneAndTheSummaryIsATestInstancesAlone) {
  CComPtr<IParameterValueFactory> values = ValuesOfStep(1, 1);
  ASSERT_TRUE(values);
  CComPtr<IList> list;
  ASSERT_EQ(values->NewList(CBstr(), &list), S_OK);
  // The key is the parameter's id, not the value's. "user" has no stored value for this step, so
  // the call succeeds without a request. An empty VARIANT, in contrast, is refused as an invalid
  // argument.
  ASSERT_EQ(values->RemoveItem(Key(1)), S_OK);
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(values->RemoveItem(empty), E_INVALIDARG);

  CComPtr<IParameterValue> user = ItemOf<IParameterValue>(values.get(), 1);
  ASSERT_TRUE(user);
  ASSERT_EQ(user->put_ActualValue(Text(u"admin")), S_OK);
  ASSERT_EQ(user->Post(), S_OK);
  const std::u16string made = FieldText(user.get(), u"SP_ID");
  // The key is again the parameter's id 1, but the request must name the value's row. The ids go
  // out as a list closed by a comma: a value with id 5 would be sent as "5,".
  ASSERT_EQ(values->RemoveItem(Key(1)), S_OK);
  const CFrec sent = LastSent(u"DeleteSimpleKeyEntity");
  EXPECT_EQ(sent.Get(u"TABLE_NAME").Str(), u"STEP_PARAMS");
  EXPECT_EQ(sent.Get(u"IDS").Str(), made + u",");
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", StrToLong(made), u"SP_ID"), u"(no row)");

  CBstr summary;
  // The owner here is a design step, for which the summary is not implemented. A factory owned by
  // a test instance answers it in the last test.
  EXPECT_EQ(values->TestInstancesParametersSummary(CBstr(u"1"), summary.BstrOut()), E_NOTIMPL);
}


// The design step's own members over the same project: the called test,
// the parameter names its texts may hold, the test's lock, and the
// parameters read once per read of the step.
CComPtr<IDesignStep> StepOf(IBaseFactory* steps, LONG id) {
  CComPtr<IDispatch> item;
  EXPECT_EQ(steps->get_Item(Key(id), &item), S_OK);
  CComPtr<IDesignStep> step;
  if (item) {
    EXPECT_EQ(item->QueryInterface(IDesignStep::kIid, reinterpret_cast<void**>(&step)), S_OK);
  }
  return step;
}

LONG IdOf(IDispatch* item) {
  CComPtr<IBaseField> field;
  // Null, an object without fields and an id that is not a long all give -1, which matches none of
  // the seeded ids the tests compare with.
  if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return -1;
  VARIANT id;
  VariantInit(&id);
  field->get_ID(&id);
  const LONG number = id.vt == VT_I4 ? id.lVal : -1;
  VariantClear(&id);
  return number;
}

TEST_F(Parameters, AStepCallsATestGivenByObjectOrIdAndNoneForNull) {
  CComPtr<IBaseFactory> steps = OwnedBy<IBaseFactory>(u"CDesignStepFactory", 1);
  ASSERT_TRUE(steps);
  CComPtr<IDesignStep> step = StepOf(steps.get(), 1);
  ASSERT_TRUE(step);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(step->get_ParentTest(&parent), S_OK);
  EXPECT_EQ(IdOf(parent.get()), 1);

  CComPtr<IDispatch> params;
  // The step was seeded with DS_LINK_TEST 0, so it calls no test and has no linked parameters to
  // give. 6000 is 0x1770, giving 0x80041770.
  EXPECT_EQ(step->get_LinkedParams(&params), ProductError(6000));
  EXPECT_EQ(ErrorText(), u"Params information is available only for steps that are linked to test");

  ASSERT_EQ(step->put_LinkTest(Key(2)), S_OK);
  LONG linked = 0;
  ASSERT_EQ(step->get_LinkTestID(&linked), S_OK);
  EXPECT_EQ(linked, 2);
  VARIANT test;
  VariantInit(&test);
  ASSERT_EQ(step->get_LinkTest(&test), S_OK);
  ASSERT_EQ(test.vt, VT_DISPATCH);
  EXPECT_EQ(IdOf(test.pdispVal), 2);
  // The called test's parameters as the step gives them, read once.
  ASSERT_EQ(step->get_LinkedParams(&params), S_OK);
  EXPECT_TRUE(params);
  // The pointer is emptied before it serves as an out parameter again. The single GetStepParams
  // request covers all three calls so far, so the refused one above sent nothing either.
  params = CComPtr<IDispatch>();
  ASSERT_EQ(step->get_LinkedParams(&params), S_OK);
  EXPECT_EQ(Sent(u"GetStepParams").size(), 1u);
  // The object a client holds names the test too.
  ASSERT_EQ(step->put_LinkTest(Kept(test)), S_OK);
  EXPECT_EQ(step->get_LinkTestID(&linked), S_OK);
  EXPECT_EQ(linked, 2);

  ASSERT_EQ(step->put_LinkTest(Null()), S_OK);
  ASSERT_EQ(step->get_LinkTestID(&linked), S_OK);
  EXPECT_EQ(linked, 0);
  VARIANT none;
  VariantInit(&none);
  // No called test is not an error: the getter answers S_FALSE and leaves the VARIANT empty, while
  // the id reads as 0. Code that tests with SUCCEEDED must therefore look at the type as well.
  EXPECT_EQ(step->get_LinkTest(&none), S_FALSE);
  EXPECT_EQ(none.vt, VT_EMPTY);
  // A test cannot be given by its name, and an object that is not a test, here the step factory,
  // is refused with the same code.
  EXPECT_EQ(step->put_LinkTest(Text(u"Logout")), E_INVALIDARG);
  EXPECT_EQ(step->put_LinkTest(Kept([&] {
              VARIANT object;
              VariantInit(&object);
              object.vt = VT_DISPATCH;
              object.pdispVal = steps.get();
              // TearDown clears the kept VARIANT and thereby releases the factory once. Without
              // this reference of its own, that release would take the one held by steps.
              steps->AddRef();
              return object;
            }())),
            E_INVALIDARG);
}

TEST_F(Parameters, AStepsTextsHoldOnlyNamesATestParameterMayHave) {
  CComPtr<IBaseFactory> steps = OwnedBy<IBaseFactory>(u"CDesignStepFactory", 1);
  ASSERT_TRUE(steps);
  CComPtr<IDesignStep> step = StepOf(steps.get(), 1);
  ASSERT_TRUE(step);
  struct Case {
    const char16_t* text;
    bool refused;
  };
  // In these rows a slash in a name is refused and a blank is accepted. The last row also ends in
  // an opening marker that is never closed, which counts as no name at all.
  const Case cases[] = {
      {u"Type <<<a/b>>>", true},
      {u"<html>Type &lt;&lt;&lt;a/b&gt;&gt;&gt;</html>", true},
      // An HTML text is scanned for its escaped markers only, a plain one
      // for the plain ones only.
      {u"<html>Type <<<a/b>>></html>", false},
      {u"Type &lt;&lt;&lt;a/b&gt;&gt;&gt;", false},
      {u"Type <<<a b>>> then <<<c", false},
  };
  for (const Case& c : cases) {
    const HRESULT hr = step->put_StepExpectedResult(CBstr(c.text));
    // Success or failure is compared first, so a refused text that got through is reported as
    // such. The exact code, 5100 or 0x800413EC, is then checked for the refused rows.
    EXPECT_EQ(FAILED(hr), c.refused) << qv::text::Utf16ToUtf8(c.text);
    if (c.refused) {
      EXPECT_EQ(hr, ProductError(5100)) << qv::text::Utf16ToUtf8(c.text);
    }
  }
  CBstr kept;
  ASSERT_EQ(step->get_StepExpectedResult(kept.BstrOut()), S_OK);
  kept.CommitBstrOut();
  // The text of the last row, which was accepted. A row added at the end of the table, or a
  // changed order, changes what must be expected here.
  EXPECT_EQ(kept.Str(), u"Type <<<a b>>> then <<<c");
}

TEST_F(Parameters, AStepsLockIsItsTests) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> login = TestOf(tests.get(), 1);
  CComPtr<IBaseFactory> steps = OwnedBy<IBaseFactory>(u"CDesignStepFactory", 1);
  ASSERT_TRUE(steps);
  CComPtr<IDesignStep> step = StepOf(steps.get(), 1);
  ASSERT_TRUE(step);
  VARIANT_BOOL changed = VARIANT_TRUE;
  // SUCCEEDED also lets through success codes other than S_OK. The flag starts as true, so the
  // false below shows that the call wrote it.
  ASSERT_TRUE(SUCCEEDED(step->LockObject(&changed)));
  EXPECT_EQ(changed, VARIANT_FALSE);
  // The step answers the test's lock state, and a change of the posted
  // step locks no row of the step's own.
  VARIANT_BOOL mine = VARIANT_FALSE, testLocked = VARIANT_TRUE;
  // The two flags start out different, so the comparison below would fail if neither call wrote
  // its answer.
  ASSERT_TRUE(SUCCEEDED(login->get_IsLocked(&testLocked)));
  ASSERT_TRUE(SUCCEEDED(step->get_IsLocked(&mine)));
  EXPECT_EQ(mine, testLocked);
  ASSERT_EQ(step->put_StepName(CBstr(u"Open the page")), S_OK);
  // Changing a field may send a lock request or none; what counts is that no request names the
  // step's table.
  for (const std::u16string& sent : Sent(u"ObjectLock")) EXPECT_EQ(sent.find(u"DESSTEPS"), std::u16string::npos);
  ASSERT_TRUE(SUCCEEDED(step->UnLockObject()));
}

TEST_F(Parameters, EvaluatedTextsReadTheTestsValuesOncePerReadOfTheStep) {
  CComPtr<IBaseFactory> steps = OwnedBy<IBaseFactory>(u"CDesignStepFactory", 1);
  ASSERT_TRUE(steps);
  CComPtr<IDesignStep> step = StepOf(steps.get(), 1);
  ASSERT_TRUE(step);
  // The second round must give the same text from the parameters already read. In the seeded
  // description "password" is replaced by the test's "secret", and the empty "user" leaves two
  // blanks in a row.
  for (int call = 0; call < 2; ++call) {
    CBstr text;
    ASSERT_EQ(step->get_EvaluatedStepDescription(text.BstrOut()), S_OK);
    text.CommitBstrOut();
    // "user" has no value: it reads as an empty text.
    EXPECT_EQ(text.Str(), u"Type  and secret");
  }
  EXPECT_EQ(Sent(u"GetStepParams").size(), 1u);
  // Reading the step anew drops the parameters kept with it, so the next evaluated text has to ask
  // the gateway again and the count goes from 1 to 2.
  ASSERT_TRUE(SUCCEEDED(step->Refresh()));
  CBstr text;
  ASSERT_EQ(step->get_EvaluatedStepDescription(text.BstrOut()), S_OK);
  text.CommitBstrOut();
  EXPECT_EQ(Sent(u"GetStepParams").size(), 2u);
}

TEST_F(Parameters, PastedStepsAreCountedOnTheTestBeforeTheServersWarningIsReturned) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> login = TestOf(tests.get(), 1);
  CQvBaseBusinessProcess* test = EntityOf(login.get());
  ASSERT_NE(test, nullptr);
  CComPtr<IBaseFactory> steps = OwnedBy<IBaseFactory>(u"CDesignStepFactory", 1);
  ASSERT_TRUE(steps);
  CComPtr<ISupportCopyPaste3> clipboard;
  ASSERT_EQ(steps->QueryInterface(ISupportCopyPaste3::kIid, reinterpret_cast<void**>(&clipboard)), S_OK);
  CBstr copied;
  ASSERT_EQ(clipboard->CopyToClipBoard(CBstr(u"1"), 0, CBstr(), copied.BstrOut()), S_OK);
  copied.CommitBstrOut();
  // The copied text is itself a record, naming the test and the ids of its steps. It is handed
  // back unchanged to the paste calls below.
  CFrec record(copied);
  record.ReadRecord();
  EXPECT_EQ(record.Get(u"TESTID").Str(), u"1");
  EXPECT_EQ(record.Get(u"IDS").Str(), u"1");

  gateway_.Handle(u"PasteData", [](const gateway::GatewayRequest&) -> gateway::Reply {
    // A first record that counts nothing, then the steps pasted.
    CFrec answer;
    // A client that stopped at the first record would find a count of 0 and no warning. Both the
    // count of 2 and the warning are in the second.
    answer.AddLong(u"COUNT", 0);
    answer.EndRecord();
    answer.AddLong(u"COUNT", 2);
    answer.Add(u"WARNING_DESC", u"A called test is missing");
    answer.EndRecord();
    return gateway::Answer().Text(answer.GetText().Str());
  });
  // A mode outside the accepted set is refused before anything is sent.
  EXPECT_EQ(clipboard->PasteFromClipBoard(copied, CBstr(u"1"), 3, 3), ProductError(5105));
  EXPECT_EQ(ErrorText(), u"The parameter value is not in the predefined value set.");
  EXPECT_TRUE(Sent(u"PasteData").empty());
  // The fourth argument, 3, goes out as ORDER; with 8 as the third, COPY_PASTE_MODE is sent as 1.
  // The paste itself was done, yet the server's warning comes back as a failure code, 1055 or
  // 0x8004041F.
  EXPECT_EQ(clipboard->PasteFromClipBoard(copied, CBstr(u"1"), 8, 3), ProductError(1055));
  EXPECT_EQ(ErrorText(), u"A called test is missing");
  const CFrec sent = LastSent(u"PasteData");
  EXPECT_EQ(sent.Get(u"TARGET").Str(), u"1");
  EXPECT_EQ(sent.Get(u"ORDER").Str(), u"3");
  EXPECT_EQ(sent.Get(u"ISSAME").Str(), u"Y");
  EXPECT_EQ(sent.Get(u"COPY_PASTE_MODE").Str(), u"1");
  LONG count = -1;
  ASSERT_EQ(test->GetFieldLong(CBstr(u"TS_STEPS"), &count), S_OK);
  // The count is on the test's object although the paste returned a failure. If the warning were
  // returned before the update, the object would not know of the steps the server had added.
  EXPECT_EQ(count, 2);
}

TEST_F(Parameters, AVersionsOrABaselinesParametersAndStepsComeFromTheirHistoryCalls) {
  // The parameters of test 1 at its stored version 2, then at baseline 7.
  CComPtr<ITestParameterFactory2> atVersion = OwnedByKey<ITestParameterFactory2>(
      u"CTestParameterFactory", 10, CVersionedID(CBstr(u"DEMO"), CBstr(u"Sample"), 1, CBstr(u"TEST"), 2).ToString());
  ASSERT_TRUE(atVersion);
  CComPtr<IList> list;
  ASSERT_EQ(atVersion->NewList(CBstr(), &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(Sent(u"GetHistStepParams").size(), 1u);
  // The version number in the owner's key selects the history call, and the ordinary
  // GetSimpleKeyEntity is not sent at all.
  CFrec asked = LastSent(u"GetHistStepParams");
  EXPECT_EQ(asked.Get(u"TABLE_NAME").Str(), u"TEST_PARAMS");
  EXPECT_EQ(asked.Get(u"OWNER_ID").Str(), u"1");
  EXPECT_EQ(asked.Get(u"VERSION_NUMBER").Str(), u"2");
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());
  CComPtr<ITestParameterFactory2> atBaseline = OwnedByKey<ITestParameterFactory2>(
      u"CTestParameterFactory", 10, CBaselinedID(CBstr(u"DEMO"), CBstr(u"Sample"), 1, CBstr(u"TEST"), 7).ToString());
  ASSERT_TRUE(atBaseline);
  list = CComPtr<IList>();
  ASSERT_EQ(atBaseline->NewList(CBstr(), &list), S_OK);
  // A baseline goes another way than a version: the ordinary call with a BASELINE_ID added. The
  // number of history calls therefore stays at 1.
  asked = LastSent(u"GetSimpleKeyEntity");
  EXPECT_EQ(asked.Get(u"BASELINE_ID").Str(), u"7");
  EXPECT_FALSE(asked.Exists(u"VERSION_NUMBER"));
  EXPECT_EQ(Sent(u"GetHistStepParams").size(), 1u);

  // The steps of the stored version; the test's data that comes with a
  // step is the test's.
  gateway_.Handle(u"GetHistDesStepValue", [](const gateway::GatewayRequest&) -> gateway::Reply {
    // The answer has two records: the step with its fields, then the related test. Each FIELDS
    // entry is a record written as text, and so is the whole TEST entry.
    CFrec fields;
    fields.Add(u"DS_STEP_NAME", u"Open at version 2");
    fields.Add(u"DS_TEST_ID", u"1");
    CFrec testFields;
    testFields.Add(u"TS_NAME", u"Login at version 2");
    CFrec test;
    test.Add(u"ID", u"1");
    test.Add(u"FIELDS", testFields.WriteText());
    CFrec answer;
    answer.Add(u"ID", u"1");
    answer.Add(u"FIELDS", fields.WriteText());
    answer.EndRecord();
    answer.Add(u"TEST", test.WriteText());
    answer.EndRecord();
    return gateway::Answer().Text(answer.GetText().Str());
  });
  CComPtr<IBaseFactory> steps = OwnedByKey<IBaseFactory>(
      u"CDesignStepFactory", 10, CVersionedID(CBstr(u"DEMO"), CBstr(u"Sample"), 1, CBstr(u"TEST"), 2).ToString());
  ASSERT_TRUE(steps);
  CComPtr<IDispatch> item;
  // The item is asked for by a versioned key text instead of a bare number, with the step's id 1
  // and version 2 in it.
  ASSERT_EQ(steps->get_Item(
                Text(CVersionedID(CBstr(u"DEMO"), CBstr(u"Sample"), 1, CBstr(u"DESSTEPS"), 2).ToString().View()),
                &item),
            S_OK);
  CComPtr<IDesignStep> step;
  ASSERT_EQ(item->QueryInterface(IDesignStep::kIid, reinterpret_cast<void**>(&step)), S_OK);
  CBstr name;
  ASSERT_EQ(step->get_StepName(name.BstrOut()), S_OK);
  name.CommitBstrOut();
  EXPECT_EQ(name.Str(), u"Open at version 2");
  ASSERT_FALSE(Sent(u"GetHistDesStepValue").empty());
  asked = LastSent(u"GetHistDesStepValue");
  EXPECT_EQ(asked.Get(u"VERSION_NUMBER").Str(), u"2");
  EXPECT_EQ(asked.Get(u"TESTID").Str(), u"1");
  EXPECT_TRUE(Sent(u"GetDesStepValue").empty());
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  CBstr cached;
  // The test's data that came with the step is looked up in the project's cache. It is stored
  // under the test's plain key, without the version, and a result of 0 is expected for an entry
  // that was found.
  ASSERT_EQ(project->TakeDataCacheEntry(
                CBstr(u"TEST"), CExtensibleID(CBstr(u"DEMO"), CBstr(u"Sample"), 1, CBstr(u"TEST")).ToString(), cached),
            0);
  CFrec test(cached);
  test.ReadRecord();
  EXPECT_EQ(test.Get(u"TS_NAME").Str(), u"Login at version 2");
  list = CComPtr<IList>();
  ASSERT_EQ(steps->NewList(CBstr(), &list), S_OK);
  // The list is read through the same history call as the single step, and its request also asks
  // for the related data.
  asked = LastSent(u"GetHistDesStepValue");
  EXPECT_EQ(asked.Get(u"VERSION_NUMBER").Str(), u"2");
  EXPECT_TRUE(asked.Exists(u"INCLUDE_RELATED_DATA"));
}

TEST_F(Parameters, AValueAnotherClientStoredFirstIsRefusedAsADuplicate) {
  CComPtr<IParameterValueFactory> values = ValuesOfStep(1, 1);
  ASSERT_TRUE(values);
  CComPtr<IList> list;
  ASSERT_EQ(values->NewList(CBstr(), &list), S_OK);
  CComPtr<IParameterValue> user = ItemOf<IParameterValue>(values.get(), 1);
  ASSERT_TRUE(user);
  // The value must still be unstored in the client's eyes; otherwise the post below would be a
  // change and not a creation.
  ASSERT_EQ(FieldText(user.get(), u"SP_ID"), u"-1");
  // Meanwhile the step's value of "user" was stored by someone else.
  requests_->Update([](gateway::ProjectStore& store) {
    // Written straight into the store after the list was read, so the client's object cannot know
    // of it and still holds -1.
    store.Insert(u"STEP_PARAMS", 9, {{u"SP_PARAM_ID", u"1"}, {u"SP_OWNER_ID", u"1"}, {u"SP_ENTITY", u"DESSTEPS"},
                                     {u"SP_PARAM_ACTUAL_VALUE", u"guest"}});
  });
  ASSERT_EQ(user->put_ActualValue(Text(u"admin")), S_OK);
  // The code is the same 8203 that a duplicate parameter name gets. The other client's "guest"
  // must survive the refusal.
  EXPECT_EQ(user->Post(), ProductError(8203));
  EXPECT_EQ(requests_->Stored(u"STEP_PARAMS", 9, u"SP_PARAM_ACTUAL_VALUE"), u"guest");
  // The refused value took no id of the row it collided with.
  EXPECT_EQ(FieldText(user.get(), u"SP_ID"), u"-1");
}

TEST_F(Parameters, ATestInstancesValuesAreSummedUpByTheServer) {
  requests_->Update([](gateway::ProjectStore& store) {
    // A value of "user" for test instance 4. Instance 6, asked for below, has none, which gives
    // the summary one instance with a value and one without.
    store.Insert(u"STEP_PARAMS", 5, {{u"SP_PARAM_ID", u"1"}, {u"SP_OWNER_ID", u"4"}, {u"SP_ENTITY", u"TESTCYCL"},
                                     {u"SP_PARAM_ACTUAL_VALUE", u"bob"}});
  });
  CComPtr<IParameterValueFactory> values = OwnedByKey<IParameterValueFactory>(
      u"CParameterValueFactory", 12, CExtensibleID(CBstr(u"DEMO"), CBstr(u"Sample"), 4, CBstr(u"TESTCYCL")).ToString());
  ASSERT_TRUE(values);
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(values->TestInstancesParametersSummary(CBstr(u"4,6"), nullptr), E_POINTER);
  CBstr summary;
  ASSERT_EQ(values->TestInstancesParametersSummary(CBstr(u"4,6"), summary.BstrOut()), S_OK);
  summary.CommitBstrOut();
  const CFrec asked = LastSent(u"GetTestInstancesParametersSummary");
  EXPECT_EQ(asked.Get(u"TABLE_NAME").Str(), u"TEST_PARAMS");
  // The factory is bound to instance 4, but the summary covers the ids passed in, sent on as the
  // same text.
  EXPECT_EQ(asked.Get(u"IDS").Str(), u"4,6");
  // The server's text, as it came.
  CFrec read(summary);
  // One record comes for each instance asked for, with the parameter's name as the item's name.
  // Instance 4 reads user = bob; instance 6 still gets its record, just without that item.
  // ReadRecord answers 1 for each record it reads.
  ASSERT_EQ(read.ReadRecord(), 1);
  EXPECT_EQ(read.Get(u"ID").Str(), u"4");
  EXPECT_EQ(read.Get(u"user").Str(), u"bob");
  ASSERT_EQ(read.ReadRecord(), 1);
  EXPECT_EQ(read.Get(u"ID").Str(), u"6");
  EXPECT_FALSE(read.Exists(u"user"));
}

}  // namespace
}  // namespace qv::testing
