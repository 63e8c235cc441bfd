// Process flows at the loopback gateway: the flow row factory's AddItem,
// moves and removals with the requests they send and what the test and the
// moved rows hear; a row's own members (its flow parameters in their
// places, iterations, caches, name rule); flow parameters' references and
// types; the iteration and value factories' forms of AddItem.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/entities/entity_key.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/entities/business_components/bp_params/bp_param_factories.h"
#include "client/entities/business_components/component_parameters/component_param_factory.h"
#include "client/entities/business_components/components/component_factory.h"
#include "client/entities/business_components/flows/flow_row_factory.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "client/idl/component_params.h"
#include "client/idl/flows.h"
#include "platform/com/marshal.h"
#include "platform/automation/safearray.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/framework/link_factories/link_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/sample_project/sample_components.h"
#include "tests/gateway/sample_project/sample_flows.h"

namespace qv::testing {
namespace {

// Object kinds as the factories and subscriptions take them: 10 goes with keys of table TEST, 24
// with the flow row that owns an iteration factory.
constexpr LONG kTestType = 10;
constexpr LONG kRowType = 24;
// The subtype a new row is expected to carry when the caller of AddItem gives nothing but a
// component id.
const std::u16string kComponentSubtype = u"ks.nb.bp-component.bpcomponent";

// Makes a text argument that the caller owns: it has to be cleared with VariantClear, or handed to
// ArrayOf, which clears what it takes.
VARIANT Text(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  CBstr(text).CopyToVariant(&value);
  return value;
}

// An array of VARIANTs holding the values (taken).
VARIANT ArrayOf(std::vector<VARIANT> values) {
  // The lower bound is 0 and the length follows the vector, so an empty vector gives an array of
  // no elements, a form the iteration factory has to refuse.
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (LONG at = 0; at < static_cast<LONG>(values.size()); ++at) {
    // SafeArrayPutElement stores a copy of the VARIANT, text included, so the original must be
    // cleared here or its string would leak.
    SafeArrayPutElement(array, &at, &values[at]);
    VariantClear(&values[at]);
  }
  VARIANT value;
  VariantInit(&value);
  // The array belongs to the returned VARIANT, so a single VariantClear by the caller frees the
  // array with its elements.
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = array;
  return value;
}

// Gives the value of the first entry with that name. An absent entry reads "(missing)" rather than
// empty text, so a test can tell an entry that was not sent from one sent blank.
std::u16string Entry(const Entries& entries, const char16_t* name) {
  for (const auto& [key, value] : entries) {
    if (key == name) return value;
  }
  return u"(missing)";
}

// Reads record text, such as the NEW_VALUES nested in a request, into name and value pairs. Record
// order is kept, so comparing the result with expected Entries checks the order of the fields too.
Entries RecordEntries(const std::u16string& text) {
  CFrec record{CBstr(text)};
  record.ReadRecord();
  Entries entries;
  for (int at = 0; at < record.GetCount(); ++at) {
    entries.emplace_back(record.GetNameAt(at).Str(), record.GetValueAt(at).Str());
  }
  return entries;
}

// Fixture for flow tests against the sample project. It fills the store, the served tables and the
// field customization before the project opens, then offers two ways to a row factory: TestRows,
// owned by test 5, and Rows, the connection's own. Tests usually load their objects first, call
// ForgetSent, act, and then compare Sent with the exact requests expected.
class FlowsAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    // Moved rows and the flow's test hear of changes through the project's
    // subscriptions.
    InstallSubscriptionRegistry();
    gateway::AddSampleComponentTables(store_);
    gateway::AddSampleFlowTables(store_);
    std::vector<gateway::SimpleKeyTable> served = gateway::SampleComponentSimpleKeyTables();
    // Component and flow tables go into one served list, because tests follow flow rows and flow
    // parameters to the components and component parameters they name. Moving from the loop
    // variable is possible because the list is a temporary that lives until the loop ends.
    for (gateway::SimpleKeyTable& table : gateway::SampleFlowSimpleKeyTables()) served.push_back(std::move(table));
    requests_->ServeSimpleKeyTables(gateway_, served);
    // The server's own rules for moves and preceding parameters; a test
    // that wants other answers installs its own handler over them.
    requests_->ServeFlowRules(gateway_);
    // The same flags are used for each column described below, so no field in these tests differs
    // from another by its customization.
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    for (const auto& [table, columns] : gateway::SampleFlowColumns()) {
      for (const std::u16string& column : columns) {
        customization_->rows.push_back(Field(column.c_str(), table.c_str(), plain));
      }
    }
    for (const char16_t* column : {u"CO_ID", u"CO_NAME", u"CO_FOLDER_ID", u"CO_VER_STAMP"}) {
      customization_->rows.push_back(Field(column, u"COMPONENT", plain));
    }
    // Component 7 is what a flow row points to through BC_CO_ID, as row 14 does in the last test.
    store_.Insert(u"COMPONENT", 7, {{u"CO_NAME", u"Login"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_VER_STAMP", u"1"}});
    // Flow parameters lead to component parameters such as 61, which are read from
    // FRAMEWORK_PARAM, so its columns need descriptions as well.
    for (const char16_t* column : {u"FP_ID", u"FP_COMPONENT_ID", u"FP_NAME", u"FP_FLCA_LONG_VALUE", u"FP_VALUE_TYPE",
                                   u"FP_DESC", u"FP_ORDER", u"FP_IS_OUT", u"FP_REF_COUNT", u"FP_SOURCE_PARAM_ID",
                                   u"FP_VER_STAMP"}) {
      customization_->rows.push_back(Field(column, u"FRAMEWORK_PARAM", plain));
    }
    RegisterComponentFactory();
    RegisterComponentParamFactory();
    RegisterBPComponentFactory();
    RegisterBPParamFactories();
  }
  void TearDown() override {
    // The base class is torn down while the factories are still registered; they are then
    // unregistered in the reverse order of their registration.
    LibrariesAtTheGateway::TearDown();
    UnregisterBPParamFactories();
    UnregisterBPComponentFactory();
    UnregisterComponentParamFactory();
    UnregisterComponentFactory();
  }

  // Builds the text key of an object in the sample project, without a version. Owners of factories
  // and subscriptions are both named by this form, so a test watched through Watch is the same one
  // that TestRows opens.
  static CBstr KeyOf(const char16_t* table, LONG id) {
    return CExtensibleID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject), id,
                         CBstr(table))
        .ToString();
  }
  // Test 5's own row factory, whose items post at once.
  CComPtr<IBaseFactory> TestRows() {
    // The ASSERT macros need a function returning void, so a failure here is recorded with EXPECT
    // and a null factory is returned. Callers check for null before they use it.
    CComPtr<IDispatch> made;
    EXPECT_EQ(OpenBPComponentFactory(5, kTestType, KeyOf(u"TEST", 5), false, connectionObject_->Link(), true, &made),
              S_OK);
    CComPtr<IBaseFactory> factory;
    if (made) made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  CComPtr<IBaseFactory> Rows() { return ConnectionFactory(&IQvConnection13::get_BPComponentFactory); }
  CComPtr<IBPComponent2> Row(LONG id) { return ItemOf<IBPComponent2>(Rows().get(), id); }
  CComPtr<IBPParam> Param(LONG id) {
    return ItemOf<IBPParam>(ConnectionFactory(&IQvConnection13::get_BPParamFactory).get(), id);
  }
  // What the objects under a key are told, as a cached entity is.
  std::shared_ptr<RecordingSubscriber> Watch(LONG kind, const char16_t* table, LONG id) {
    auto subscriber = std::make_shared<RecordingSubscriber>();
    RefPtr<CProjectData> project;
    // If the project data cannot be found, the failure is recorded and the subscriber comes back
    // without a subscription, so its told list would stay empty.
    EXPECT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
    if (project) project->Subscribe(subscriber, CKeyedText{kind, KeyOf(table, id)}, CKeyedText{-1, CBstr()});
    return subscriber;
  }
  // Collects the component parameter names in list order. A null list and an empty list both give
  // an empty vector, so a test that cares which one it got must check the pointer itself.
  static std::vector<std::u16string> Names(IList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return names;
    // Automation collections count from 1, so the last index is the count itself.
    for (LONG at = 1; at <= count; ++at) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(at, &item);
      CComPtr<IBPParam> param;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBPParam::kIid, reinterpret_cast<void**>(&param));
      }
      BSTR name = nullptr;
      if (param) param->get_ComponentParamName(&name);
      // An entry is added even when the item is no flow parameter, which keeps the names lined up
      // with the positions in the list.
      names.push_back(Taken(name));
      // Releases the list item's reference; param holds its own reference until the end of the
      // pass.
      VariantClear(&item);
    }
    return names;
  }
};

