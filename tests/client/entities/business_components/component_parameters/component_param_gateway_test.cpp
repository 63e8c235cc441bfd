// Component parameters at the loopback gateway: the texts a table
// parameter shows, the name and value rules, the direction flag, a new
// parameter's post, the add check of a flow's component, removals with
// and without the tests' copies, the promotion, and the lock that is the
// component's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/entities/business_components/component_parameters/component_param_factory.h"
#include "client/entities/business_components/components/component_factory.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "client/idl/entity_shared_faces.h"
#include "platform/com/marshal.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/sample_project/sample_components.h"

namespace qv::testing {
namespace {

using Entry = std::pair<std::u16string, std::u16string>;
constexpr LONG kComponentType = 19;
// The %s is a placeholder that nameMessage fills with the refused name. The doubled ampersand is
// part of the text as the client reports it.
const std::u16string kBadName =
    u"The parameter name <%s> is not valid.\r\nParameter names must begin with a letter, and cannot include "
    u"non-English characters, spaces, or any of the following characters:\r\n! @ # $ % ^ && * () + = [ ] \\ { } | ; "
    u"' : \" , . / <> ? - ~";

// Sets up two components at the loopback gateway, one plain and one standing for a flow, with
// three parameters below the plain one. The parameters are reached through their component's own
// factory, because the owner decides the OWNER_ID of requests, the add check and the lock. Tests
// then compare field values, error texts and recorded requests.
class ComponentParamsAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    // The parameters tell their component through the project's registry.
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    // Must precede the inserts, which need the component and parameter tables to exist.
    gateway::AddSampleComponentTables(store_);
    // Login (7), and Flow (9), which stands for the flow of test 30.
    store_.Insert(u"COMPONENT", 7, {{u"CO_NAME", u"Login"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_VER_STAMP", u"1"}});
    // CO_FLCA_FLOW_TEST_ID is what sets this component apart from Login, and the add check depends
    // on it.
    store_.Insert(u"COMPONENT", 9,
                  {{u"CO_NAME", u"Flow"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_FLCA_FLOW_TEST_ID", u"30"},
                   {u"CO_VER_STAMP", u"1"}});
    // Of Login: user (11, input), rows (12, a table), result (13, output).
    store_.Insert(u"FRAMEWORK_PARAM", 11,
                  {{u"FP_COMPONENT_ID", u"7"}, {u"FP_NAME", u"user"}, {u"FP_FLCA_LONG_VALUE", u"alice"},
                   {u"FP_VALUE_TYPE", u"String"}, {u"FP_IS_OUT", u"N"}, {u"FP_REF_COUNT", u"0"}, {u"FP_VER_STAMP", u"1"}});
    // The stored name has no prefix and the type is Table; what the client shows differs from
    // both. The reference count of 2 makes this the one parameter that reads as used.
    store_.Insert(u"FRAMEWORK_PARAM", 12,
                  {{u"FP_COMPONENT_ID", u"7"}, {u"FP_NAME", u"rows"}, {u"FP_FLCA_LONG_VALUE", u"<TableData/>"},
                   {u"FP_VALUE_TYPE", u"Table"}, {u"FP_IS_OUT", u"N"}, {u"FP_REF_COUNT", u"2"}, {u"FP_VER_STAMP", u"1"}});
    // The lower-case "y" is deliberate: the direction must be read without regard to case. Value
    // and type are left out.
    store_.Insert(u"FRAMEWORK_PARAM", 13,
                  {{u"FP_COMPONENT_ID", u"7"}, {u"FP_NAME", u"result"}, {u"FP_IS_OUT", u"y"}, {u"FP_REF_COUNT", u"0"},
                   {u"FP_VER_STAMP", u"1"}});
    requests_->ServeSimpleKeyTables(gateway_, gateway::SampleComponentSimpleKeyTables());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    // FP_VALUE is not among these columns, yet a test reads it and gets the text stored in
    // FP_FLCA_LONG_VALUE.
    for (const char16_t* column : {u"FP_ID", u"FP_COMPONENT_ID", u"FP_NAME", u"FP_FLCA_LONG_VALUE", u"FP_VALUE_TYPE",
                                   u"FP_DESC", u"FP_ORDER", u"FP_IS_OUT", u"FP_REF_COUNT", u"FP_SOURCE_PARAM_ID",
                                   u"FP_VER_STAMP"}) {
      customization_->rows.push_back(Field(column, u"FRAMEWORK_PARAM", plain));
    }
    // The two CO_HAS columns are described so that the component can take over what the server
    // answers when a parameter is removed.
    for (const char16_t* column : {u"CO_ID", u"CO_NAME", u"CO_FOLDER_ID", u"CO_FLCA_FLOW_TEST_ID", u"CO_HAS_INPUT_PARAMS",
                                   u"CO_HAS_OUTPUT_PARAMS", u"CO_VER_STAMP"}) {
      customization_->rows.push_back(Field(column, u"COMPONENT", plain));
    }
    RegisterComponentFactory();
    RegisterComponentParamFactory();
  }
  // Closes the session before the factories go, then unregisters them in the reverse order of
  // registration.
  void TearDown() override {
    LibrariesAtTheGateway::TearDown();
    UnregisterComponentParamFactory();
    UnregisterComponentFactory();
  }

  // The parameter factory of a component, as the component hands it out.
  CComPtr<IBaseFactory> ParamsOf(LONG component) {
    // Goes from the connection to the component factory, to the component, to its parameter
    // factory. A failure on the way gives a null pointer, which callers can assert on.
    CComPtr<IBaseFactory> components = ConnectionFactory(&IQvConnection13::get_ComponentFactory);
    CComPtr<IComponent> owner = ItemOf<IComponent>(components.get(), component);
    CComPtr<IDispatch> made;
    if (!owner || FAILED(owner->get_ComponentParamFactory(&made)) || !made) return {};
    CComPtr<IBaseFactory> factory;
    made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // Takes the getter as a member pointer, so one helper serves name, value and type. A failed call
  // gives "(failed)", which shows up as a plain mismatch in the test output.
  static std::u16string Read(IComponentParam3* param, HRESULT (IBaseParam::*getter)(BSTR*)) {
    BSTR text = nullptr;
    if (FAILED((param->*getter)(&text))) return u"(failed)";
    return Taken(text);
  }
  // A VT_I4 holds no memory of its own, so the key can be passed as a temporary and needs no
  // VariantClear.
  static VARIANT Key(LONG id) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    return key;
  }
};

// The client shows a table parameter as type String with "SAPTable_" before its name, while the
// fields keep the type Table and the bare name. Names put by the caller are translated back by the
// same rule.
TEST_F(ComponentParamsAtTheGateway, ATableParameterShowsAsAPrefixedString) {
  CComPtr<IBaseFactory> params = ParamsOf(7);
  ASSERT_TRUE(params);
  EXPECT_EQ(ListIds(params.get()), (std::vector<LONG>{11, 12, 13}));
  CComPtr<IComponentParam3> rows = ItemOf<IComponentParam3>(params.get(), 12);
  CComPtr<IComponentParam3> user = ItemOf<IComponentParam3>(params.get(), 11);
  ASSERT_TRUE(rows && user);
  EXPECT_EQ(Read(rows.get(), &IBaseParam::get_ValueType), u"String");
  // Stored as "rows", shown as "SAPTable_rows"; the value itself is shown unchanged.
  EXPECT_EQ(Read(rows.get(), &IBaseParam::get_Name), u"SAPTable_rows");
  EXPECT_EQ(Read(rows.get(), &IBaseParam::get_Value), u"<TableData/>");
  EXPECT_EQ(Read(user.get(), &IBaseParam::get_Name), u"user");
  EXPECT_EQ(FieldText(user.get(), u"FP_VALUE"), u"alice");

  // Renamed without the prefix, a table parameter becomes a string one;
  // a value of table data renamed with it becomes a table one.
  ASSERT_EQ(rows->put_Name(Arg(u"lines")), S_OK);
  EXPECT_EQ(FieldText(rows.get(), u"FP_VALUE_TYPE"), u"String");
  EXPECT_EQ(FieldText(rows.get(), u"FP_NAME"), u"lines");
  // The value is still "<TableData/>", so the prefix turns the parameter back into a table: it is
  // cut off, "cells" is stored and the type becomes Table again.
  ASSERT_EQ(rows->put_Name(Arg(u"SAPTable_cells")), S_OK);
  EXPECT_EQ(FieldText(rows.get(), u"FP_NAME"), u"cells");
  EXPECT_EQ(FieldText(rows.get(), u"FP_VALUE_TYPE"), u"Table");
  // The put succeeds but changes nothing: a table parameter keeps its type.
  ASSERT_EQ(rows->put_ValueType(Arg(u"Number")), S_OK);
  EXPECT_EQ(FieldText(rows.get(), u"FP_VALUE_TYPE"), u"Table");
  // Without table data the prefix is a plain part of the name.
  ASSERT_EQ(user->put_Name(Arg(u"SAPTable_x")), S_OK);
  EXPECT_EQ(FieldText(user.get(), u"FP_NAME"), u"SAPTable_x");
  EXPECT_EQ(FieldText(user.get(), u"FP_VALUE_TYPE"), u"String");

  CComPtr<IUnknown> marshal;
  EXPECT_EQ(user->QueryInterface(IMarshal::kIid, reinterpret_cast<void**>(&marshal)), S_OK);
  EXPECT_TRUE(marshal);
  // Starts at the opposite of the expected answer, so the test notices if the getter writes
  // nothing.
  VARIANT_BOOL used = VARIANT_TRUE;
  EXPECT_EQ(user->get_IsUsed(&used), S_OK);
  EXPECT_EQ(used, VARIANT_FALSE);
  // Used follows from FP_REF_COUNT: 2 for rows gives true, 0 for user gives false.
  EXPECT_EQ(rows->get_IsUsed(&used), S_OK);
  EXPECT_EQ(used, VARIANT_TRUE);
  EXPECT_EQ(rows->get_IsUsed(nullptr), E_POINTER);
}

TEST_F(ComponentParamsAtTheGateway, NamesAndValuesFollowTheirRules) {
  CComPtr<IComponentParam3> user = ItemOf<IComponentParam3>(ParamsOf(7).get(), 11);
  ASSERT_TRUE(user);
  // Replaces the only "%s" in the text. The percent sign in the list of characters is followed by
  // a blank, so the search does not stop there.
  auto nameMessage = [](const std::u16string& shown) {
    std::u16string text = kBadName;
    text.replace(text.find(u"%s"), 2, shown);
    return text;
  };
  struct Case {
    std::u16string name;
    bool valid;
  };
  // Names are not trimmed before the check, so " a" is refused for its blank, and the accented
  // letter counts as non-English. Digits and the underscore are allowed after the first letter.
  const Case names[] = {{u"a_1", true}, {u"Zed9", true},  {u"1a", false}, {u"a b", false},
                        {u"a-b", false}, {u"\u00e9t", false}, {u"", false}, {u" a", false}};
  for (const Case& c : names) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    const HRESULT hr = user->put_Name(Arg(c.name));
    if (c.valid) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(FieldText(user.get(), u"FP_NAME"), c.name);
    } else {
      EXPECT_EQ(ProductErrorOf(hr), std::make_pair(7006u, nameMessage(c.name)));
    }
  }
  // An ampersand of the name is doubled, as the message's own are.
  EXPECT_EQ(ProductErrorOf(user->put_Name(Arg(u"a&b"))).second, nameMessage(u"a&&b"));

  // Only a value with both brackets is refused, even an empty pair. "{" alone and "x}" are stored
  // as given.
  const std::pair<const char16_t*, bool> values[] = {{u"{x}", false}, {u"{}", false}, {u"{", true}, {u"x}", true}};
  for (const auto& [value, valid] : values) {
    const HRESULT hr = user->put_Value(Arg(value));
    if (valid) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(FieldText(user.get(), u"FP_FLCA_LONG_VALUE"), value);
    } else {
      EXPECT_EQ(ProductErrorOf(hr),
                std::make_pair(7006u, u"The parameter value <" + std::u16string(value) +
                                          u"> is not valid.\r\nParameter values cannot be enclosed in curly brackets"));
    }
  }