// Runs AddItem through its forms: a bare component id, arrays of a wrong length or subtype, an
// empty argument, a group with an order, and finally a server reply without a new row. The
// requests are compared each time, since a refused form must not reach the server.
TEST_F(FlowsAtTheGateway, AddItemCreatesTheRowAtOnceAndTellsTheTest) {
  CComPtr<IBaseFactory> rows = TestRows();
  ASSERT_TRUE(rows);
  const auto test = Watch(kTestType, u"TEST", 5);
  // Opening the factory may have sent requests of its own; they are dropped so that the count of
  // posts below covers AddItem alone.
  ForgetSent();
  VARIANT five = NumberArg(5);
  CComPtr<IDispatch> added;
  ASSERT_EQ(rows->AddItem(five, &added), S_OK);
  ASSERT_TRUE(added);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_EQ(posts[0].size(), 5u);
  EXPECT_EQ(posts[0][0], (std::pair<std::u16string, std::u16string>{u"TABLE_NAME", u"BPTEST_TO_COMPONENTS"}));
  // The number 5 appears here in two roles. OWNER_ID and BC_FLC_ID name the owning test, while
  // BC_CO_ID inside NEW_VALUES is the component id passed to AddItem.
  EXPECT_EQ(posts[0][1], (std::pair<std::u16string, std::u16string>{u"OWNER_ID", u"5"}));
  EXPECT_EQ(posts[0][2], (std::pair<std::u16string, std::u16string>{u"OWNER_TYPE", u"TEST"}));
  EXPECT_EQ(posts[0][3], (std::pair<std::u16string, std::u16string>{u"BC_FLC_ID", u"5"}));
  // A bare number is taken as the component id. The factory adds the component subtype itself and
  // sends no BC_ORDER, because none was given.
  EXPECT_EQ(RecordEntries(Entry(posts[0], u"NEW_VALUES")),
            (Entries{{u"BC_CO_ID", u"5"}, {u"BC_SUBTYPE_ID", kComponentSubtype}}));
  // The watched test hears once, with Y for having rows. The same notice carries N in the removal
  // test.
  EXPECT_EQ(test->told, (std::vector<std::pair<LONG, std::u16string>>{{27, u"Y"}}));
  // The row came from the server, and the factory's items post at once.
  CComPtr<IBaseField> row;
  added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&row));
  ASSERT_TRUE(row);
  // BC_PARENT_TYPE is not among the values posted above, so finding TEST here shows that the item
  // was filled from the server's data.
  EXPECT_EQ(FieldText(row.get(), u"BC_PARENT_TYPE"), u"TEST");
  VARIANT_BOOL autoPost = VARIANT_FALSE;
  EXPECT_EQ(row->get_AutoPost(&autoPost), S_OK);
  EXPECT_EQ(autoPost, VARIANT_TRUE);

  // Refusals before anything is sent.
  ForgetSent();
  // Three elements are the longest form accepted in this test: id, subtype and order. The fourth
  // makes the length wrong, whatever the elements hold.
  VARIANT four = ArrayOf({NumberArg(1), NumberArg(2), NumberArg(3), NumberArg(4)});
  CComPtr<IDispatch> refused;
  EXPECT_EQ(ProductErrorOf(rows->AddItem(four, &refused)),
            std::make_pair(24004u, std::u16string(u"Wrong number of array elements.")));
  VariantClear(&four);
  // Two elements pass the length check, so this call gets as far as the subtype and fails there
  // with another message under the same number, 24004.
  VARIANT unknown = ArrayOf({NumberArg(1), Text(u"ks.nb.bp-component.loop")});
  EXPECT_EQ(ProductErrorOf(rows->AddItem(unknown, &refused)),
            std::make_pair(24004u, std::u16string(u"Parameter Type is Invalid")));
  VariantClear(&unknown);
  VARIANT empty;
  VariantInit(&empty);
  // An empty argument gets the plain E_INVALIDARG instead of a numbered product error.
  EXPECT_EQ(rows->AddItem(empty, &refused), E_INVALIDARG);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());

  // A group named in capitals, at order 3.
  VARIANT group = ArrayOf({NumberArg(0), Text(u"KS.NB.BP-COMPONENT.GROUP"), NumberArg(3)});
  ASSERT_EQ(rows->AddItem(group, &refused), S_OK);
  VariantClear(&group);
  // Index 0 is the group's post because the refused calls since the last ForgetSent sent none.
  EXPECT_EQ(RecordEntries(Entry(Sent(u"PostSimpleKeyEntity").at(0), u"NEW_VALUES")),
            (Entries{{u"BC_CO_ID", u"0"}, {u"BC_SUBTYPE_ID", u"ks.nb.bp-component.group"}, {u"BC_ORDER", u"3"}}));

  // A server that names no new row made nothing.
  gateway_.Handle(u"PostSimpleKeyEntity",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"{\r\nID:-1\r\n}\r\n"); });
  // The variable still holds the group made above. It has to be emptied first, or the check below
  // could not show that the failed call returned no object.
  refused.Release();
  EXPECT_EQ(ProductErrorOf(rows->AddItem(five, &refused)),
            std::make_pair(1421u, std::u16string(u"Server failed to create requested object")));
  EXPECT_FALSE(refused);
}

// Loads row 11 before the move, so the checks concern an object the client already holds. The
// server's answer is canned here, which lets the test choose orders and flags that the fixture's
// own rules need not produce.
TEST_F(FlowsAtTheGateway, MovedRowsTakeTheirNewOrdersAndParent) {
  CComPtr<IBPComponent2> login = Row(11);
  ASSERT_TRUE(login);
  // The answer is a record inside a record: MOVED_BPCOMPS maps each row id to its new order, here
  // 11 to 4 and 13 to 5.
  CFrec moved;
  moved.AddLong(u"11", 4);
  moved.AddLong(u"13", 5);
  CFrec answer;
  answer.Add(u"MOVED_BPCOMPS", moved.WriteText());
  answer.Add(u"CHANGED_PARENT", u"Y");
  const std::u16string answerText(answer.WriteText().View());
  gateway_.Handle(u"MoveBpToComponents", [&](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(answerText);
  });
  CComPtr<IBPComponentFactory> rows;
  Rows()->QueryInterface(IBPComponentFactory::kIid, reinterpret_cast<void**>(&rows));
  ASSERT_TRUE(rows);
  ForgetSent();
  // Ids may come as numbers or as text in one array; both end up in the comma-separated IDS entry,
  // in the order given.
  VARIANT ids = ArrayOf({NumberArg(11), Text(u"13")});
  ASSERT_EQ(rows->MoveList(ids, 4, 12, Arg(u"BPTEST_TO_COMPONENTS"), 0), S_OK);
  VariantClear(&ids);
  EXPECT_EQ(Sent(u"MoveBpToComponents"),
            (std::vector<Entries>{{{u"IDS", u"11,13"},
                                   {u"STARTING_ORDER", u"4"},
                                   {u"OWNER_TYPE", u"BPTEST_TO_COMPONENTS"},
                                   {u"OWNER_ID", u"12"},
                                   {u"BP_COMPONENT_AFTER_NEW_LOCATION", u"0"}}}));
  LONG order = 0;
  EXPECT_EQ(login->get_Order(&order), S_OK);
  EXPECT_EQ(order, 4);
  // The answer only says that the parent changed. Its id 12 and its type come from the arguments
  // of MoveList, which the client writes into the rows it holds.
  EXPECT_EQ(FieldText(login.get(), u"BC_PARENT_ID"), u"12");
  EXPECT_EQ(FieldText(login.get(), u"BC_PARENT_TYPE"), u"BPTEST_TO_COMPONENTS");
  // Taken as the server's values: nothing to post.
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(login->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(rows->MoveList(empty, 0, 0, Arg(u"TEST"), 0), E_INVALIDARG);

  std::u16string check;
  // The handler reads check by reference, so a single handler gives each answer of the loop in
  // turn.
  gateway_.Handle(u"CheckIsValidMoveBpToComponents",
                  [&](const gateway::GatewayRequest&) { return gateway::Answer().Text(check); });
  // The answer must be exactly one letter, y in either case. A trailing space or a longer word
  // means the move is not valid, and the call itself still returns S_OK.
  for (const auto& [text, valid] : std::vector<std::pair<std::u16string, VARIANT_BOOL>>{
           {u"y", VARIANT_TRUE}, {u"Y", VARIANT_TRUE}, {u"Y ", VARIANT_FALSE}, {u"YES", VARIANT_FALSE}}) {
    check = text;
    VARIANT_BOOL answered = VARIANT_FALSE;
    EXPECT_EQ(rows->IsValidMoveList(Arg(u"11,13"), 12, &answered), S_OK);
    EXPECT_EQ(answered, valid) << std::string(text.begin(), text.end());
  }
  EXPECT_EQ(Sent(u"CheckIsValidMoveBpToComponents").back(),
            (Entries{{u"MOVED_BPCOMPS", u"11,13"}, {u"BP_COMPONENT_AFTER_NEW_LOCATION", u"12"}}));
}

// Removes row 13 with automatic deletion of test parameters, then row 11 in the plain way, both
// through the factory owned by test 5, and compares what each sends and what the test is told.
TEST_F(FlowsAtTheGateway, RemovalsSendTheTestAndTellItWhetherRowsRemain) {
  CComPtr<IBaseFactory> rows = TestRows();
  ASSERT_TRUE(rows);
  const auto test = Watch(kTestType, u"TEST", 5);
  // Stands in for the server: it echoes the ids, says the test has no rows left, and adds the list
  // of deleted parameters just when the request asked for it. The request text has to be read with
  // ReadRecord before its entries can be looked up.
  gateway_.Handle(u"DeleteSimpleKeyEntity", [](const gateway::GatewayRequest& request) {
    CFrec sent{CBstr(request.call->TextInput(0))};
    sent.ReadRecord();
    CFrec answer;
    answer.Add(u"IDS", sent.Get(u"IDS"));
    answer.Add(u"TS_HAS_COMPONENTS", u"N");
    if (sent.Exists(u"AUTO_DELETION_FOR_TEST_PARAMS")) answer.Add(u"AUTO_DELETION_RESULTS", u"P1,P2");
    return gateway::Answer().Text(std::u16string(answer.WriteText().View()));
  });
  CComPtr<IBPComponentFactory2> typed;
  rows->QueryInterface(IBPComponentFactory2::kIid, reinterpret_cast<void**>(&typed));
  ASSERT_TRUE(typed);
  ForgetSent();
  BSTR removed = nullptr;
  ASSERT_EQ(typed->RemoveItemAndAutoDeleteParametersFromTestLevel(NumberArg(13), &removed), S_OK);
  EXPECT_EQ(Taken(removed), u"P1,P2");
  ASSERT_EQ(rows->RemoveItem(NumberArg(11)), S_OK);
  // The flag for automatic deletion is sent with an empty value, so its presence is what counts;
  // the plain removal leaves the entry out. PARENT_TEST_ID comes from the factory's owner, as
  // neither call names a test.
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"BPTEST_TO_COMPONENTS"},
                                   {u"IDS", u"13"},
                                   {u"PARENT_TEST_ID", u"5"},
                                   {u"AUTO_DELETION_FOR_TEST_PARAMS", u""}},
                                  {{u"TABLE_NAME", u"BPTEST_TO_COMPONENTS"}, {u"IDS", u"11"}, {u"PARENT_TEST_ID", u"5"}}}));
  // Both removals pass the server's TS_HAS_COMPONENTS on to the test, so there are two notices
  // with N.
  EXPECT_EQ(test->told, (std::vector<std::pair<LONG, std::u16string>>{{27, u"N"}, {27, u"N"}}));
}