  // Only 1 makes an output parameter; "y" reads as one.
  const std::pair<LONG, const char16_t*> directions[] = {{1, u"Y"}, {2, u"N"}, {-1, u"N"}, {0, u"N"}};
  for (const auto& [given, stored] : directions) {
    EXPECT_EQ(user->put_IsOut(given), S_OK);
    EXPECT_EQ(FieldText(user.get(), u"FP_IS_OUT"), stored);
  }
  CComPtr<IComponentParam3> result = ItemOf<IComponentParam3>(ParamsOf(7).get(), 13);
  LONG out = 0;
  // Reads the row stored with a lower-case "y", which must come out as 1.
  ASSERT_EQ(result->get_IsOut(&out), S_OK);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(result->get_IsOut(nullptr), E_POINTER);
  // An output parameter of a component that is no flow has no source.
  CComPtr<IDispatch> source;
  // S_FALSE is a success code, so the null out pointer is what tells the caller that there is no
  // source.
  EXPECT_EQ(result->get_FlowOutputParamSrc(&source), S_FALSE);
  EXPECT_FALSE(source);
}

TEST_F(ComponentParamsAtTheGateway, ANewParameterPostsUnderItsComponent) {
  CComPtr<IBaseFactory> params = ParamsOf(7);
  ASSERT_TRUE(params);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> made;
  // Null makes an unsaved parameter whose owner, direction and reference count are already filled
  // in. Nothing about it is posted until Post is called.
  ASSERT_EQ(params->AddItem(null, &made), S_OK);
  CComPtr<IComponentParam3> param;
  ASSERT_EQ(made->QueryInterface(IComponentParam3::kIid, reinterpret_cast<void**>(&param)), S_OK);
  EXPECT_EQ(FieldText(param.get(), u"FP_COMPONENT_ID"), u"7");
  EXPECT_EQ(FieldText(param.get(), u"FP_IS_OUT"), u"N");
  EXPECT_EQ(FieldText(param.get(), u"FP_REF_COUNT"), u"0");
  ASSERT_EQ(param->put_Name(Arg(u"password")), S_OK);
  // Placed after the name is set, so that only the requests of Post are counted.
  ForgetSent();
  ASSERT_EQ(param->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // Guards the four indexed reads below. Entries after the fourth are left open, while the first
  // four are fixed in their order.
  ASSERT_GE(posts[0].size(), 4u);
  EXPECT_EQ(posts[0][0], (Entry{u"OWNER_ID", u"7"}));
  EXPECT_EQ(posts[0][1], (Entry{u"TABLE_NAME", u"FRAMEWORK_PARAM"}));
  EXPECT_EQ(posts[0][2], (Entry{u"FP_NAME", u"password"}));
  EXPECT_EQ(posts[0][3], (Entry{u"FP_REF_COUNT", u"0"}));
  // The factory is fetched anew from the component: the three stored parameters and the posted one
  // make four.
  EXPECT_EQ(ListIds(ParamsOf(7).get()).size(), 4u);

  // Anything but Null makes nothing.
  VARIANT empty;
  VariantInit(&empty);
  CComPtr<IDispatch> none;
  // An empty VARIANT and a string fail differently: E_INVALIDARG for the first, product error 5103
  // for the second. Folders, by contrast, take a string as the name of a new item.
  EXPECT_EQ(params->AddItem(empty, &none), E_INVALIDARG);
  VARIANT name;
  VariantInit(&name);
  CBstr(u"x").CopyToVariant(&name);
  EXPECT_EQ(ProductErrorOf(params->AddItem(name, &none)).first, 5103u);
  VariantClear(&name);
  EXPECT_FALSE(none);
}

TEST_F(ComponentParamsAtTheGateway, WhoMayChangeTestsAddsToAFlowsComponentOnly) {
  // The parameters' own add grant is refused.
  customization_->failing = "CheckCanAddItem";
  // The customization now fails CheckCanAddItem with code 1421, so an add that still succeeds must
  // have been granted in another way.
  customization_->failOn = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 1421);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> made;
  EXPECT_EQ(HRESULT_CODE(ParamsOf(7)->AddItem(null, &made)), 1421);
  EXPECT_FALSE(made);
  // Component 9 stands for a flow test, so the add goes through although the same refusal is still
  // in force.
  ASSERT_EQ(ParamsOf(9)->AddItem(null, &made), S_OK);
  EXPECT_TRUE(made);
  // The grant covered that one add: the next add check is the table's.
  made.Release();
  // Asks Login again after the flow's success, to show that the earlier grant does not carry over
  // to another component's factory.
  EXPECT_EQ(HRESULT_CODE(ParamsOf(7)->AddItem(null, &made)), 1421);
}

TEST_F(ComponentParamsAtTheGateway, RemovalsAndThePromotionSendTheirRequests) {
  // Replaces the delete handler with a fixed answer, so both removals below get the same text
  // whichever id they name. It carries the component's two CO_HAS flags and the report on the
  // tests' copies.
  gateway_.Handle(u"DeleteSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(
        u"{\r\nIDS:11,\r\nCO_HAS_INPUT_PARAMS:N,\r\nCO_HAS_OUTPUT_PARAMS:Y,\r\nAUTO_DELETION_RESULTS:2_tests\r\n}\r\n");
  });
  gateway_.Handle(u"PromoteToTestLevel",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"promoted"); });
  CComPtr<IBaseFactory> params = ParamsOf(7);
  CComPtr<IComponentParamFactory2> typed;
  ASSERT_EQ(params->QueryInterface(IComponentParamFactory2::kIid, reinterpret_cast<void**>(&typed)), S_OK);

  CComPtr<IComponentParam3> rows = ItemOf<IComponentParam3>(params.get(), 12);
  ASSERT_TRUE(rows);
  BSTR answer = nullptr;
  ASSERT_EQ(rows->PromoteToTestLevel(&answer), S_OK);
  EXPECT_EQ(Taken(answer), u"promoted");
  // The promotion sends the name as shown, with its prefix, and not the stored "rows".
  EXPECT_EQ(Sent(u"PromoteToTestLevel"), (std::vector<Entries>{{{u"ID", u"12"},
                                                                {u"OWNER_ID", u"7"},
                                                                {u"FP_IS_OUT", u"N"},
                                                                {u"FP_NAME", u"SAPTable_rows"}}}));

  ForgetSent();
  BSTR report = nullptr;
  // The report handed back is the AUTO_DELETION_RESULTS part of the answer, here "2_tests".
  ASSERT_EQ(typed->RemoveItemAndAutoDeleteFromTestLevel(Key(11), &report), S_OK);
  EXPECT_EQ(Taken(report), u"2_tests");
  ASSERT_EQ(params->RemoveItem(Key(13)), S_OK);
  const std::vector<Entries> deletes = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(deletes.size(), 2u);
  // The tests' copies are asked for by the mere presence of AUTO_DELETION_FOR_TEST_PARAMS, whose
  // value is empty. The plain removal that follows leaves the entry out.
  EXPECT_EQ(deletes[0], (Entries{{u"TABLE_NAME", u"FRAMEWORK_PARAM"},
                                 {u"OWNER_ID", u"7"},
                                 {u"IDS", u"11"},
                                 {u"AUTO_DELETION_FOR_TEST_PARAMS", u""}}));
  EXPECT_EQ(deletes[1], (Entries{{u"TABLE_NAME", u"FRAMEWORK_PARAM"}, {u"OWNER_ID", u"7"}, {u"IDS", u"13"}}));
  // The component learned what the server answered of its parameters.
  CComPtr<IComponent> login = ItemOf<IComponent>(ConnectionFactory(&IQvConnection13::get_ComponentFactory).get(), 7);
  // The fixture's row for Login sets no value for this flag, so the Y comes from the delete
  // answer.
  EXPECT_EQ(FieldText(login.get(), u"CO_HAS_OUTPUT_PARAMS"), u"Y");
}