// Goes through the members of row 11 in sequence on one object. Later steps depend on earlier
// ones: the iteration added first is counted in the list read after it.
TEST_F(FlowsAtTheGateway, ARowsMembersReadItsParametersIterationsAndCaches) {
  CComPtr<IBPComponent2> login = Row(11);
  ASSERT_TRUE(login);
  // Inputs A, B, C want orders 2, 2 and 7: B, C, A; the output after them.
  CComPtr<IList> params;
  {
    const HRESULT listed = login->get_BPParams(&params);
    // The error details are taken straight after the call and before the assertion, so a failure
    // prints the server's message rather than a bare code.
    const auto error = ProductErrorOf(listed);
    ASSERT_EQ(listed, S_OK) << std::string(error.second.begin(), error.second.end());
  }
  // The names are compared in list order, so this checks the places of the parameters and not just
  // which ones are listed.
  EXPECT_EQ(Names(params.get()), (std::vector<std::u16string>{u"B", u"C", u"A", u"Out"}));

  // Iterations 0, 1 and 5: the next is 6.
  ForgetSent();
  CComPtr<IDispatch> iteration;
  {
    const HRESULT added = login->AddIteration(&iteration);
    const auto error = ProductErrorOf(added);
    ASSERT_EQ(added, S_OK) << std::string(error.second.begin(), error.second.end());
  }
  ASSERT_TRUE(iteration);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(Entry(posts[0], u"TABLE_NAME"), u"BP_ITERATION");
  EXPECT_EQ(Entry(posts[0], u"OWNER_ID"), u"11");
  // The new order is the highest existing one plus one, 5 + 1 = 6. Using the number of iterations
  // would have given 3.
  EXPECT_EQ(RecordEntries(Entry(posts[0], u"NEW_VALUES")), (Entries{{u"BPI_ORDER", u"6"}}));
  CComPtr<IList> iterations;
  ASSERT_EQ(login->get_Iterations(&iterations), S_OK);
  LONG count = 0;
  EXPECT_EQ(iterations->get_Count(&count), S_OK);
  // Three iterations from the sample data and the one just added.
  EXPECT_EQ(count, 4);

  // The count a client puts is kept without the server until a refresh.
  int iterationsCount = 0;
  EXPECT_EQ(login->get_IterationsCount(&iterationsCount), S_OK);
  // The count is the row's own kept value, not the length of the list: it reads 3 while the list
  // above already holds 4.
  EXPECT_EQ(iterationsCount, 3);
  ForgetSent();
  // The put changes the kept value alone, so the next read gives 5 with neither a fetch nor a
  // post. Refresh drops it, and the row answers 3 again.
  EXPECT_EQ(login->put_IterationsCount(5), S_OK);
  EXPECT_EQ(login->get_IterationsCount(&iterationsCount), S_OK);
  EXPECT_EQ(iterationsCount, 5);
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
  ASSERT_TRUE(SUCCEEDED(login->Refresh()));
  EXPECT_EQ(login->get_IterationsCount(&iterationsCount), S_OK);
  EXPECT_EQ(iterationsCount, 3);

  CComPtr<IList> mismatch;
  ASSERT_EQ(login->get_InBPParamsIdsWithIterationsMismatch(&mismatch), S_OK);
  std::vector<LONG> ids;
  LONG mismatchCount = 0;
  mismatch->get_Count(&mismatchCount);
  for (LONG at = 1; at <= mismatchCount; ++at) {
    VARIANT id;
    VariantInit(&id);
    mismatch->get_Item(at, &id);
    ids.push_back(id.lVal);
  }
  // The list holds plain numbers, not objects, and the 0 in second place is an entry of its own.
  EXPECT_EQ(ids, (std::vector<LONG>{21, 0, 23}));

  // The name rule.
  for (const auto& [name, message] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"  ", u"Invalid  name. Empty name is not allowed."},
           {u"a*b", u"The characters \\^* are not allowed."}}) {
    EXPECT_EQ(ProductErrorOf(PutFieldText(login.get(), u"BC_NAME", name.c_str())), std::make_pair(1305u, message));
  }

  // A group places no component; a row of the test's top level is in no
  // group; a row keeps no history.
  CComPtr<IBPComponent2> group = Row(12);
  ASSERT_TRUE(group);
  CComPtr<IDispatch> none;
  // Having no component is answered with S_OK and a null object, while having no group is answered
  // with S_FALSE. Callers therefore need to test the pointer as well as the result.
  EXPECT_EQ(group->get_Component(&none), S_OK);
  EXPECT_FALSE(none);
  EXPECT_EQ(login->get_Group(&none), S_FALSE);
  EXPECT_FALSE(none);
  EXPECT_EQ(login->get_History(&none), E_NOTIMPL);
  CComPtr<IDispatch> component;
  ASSERT_EQ(login->get_Component(&component), S_OK);
  EXPECT_TRUE(component);
}

// The server names the preceding outputs by id alone; the client then fetches those parameters in
// a second request. The test covers an answer without ids and one with a gap.
TEST_F(FlowsAtTheGateway, PrecedingOutputsAreListedByTheIdsTheServerNames) {
  CComPtr<IBPComponent2> login = Row(11);
  ASSERT_TRUE(login);
  std::u16string named;
  gateway_.Handle(u"GetPrecedingBPParams",
                  [&](const gateway::GatewayRequest&) { return gateway::Answer().Text(named); });
  CComPtr<IList> outputs;
  ForgetSent();
  // With no ids named the call succeeds, leaves the list null and skips the second request.
  EXPECT_EQ(login->GetPrecedingOutputBpParameters(&outputs), S_OK);
  EXPECT_FALSE(outputs);
  EXPECT_EQ(Sent(u"GetPrecedingBPParams"), (std::vector<Entries>{{{u"ID", u"11"}}}));
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());

  // An empty piece between two ids names nothing.
  named = u"24,,22";
  ForgetSent();
  ASSERT_EQ(login->GetPrecedingOutputBpParameters(&outputs), S_OK);
  ASSERT_TRUE(outputs);
  std::vector<std::u16string> names = Names(outputs.get());
  // The order of the list is not what is checked here, so the names are sorted first: 22 is B and
  // 24 is Out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"Out"}));
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_EQ(lists.size(), 1u);
  bool filtered = false;
  // Both ids must be in one filter, joined with OR in the order the server named them. Each entry
  // of the request is searched, so the test does not depend on which entry carries the filter.
  for (const auto& [name, value] : lists[0]) filtered = filtered || value.find(u"24 OR 22") != std::u16string::npos;
  EXPECT_TRUE(filtered);
}

// Compares factories reached through row 11, which have an owner and refuse an override with error
// 1002, with the connection's parameter factory, which accepts it.
TEST_F(FlowsAtTheGateway, OverridesAreForFactoriesWithoutOwner) {
  CComPtr<IBPComponent2> login = Row(11);
  ASSERT_TRUE(login);
  CComPtr<IDispatch> owned;
  ASSERT_EQ(login->get_BPComponentFactory(&owned), S_OK);
  CComPtr<IBPComponentFactory> rows;
  owned->QueryInterface(IBPComponentFactory::kIid, reinterpret_cast<void**>(&rows));
  ASSERT_TRUE(rows);
  EXPECT_EQ(ProductErrorOf(rows->put_OverrideOwnerVersionId(3)),
            std::make_pair(1002u, std::u16string(u"OverrideOwnerVersionId should only be used for stateless factories.")));
  CComPtr<IDispatch> iterationsObject;
  ASSERT_EQ(login->get_BPIterationFactory(&iterationsObject), S_OK);
  CComPtr<IBPIterationFactory> iterations;
  iterationsObject->QueryInterface(IBPIterationFactory::kIid, reinterpret_cast<void**>(&iterations));
  ASSERT_TRUE(iterations);
  EXPECT_EQ(ProductErrorOf(iterations->put_OverrideOwnerBaselineId(3)),
            std::make_pair(1002u, std::u16string(u"OverrideOwnerBaselineId should only be used for stateless factories.")));

  // The connection's: the version replaces the baseline in its lists.
  CComPtr<IBPParamFactory> params;
  ConnectionFactory(&IQvConnection13::get_BPParamFactory)
      ->QueryInterface(IBPParamFactory::kIid, reinterpret_cast<void**>(&params));
  ASSERT_TRUE(params);
  // The baseline is set first so that one left behind after the version is put would show up in
  // the list request.
  EXPECT_EQ(params->put_OverrideOwnerBaselineId(4), S_OK);
  EXPECT_EQ(params->put_OverrideOwnerVersionId(2), S_OK);
  ForgetSent();
  CComPtr<IList> list;
  ASSERT_EQ(params->NewList(Arg(u""), &list), S_OK);
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(Entry(lists.back(), u"VERSION_NUMBER"), u"2");
  EXPECT_EQ(Entry(lists.back(), u"BASELINE_ID"), u"(missing)");
}

// Follows BPP_TYPE and BPP_REF_ID of parameter A as a reference is put, cleared and set through
// the fields. get_Type gives 0 for CONSTANT and 1 for REF_BPPARAM.
TEST_F(FlowsAtTheGateway, FlowParametersReferOnlyFromInputs) {
  CComPtr<IBPParam> a = Param(21);
  CComPtr<IBPParam> out = Param(24);
  ASSERT_TRUE(a && out);
  LONG value = -1;
  EXPECT_EQ(a->get_Type(&value), S_OK);
  EXPECT_EQ(value, 0);
  CComPtr<IDispatch> reference;
  // Asking a constant parameter for its reference is an error, not an empty success.
  EXPECT_EQ(a->get_Reference(&reference), E_FAIL);
  EXPECT_FALSE(reference);

  // Whether a parameter is an output: "y" in either case only.
  for (const auto& [id, isOut] : std::vector<std::pair<LONG, LONG>>{{24, 1}, {22, 0}, {23, 0}}) {
    EXPECT_EQ(Param(id)->get_ComponentParamIsOut(&value), S_OK);
    EXPECT_EQ(value, isOut) << id;
  }

  // The restriction concerns the parameter that refers, not the target: Out may not refer to A,
  // but A may refer to Out in the next step.
  EXPECT_EQ(ProductErrorOf(out->put_Reference(a.get())),
            std::make_pair(5100u, std::u16string(u"Can't create reference for out parameter.")));
  ASSERT_EQ(a->put_Reference(out.get()), S_OK);
  EXPECT_EQ(FieldText(a.get(), u"BPP_TYPE"), u"REF_BPPARAM");
  EXPECT_EQ(FieldText(a.get(), u"BPP_REF_ID"), u"24");
  EXPECT_EQ(a->get_Type(&value), S_OK);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(a->get_Reference(&reference), S_OK);
  CComPtr<IBaseField> referenced;
  if (reference) reference->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&referenced));
  ASSERT_TRUE(referenced);
  EXPECT_EQ(FieldText(referenced.get(), u"BPP_ID"), u"24");
  // Putting null undoes both fields together, so a constant does not keep the id 24 it referred
  // to.
  ASSERT_EQ(a->put_Reference(nullptr), S_OK);
  EXPECT_EQ(FieldText(a.get(), u"BPP_TYPE"), u"CONSTANT");
  EXPECT_EQ(FieldText(a.get(), u"BPP_REF_ID"), u"0");

  // A put of the id sets the type first; the id is converted, not read raw.
  for (const auto& [id, type] : std::vector<std::pair<const char16_t*, const char16_t*>>{
           {u"15", u"REF_BPPARAM"}, {u"0", u"CONSTANT"}}) {
    ASSERT_EQ(PutFieldText(a.get(), u"BPP_REF_ID", id), S_OK);
    EXPECT_EQ(FieldText(a.get(), u"BPP_TYPE"), type);
  }
  // The type name is matched without regard to case. BPP_REF_ID is still 0 from the loop above, so
  // get_Type goes by the type field and not by the id.
  ASSERT_EQ(PutFieldText(a.get(), u"BPP_TYPE", u"ref_bpparam"), S_OK);
  EXPECT_EQ(a->get_Type(&value), S_OK);
  EXPECT_EQ(value, 1);
}