// Locks through a parameter and looks at the component, then unlocks the same way. The component
// object is kept for the whole test so that its state can be read after both steps.
TEST_F(ComponentParamsAtTheGateway, AParametersLockIsItsComponents) {
  CComPtr<IBaseFactory> components = ConnectionFactory(&IQvConnection13::get_ComponentFactory);
  CComPtr<IComponent> login = ItemOf<IComponent>(components.get(), 7);
  ASSERT_TRUE(login);
  CComPtr<IDispatch> made;
  ASSERT_EQ(login->get_ComponentParamFactory(&made), S_OK);
  CComPtr<IBaseFactory> params;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&params)), S_OK);
  CComPtr<IComponentParam3> user = ItemOf<IComponentParam3>(params.get(), 11);
  ASSERT_TRUE(user);
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(user->LockObject(&changed), S_OK);
  // A lock taken without finding newer data reports no change; the variable starts at true so that
  // a missing write would show.
  EXPECT_EQ(changed, VARIANT_FALSE);
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(login->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  ASSERT_EQ(user->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  // Releasing through the parameter must also free the component, which the next read confirms.
  ASSERT_EQ(user->UnLockObject(), S_OK);
  ASSERT_EQ(login->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);

  // The component's versions and subtype faces: without version control
  // the project keeps no version of it.
  CComPtr<IVersionedEntity> versioned;
  ASSERT_EQ(login->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned)), S_OK);
  CComPtr<IDispatch> vc;
  // No version object is a success with S_FALSE and a null pointer, not an error, so callers must
  // look at the pointer too.
  EXPECT_EQ(versioned->get_VC(&vc), S_FALSE);
  EXPECT_FALSE(vc);
  EXPECT_EQ(versioned->get_VersionNumber(nullptr), E_POINTER);
  CComPtr<ISubtypedEntity> subtyped;
  EXPECT_EQ(login->QueryInterface(ISubtypedEntity::kIid, reinterpret_cast<void**>(&subtyped)), S_OK);
}

}  // namespace
}  // namespace qv::testing