// Checks how two related factories read the argument of AddItem. A wrong length gives error 24005
// for iterations and 24007 for values, where the flow row factory uses 24004.
TEST_F(FlowsAtTheGateway, IterationAndValueFactoriesTakeTheirForms) {
  CComPtr<IBaseFactory> iterations = OwnedFactory(u"CBPIterationFactory", kRowType, 11);
  ASSERT_TRUE(iterations);
  ForgetSent();
  CComPtr<IDispatch> made;
  // For the iteration factory, -1 stands for no order: the post then has no NEW_VALUES entry at
  // all.
  ASSERT_EQ(iterations->AddItem(NumberArg(-1), &made), S_OK);
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"BP_ITERATION"}, {u"OWNER_ID", u"11"}}}));
  // The loop variable is a shallow copy, so clearing it frees the array that the list element also
  // points to; the element must not be used afterwards. The second case is an array without
  // elements.
  for (VARIANT wrong : {ArrayOf({NumberArg(1), NumberArg(2)}), ArrayOf({})}) {
    made.Release();
    EXPECT_EQ(ProductErrorOf(iterations->AddItem(wrong, &made)),
              std::make_pair(24005u, std::u16string(u"Wrong number of array elements.")));
    VariantClear(&wrong);
  }

  CComPtr<IBaseFactory> values = OwnedFactory(u"CBPIterationParamFactory", 26, 32);
  ASSERT_TRUE(values);
  ForgetSent();
  // The pair is the flow parameter's id followed by the value, and these become BPIP_BPP_ID and
  // BPIP_VALUE.
  VARIANT pair = ArrayOf({NumberArg(21), Text(u"v")});
  made.Release();
  ASSERT_EQ(values->AddItem(pair, &made), S_OK);
  VariantClear(&pair);
  EXPECT_EQ(RecordEntries(Entry(Sent(u"PostSimpleKeyEntity").at(0), u"NEW_VALUES")),
            (Entries{{u"BPIP_BPP_ID", u"21"}, {u"BPIP_VALUE", u"v"}}));
  VARIANT three = ArrayOf({NumberArg(21), Text(u"v"), NumberArg(3)});
  CComPtr<IDispatch> refused;
  EXPECT_EQ(ProductErrorOf(values->AddItem(three, &refused)).first, 24007u);
  VariantClear(&three);

  // A braced value keeps 255 characters between its braces.
  CComPtr<IBPIterationParam> value;
  made->QueryInterface(IBPIterationParam::kIid, reinterpret_cast<void**>(&value));
  ASSERT_TRUE(value);
  const std::u16string letters(300, u'q');
  // The 300 letters are cut to 255 and the braces are kept around them, 257 characters in all. The
  // same letters without braces are stored whole just below.
  ASSERT_EQ(value->put_Value(Arg(u"{" + letters + u"}")), S_OK);
  EXPECT_EQ(FieldText(value.get(), u"BPIP_VALUE"), u"{" + letters.substr(0, 255) + u"}");
  ASSERT_EQ(value->put_Value(Arg(letters)), S_OK);
  EXPECT_EQ(FieldText(value.get(), u"BPIP_VALUE"), letters);

  // An iteration without values removes nothing.
  CComPtr<IBPIteration2> empty = ItemOf<IBPIteration2>(iterations.get(), 33);
  ASSERT_TRUE(empty);
  ForgetSent();
  // Iteration 33 has no values, so the call succeeds without sending a removal that would name no
  // ids.
  EXPECT_EQ(empty->DeleteIterationParams(), S_OK);
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
}

TEST_F(FlowsAtTheGateway, AFlowParameterHandsOutItsComponentParameterOnce) {
  CComPtr<IBPParam> a = Param(21);
  CComPtr<IBPParam> b = Param(22);
  ASSERT_TRUE(a && b);
  CComPtr<IDispatch> object;
  ASSERT_EQ(a->get_ComponentParam(&object), S_OK);
  CComPtr<IComponentParam> param;
  if (object) object->QueryInterface(IComponentParam::kIid, reinterpret_cast<void**>(&param));
  ASSERT_TRUE(param);
  BSTR name = nullptr;
  ASSERT_EQ(param->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"user");
  LONG isOut = -1;
  EXPECT_EQ(param->get_IsOut(&isOut), S_OK);
  EXPECT_EQ(isOut, 0);

  // Kept once found: asked again, the same object without the server.
  ForgetSent();
  CComPtr<IDispatch> again;
  ASSERT_EQ(a->get_ComponentParam(&again), S_OK);
  // Comparing the pointers shows that the very same object is handed out, not an equal one built
  // again.
  EXPECT_EQ(again.get(), object.get());
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());

  // B names no component parameter (0): none, S_FALSE.
  CComPtr<IDispatch> none;
  EXPECT_EQ(b->get_ComponentParam(&none), S_FALSE);
  EXPECT_FALSE(none);
}

// Opens parameter 21 as it was in version 2 and checks that the objects reached from it carry
// version 2 in their keys, while the current parameter leads to unversioned keys.
TEST_F(FlowsAtTheGateway, AFlowParameterOfAVersionFindsWhatItNamesInThatVersion) {
  CComPtr<IBaseFactory> params = ConnectionFactory(&IQvConnection13::get_BPParamFactory);
  ASSERT_TRUE(params);
  const auto versioned = [](LONG id, const char16_t* table) {
    return CVersionedID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject), id,
                        CBstr(table), 2)
        .ToString()
        .Str();
  };
  // Reads an object's full key through the internal field interface. An object that is null or
  // lacks the interface leaves the text null, so the comparison fails rather than the test
  // crashing.
  const auto keyOf = [](IDispatch* item) {
    CComPtr<_IBaseFieldInternal2> internal;
    if (item) item->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&internal));
    BSTR text = nullptr;
    if (internal) internal->get_KeyString(&text);
    return Taken(text);
  };
  VARIANT key = Text(versioned(21, u"BP_PARAM").c_str());
  CComPtr<IDispatch> object;
  // A version is asked for by passing the whole key as text; a plain number such as the 21 used by
  // Param carries no version.
  ASSERT_EQ(params->get_Item(key, &object), S_OK);
  VariantClear(&key);
  CComPtr<IBPParam> a;
  if (object) object->QueryInterface(IBPParam::kIid, reinterpret_cast<void**>(&a));
  ASSERT_TRUE(a);
  CComPtr<IDispatch> param;
  ASSERT_EQ(a->get_ComponentParam(&param), S_OK);
  EXPECT_EQ(keyOf(param.get()), versioned(61, u"FRAMEWORK_PARAM"));
  CComPtr<IDispatch> row;
  ASSERT_EQ(a->get_BPComponent(&row), S_OK);
  EXPECT_EQ(keyOf(row.get()), versioned(11, u"BPTEST_TO_COMPONENTS"));
  // The current parameter still finds the current ones.
  CComPtr<IDispatch> current;
  ASSERT_EQ(Param(21)->get_ComponentParam(&current), S_OK);
  EXPECT_EQ(keyOf(current.get()),
            CExtensibleID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject), 61,
                          CBstr(u"FRAMEWORK_PARAM"))
                .ToString()
                .Str());
}

// Asks four kinds of object for IMarshal. Flow parameters and iteration values supply it, while
// iterations and flow rows answer E_NOINTERFACE and leave the pointer null.
TEST_F(FlowsAtTheGateway, ParametersAndValuesAnswerTheFreeThreadedMarshaler) {
  CComPtr<IBaseField> param = ItemOf<IBaseField>(ConnectionFactory(&IQvConnection13::get_BPParamFactory).get(), 21);
  CComPtr<IBaseField> value =
      ItemOf<IBaseField>(ConnectionFactory(&IQvConnection13::get_BPIterationParamFactory).get(), 41);
  CComPtr<IBaseField> iteration =
      ItemOf<IBaseField>(ConnectionFactory(&IQvConnection13::get_BPIterationFactory).get(), 31);
  CComPtr<IBaseField> row = ItemOf<IBaseField>(Rows().get(), 11);
  const struct {
    const char* what;
    IBaseField* object;
    HRESULT answer;
  } cases[] = {{"flow parameter", param.get(), S_OK},
               {"iteration value", value.get(), S_OK},
               {"iteration", iteration.get(), E_NOINTERFACE},
               {"flow row", row.get(), E_NOINTERFACE}};
  for (const auto& c : cases) {
    ASSERT_TRUE(c.object) << c.what;
    CComPtr<IUnknown> marshal;
    EXPECT_EQ(c.object->QueryInterface(IMarshal::kIid, reinterpret_cast<void**>(&marshal)), c.answer) << c.what;
    EXPECT_EQ(static_cast<bool>(marshal), c.answer == S_OK) << c.what;
    if (!marshal) continue;
    // The marshaler is aggregated: its IUnknown is the object's own.
    CComPtr<IUnknown> fromMarshal;
    CComPtr<IUnknown> fromObject;
    marshal->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(&fromMarshal));
    c.object->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(&fromObject));
    // COM identity requires one object to give the same IUnknown pointer whichever interface is
    // asked, so equal pointers show that the marshaler is part of the object.
    EXPECT_EQ(fromMarshal.get(), fromObject.get()) << c.what;
  }
}

// Makes each call fail and reads the thread's error object. The source text is built from the
// class, the object's id and the method, and for put_Field also the field name.
TEST_F(FlowsAtTheGateway, FailuresNameTheRowOrIterationTheyCameFrom) {
  CComPtr<IBPComponent2> login = Row(11);
  CComPtr<IBPIteration2> first =
      ItemOf<IBPIteration2>(ConnectionFactory(&IQvConnection13::get_BPIterationFactory).get(), 31);
  CComPtr<IBPParam> a = Param(21);
  ASSERT_TRUE(login && first && a);
  constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80040BB8u);
  // Installed after the objects are loaded; from here on each post is answered with this error.
  gateway_.Handle(u"PostSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    // The cast to int comes first so that the code is sent as a negative 32-bit number; widening
    // the unsigned value directly would give a large positive one.
    return gateway::Answer().Error(static_cast<long long>(static_cast<int>(0x80040BB8u)), u"The disk is full.");
  });
  CComPtr<IDispatch> made;
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT code;
    const char16_t* source;
    const char16_t* description;
  } cases[] = {
      {"AddIteration", [&] { return login->AddIteration(&made); }, kDiskFull, u"CBaseBPComponent::11::AddIteration",
       u"The disk is full."},
      {"AddBPParameter", [&] { return login->_AddBPParameter(a.get(), &made); }, kDiskFull,
       u"CBaseBPComponent::11::AddBPParameter", u"The disk is full."},
      {"AddParam", [&] { return first->AddParam(a.get(), &made); }, kDiskFull, u"CQvBaseBPIteration::31::AddParam",
       u"The disk is full."},
      {"put_Field", [&] { return PutFieldText(login.get(), u"BC_NAME", u"a*b"); }, static_cast<HRESULT>(0x80040519u),
       u"CBaseBPComponent::11::put_Field::BC_NAME", u"The characters \\^* are not allowed."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    CComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so each pass reads the error of its own
    // call and not one left by the pass before.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK) << c.what;
    ASSERT_TRUE(info) << c.what;
    BSTR text = nullptr;
    info->GetSource(&text);
    EXPECT_EQ(Taken(text), c.source) << c.what;
    info->GetDescription(&text);
    EXPECT_EQ(Taken(text), c.description) << c.what;
    EXPECT_FALSE(made) << c.what;
  }
}

// Installs no handler for the move, so the fixture's flow rules do the work on the stored rows.
// After each move the client's objects and the store are compared, which shows that the two agree.
TEST_F(FlowsAtTheGateway, TheServerMovesRowsAsTheClientThenShowsThem) {
  CComPtr<IBPComponentFactory> rows;
  Rows()->QueryInterface(IBPComponentFactory::kIid, reinterpret_cast<void**>(&rows));
  ASSERT_TRUE(rows);
  CComPtr<IBPComponent2> login = Row(11);
  CComPtr<IBPComponent2> logout = Row(13);
  ASSERT_TRUE(login && logout);
  struct Shown {
    LONG row;
    const char16_t* order;
    const char16_t* parent;
    const char16_t* parentType;
  };
  const auto expectShown = [&](const std::vector<Shown>& shown) {
    for (const Shown& one : shown) {
      SCOPED_TRACE(one.row);
      // Rows other than 11 are taken to be logout, so the helper fits rows 11 and 13 and no more.
      CComPtr<IBPComponent2> row = one.row == 11 ? login : logout;
      EXPECT_EQ(FieldText(row.get(), u"BC_ORDER"), one.order);
      EXPECT_EQ(FieldText(row.get(), u"BC_PARENT_ID"), one.parent);
      EXPECT_EQ(FieldText(row.get(), u"BC_PARENT_TYPE"), one.parentType);
      EXPECT_EQ(requests_->Stored(u"BPTEST_TO_COMPONENTS", one.row, u"BC_ORDER"), one.order);
      EXPECT_EQ(requests_->Stored(u"BPTEST_TO_COMPONENTS", one.row, u"BC_PARENT_ID"), one.parent);
      EXPECT_EQ(requests_->Stored(u"BPTEST_TO_COMPONENTS", one.row, u"BC_PARENT_TYPE"), one.parentType);
      VARIANT_BOOL modified = VARIANT_TRUE;
      EXPECT_EQ(row->get_Modified(&modified), S_OK);
      EXPECT_EQ(modified, VARIANT_FALSE);
    }
  };
  // Out of the group to the test's top level, third.
  VARIANT one = ArrayOf({NumberArg(13)});
  ASSERT_EQ(rows->MoveList(one, 3, 5, Arg(u"TEST"), 0), S_OK);
  VariantClear(&one);
  expectShown({{13, u"3", u"5", u"TEST"}});
  // Both into the group, in the order named.
  VARIANT both = ArrayOf({NumberArg(13), Text(u"11")});
  // Orders count up from the starting order along the list as given: 13 is named first and gets 1,
  // then 11 gets 2, although 11 is the lower id.
  ASSERT_EQ(rows->MoveList(both, 1, 12, Arg(u"BPTEST_TO_COMPONENTS"), 0), S_OK);
  VariantClear(&both);
  expectShown({{13, u"1", u"12", u"BPTEST_TO_COMPONENTS"}, {11, u"2", u"12", u"BPTEST_TO_COMPONENTS"}});

  // A move the server cannot make changes nothing, here or there.
  const struct {
    const char* what;
    std::vector<LONG> ids;
    LONG parent;
    const char16_t* parentType;
  } refused[] = {{"a row the server lacks", {11, 99}, 5, u"TEST"},
                 {"a group the server lacks", {11}, 98, u"BPTEST_TO_COMPONENTS"},
                 {"below a table that holds no rows", {11}, 5, u"CYCLE"}};
  for (const auto& move : refused) {
    SCOPED_TRACE(move.what);
    std::vector<VARIANT> numbers;
    for (const LONG id : move.ids) numbers.push_back(NumberArg(id));
    // The vector is copied shallowly and ArrayOf clears its copies. Numbers own no memory, so this
    // works here; text values would be freed through the copies while the originals still pointed
    // to them.
    VARIANT ids = ArrayOf(numbers);
    EXPECT_TRUE(FAILED(rows->MoveList(ids, 7, move.parent, Arg(move.parentType), 0)));
    VariantClear(&ids);
    // The refused moves ask for order 7, so a partly applied move would show in the client's rows
    // or in the store.
    expectShown({{13, u"1", u"12", u"BPTEST_TO_COMPONENTS"}, {11, u"2", u"12", u"BPTEST_TO_COMPONENTS"}});
  }
}

// Extends the stored flow and leaves the answer to the fixture's flow rules. The rows run as 11,
// then 13 inside group 12, then 14, so the set of preceding outputs grows along the flow.
TEST_F(FlowsAtTheGateway, TheServerNamesTheOutputsOfTheRowsBeforeInFlowOrder) {
  // Logout (13, inside group 12) gets an output and an input; a new row 14
  // runs after the group. Login (11) runs first.
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"BP_PARAM", 25,
                 {{u"BPP_BPC_ID", u"13"}, {u"BPP_NAME", u"Total"}, {u"BPP_ORDER", u"0"}, {u"BPP_IS_OUT", u"Y"},
                  {u"BPP_TYPE", u"CONSTANT"}, {u"BPP_REF_ID", u"0"}});
    // An input of the same row, there to show that inputs are left out of the answer for row 14.
    store.Insert(u"BP_PARAM", 26,
                 {{u"BPP_BPC_ID", u"13"}, {u"BPP_NAME", u"In"}, {u"BPP_ORDER", u"1"}, {u"BPP_IS_OUT", u"N"},
                  {u"BPP_TYPE", u"CONSTANT"}, {u"BPP_REF_ID", u"0"}});
    store.Insert(u"BPTEST_TO_COMPONENTS", 14,
                 {{u"BC_FLC_ID", u"5"}, {u"BC_CO_ID", u"7"}, {u"BC_NAME", u"Again"}, {u"BC_ORDER", u"3"},
                  {u"BC_PARENT_ID", u"5"}, {u"BC_PARENT_TYPE", u"TEST"},
                  {u"BC_SUBTYPE_ID", u"ks.nb.bp-component.bpcomponent"}});
  });
  // Row 11 runs first and has none before it. Row 13 gets Out from row 11 but not its own Total,
  // and row 14 gets both.
  const struct {
    LONG row;
    std::vector<std::u16string> outputs;
  } cases[] = {{11, {}}, {13, {u"Out"}}, {14, {u"Out", u"Total"}}};
  for (const auto& one : cases) {
    SCOPED_TRACE(one.row);
    CComPtr<IBPComponent2> row = Row(one.row);
    ASSERT_TRUE(row);
    CComPtr<IList> outputs;
    ASSERT_EQ(row->GetPrecedingOutputBpParameters(&outputs), S_OK);
    std::vector<std::u16string> names = Names(outputs.get());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, one.outputs);
    // Where no outputs precede, the call still returns S_OK but the list is null, not empty.
    EXPECT_EQ(static_cast<bool>(outputs), !one.outputs.empty());
  }
}

}  // namespace
}  // namespace qv::testing
