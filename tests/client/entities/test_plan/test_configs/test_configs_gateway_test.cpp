// A test's configurations over the real entities at the gateway: what a new
// one posts (the test's subtype deciding its data usage), the test's count
// and lock, removals, the reset of the instances' parameters, the right to
// change the data usage, the data relations of a configuration and its
// test, and whether a configuration runs with data.
#include <gtest/gtest.h>

#include <string>

#include "client/entities/test_plan/test_configs/config_has_data.h"
#include "client/entities/test_plan/test_configs/test_config_factory.h"
#include "client/core/factories/object_type_table.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/entity_subtypes.h"
#include "client/idl/test_configs.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/assets/assets_fixture.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {
namespace {

// The test subtype MANUAL, whose TEST_CONFIG_DATA_OPTIONS a case sets.
class OptionsSubtype final : public SilentDual<IEntitySubtype> {
 public:
  // The id equals the key under which SetUp files this object in customization_->subtypes, so the
  // two must change together. The caller owns the returned string.
  HRESULT get_ID(BSTR* pVal) override {
    *pVal = SysAllocString(u"MANUAL");
    return S_OK;
  }
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  // Relevance is answered with true for whatever field is named, so the subtype never hides a
  // column from a case.
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* pVal) override {
    *pVal = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT GetAttributeValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValueByName(BSTR name, VARIANT* pVal) override {
    // The name is compared exactly, case included, and any other attribute is refused rather than
    // answered with an empty value.
    if (std::u16string(qv::BstrView(name)) != u"TEST_CONFIG_DATA_OPTIONS") return E_INVALIDARG;
    // The text is read anew on each call, so a case can change options between two configurations
    // without replacing the subtype object.
    CBstr(options).CopyToVariant(pVal);
    return S_OK;
  }
  // Cases that leave this alone get static data: a new configuration then posts TSC_DATA_STATE as
  // 0.
  std::u16string options = u"STATIC";
};

// Configurations 3, 4 and 5 of test 1 (static data), 7 of test 1 with its
// own data, 6 of test 2 with its test's. Relation 10 gives test 1 its data
// resource, relation 11 configuration 7 its own.
class TestConfigs : public AssetsAtTheGateway {
 protected:
  // Adds to the inherited rows the columns that the cases read or write on configurations and data
  // relations, all described alike as active, filterable system fields.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = AssetsAtTheGateway::FieldRows();
    const Properties system = {
        {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}};
    for (const char16_t* column : {u"TSC_ID", u"TSC_NAME", u"TSC_TEST_ID", u"TSC_DESC", u"TSC_EXEC_STATUS",
                                   u"TSC_CREATED_BY", u"TSC_CREATION_DATE", u"TSC_DATA_FILTERING", u"TSC_DATA_STATE",
                                   u"TSC_HAS_DEPENDENCIES", u"TSC_TEST_NAME"}) {
      rows.push_back(Field(column, u"TEST_CONFIGS", system));
    }
    // ASR_THE_DATA holds Y on a relation that supplies data, and ASR_DATA_MAPPING holds the
    // mapping text given to CreateDataRelation.
    rows.push_back(Field(u"ASR_THE_DATA", u"ASSET_RELATIONS", system));
    rows.push_back(Field(u"ASR_DATA_MAPPING", u"ASSET_RELATIONS", system));
    return rows;
  }
  // The type table and the subtype go in before the base SetUp runs; the rows, the served tables
  // and the factory follow it. ForgetSent comes last, so that a case counting requests does not
  // see those of the setup.
  void SetUp() override {
    // The built-in types, as the module has them: the test's subtype column
    // among them.
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    // The fixture keeps its own typed pointer beside the one handed to customization_, because
    // cases set options through it later.
    subtype_ = CComPtr<OptionsSubtype>(new OptionsSubtype);
    customization_->subtypes[u"TEST"] = {{u"MANUAL", CComPtr<IDispatch>(static_cast<IDispatch*>(subtype_.get()))}};
    ASSERT_NO_FATAL_FAILURE(AssetsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::TestConfigSchema());
      // The values of TSC_DATA_STATE used here are 0 for static data, 1 for the data of the test
      // and 2 for the configuration's own.
      for (long long id : {3, 4, 5}) {
        store.Insert(u"TEST_CONFIGS", id,
                     {{u"TSC_NAME", u"Config " + gateway::Decimal(id)}, {u"TSC_TEST_ID", u"1"}, {u"TSC_DATA_STATE", u"0"}});
      }
      // Test 2 is given no data relation below, so this configuration points at its test's data
      // and finds none.
      store.Insert(u"TEST_CONFIGS", 6, {{u"TSC_NAME", u"Shared"}, {u"TSC_TEST_ID", u"2"}, {u"TSC_DATA_STATE", u"1"}});
      store.Insert(u"TEST_CONFIGS", 7, {{u"TSC_NAME", u"Own"}, {u"TSC_TEST_ID", u"1"}, {u"TSC_DATA_STATE", u"2"}});
      // The test's count is a stored column and not a tally of rows, so it has to agree with the
      // inserts by hand: 3, 4, 5 and 7 belong to test 1, which makes 4.
      store.Update(u"TEST", 1, u"TS_CONFIGURATIONS_COUNT", u"4");
    });
    AddDataRelation(10, 1, u"TEST", 20);
    AddDataRelation(11, 7, u"TEST_CONFIGS", 21);
    requests_->ServeSimpleKeyTables(gateway_, {{u"TEST_CONFIGS", u"TSC_TEST_ID", u"", 1, u"", u"TEST"},
                                               {u"ASSET_RELATIONS", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE"}});
    requests_->ServeTestConfigs(gateway_);
    RegisterTestConfigFactory();
    ForgetSent();
  }
  // Undoes SetUp in reverse: the factory goes first, then the base fixture, and the previous type
  // table returns once the base TearDown has finished with the built-in one.
  void TearDown() override {
    UnregisterTestConfigFactory();
    AssetsAtTheGateway::TearDown();
    SetObjectTypeTable(previousTypes_);
  }

  // Makes an ordinary relation to a resource, then marks it in a second step as the one supplying
  // data. Without the Y it would be just another asset relation of the owner.
  void AddDataRelation(long long id, long long owner, const char16_t* ownerType, long long resource) {
    AddRelation(id, owner, ownerType, resource, u"RESOURCES");
    requests_->Update([&](gateway::ProjectStore& store) { store.Update(u"ASSET_RELATIONS", id, u"ASR_THE_DATA", u"Y"); });
  }
  CComPtr<IBaseFactory> ConfigsOf(ITest3* test) {
    CComPtr<IDispatch> made;
    // A gtest ASSERT cannot be used in a function that returns a value, so a failure is recorded
    // here and a null pointer goes back. Callers check the pointer before they use it.
    EXPECT_EQ(test->get_TestConfigFactory(&made), S_OK);
    CComPtr<IBaseFactory> factory;
    if (made) made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  CComPtr<ITestConfig> ConfigOf(IBaseFactory* factory, LONG id) {
    CComPtr<IDispatch> item;
    // As in ConfigsOf, a failed lookup is recorded and yields null, which the cases turn into a
    // stop with ASSERT_TRUE.
    EXPECT_EQ(factory->get_Item(Key(id), &item), S_OK);
    CComPtr<ITestConfig> config;
    if (item) item->QueryInterface(ITestConfig::kIid, reinterpret_cast<void**>(&config));
    return config;
  }
  // The configuration of an id of test 1.
  CComPtr<ITestConfig> Config(LONG id, LONG test = 1) {
    // The test and its factory stay in members, so a case can question through test_ the very
    // object its configuration belongs to. Another call replaces both.
    test_ = TestOf(Tests(-1).get(), test);
    configs_ = ConfigsOf(test_.get());
    return ConfigOf(configs_.get(), id);
  }
  static std::u16string Text(IBaseField* entity, const char16_t* column) {
    VARIANT value;
    VariantInit(&value);
    BSTR name = SysAllocString(column);
    entity->get_Field(name, &value);
    SysFreeString(name);
    const std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  // Gives -1 for a null object, for one without IBaseField and for an id that is not a 32-bit
  // integer. The case tables use the same -1 for "no relation".
  static LONG IdOf(IDispatch* object) {
    CComPtr<IBaseField> entity;
    if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return -1;
    VARIANT id;
    VariantInit(&id);
    entity->get_ID(&id);
    const LONG value = id.vt == VT_I4 ? id.lVal : -1;
    VariantClear(&id);
    return value;
  }
  // Reads the test held in test_, so Config or the case itself must have set that first. The count
  // starts at -1, which cannot pass for a real count if the call fails.
  LONG ConfigurationsOfTest1() {
    LONG count = -1;
    EXPECT_EQ(test_->get_NumOfConfigurations(&count), S_OK);
    return count;
  }

  // What SetObjectTypeTable returned in SetUp, kept so that TearDown can put it back.
  IObjectTypeTable* previousTypes_ = nullptr;
  CComPtr<OptionsSubtype> subtype_;
  // Set by Config or directly by a case, and null until then.
  CComPtr<ITest3> test_;
  CComPtr<IBaseFactory> configs_;
};

TEST_F(TestConfigs, ANewConfigurationPostsItsCreationColumnsAndTheTestCountsIt) {
  test_ = TestOf(Tests(-1).get(), 1);
  configs_ = ConfigsOf(test_.get());
  ASSERT_TRUE(configs_);
  EXPECT_EQ(ConfigurationsOfTest1(), 4);
  CComPtr<IDispatch> item;
  VARIANT none;
  VariantInit(&none);
  // A null key asks the factory for a blank configuration; the name is put on it afterwards,
  // before the post.
  none.vt = VT_NULL;
  ASSERT_EQ(configs_->AddItem(none, &item), S_OK);
  CComPtr<ITestConfig> config;
  ASSERT_EQ(item->QueryInterface(ITestConfig::kIid, reinterpret_cast<void**>(&config)), S_OK);
  // What a new configuration starts with.
  BSTR text = nullptr;
  EXPECT_EQ(config->get_ExecStatus(&text), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(text)), u"No Run");
  SysFreeString(text);
  LONG usage = -1;
  EXPECT_EQ(config->get_TheDataUsage(&usage), S_OK);
  EXPECT_EQ(usage, 0);
  BSTR name = SysAllocString(u"Smoke");
  ASSERT_EQ(config->put_Name(name), S_OK);
  SysFreeString(name);
  ASSERT_EQ(config->Post(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());

  const std::vector<Entries> posts = SentEntries(u"PostSimpleKeyEntity");
  ASSERT_FALSE(posts.empty());
  // Requests are not forgotten before this post, so the last one sent is taken as the creation
  // instead of requiring exactly one.
  const Entries& create = posts.back();
  // The optional keeps an entry that was not sent apart from one sent empty, which the OWNER_TYPE
  // check below depends on.
  const auto valueOf = [&](const char16_t* entry) -> std::optional<std::u16string> {
    for (const auto& [key, value] : create) {
      if (key == entry) return value;
    }
    return std::nullopt;
  };
  EXPECT_EQ(valueOf(u"TABLE_NAME"), u"TEST_CONFIGS");
  EXPECT_EQ(valueOf(u"TSC_NAME"), u"Smoke");
  // Nothing was put for the data usage, so this 0 comes with the STATIC option of the test's
  // subtype.
  EXPECT_EQ(valueOf(u"TSC_DATA_STATE"), u"0");
  EXPECT_EQ(valueOf(u"OWNER_ID"), u"1");
  // The post names its owner by id alone; the entry for the type has to be absent, not merely
  // empty.
  EXPECT_EQ(valueOf(u"OWNER_TYPE"), std::nullopt);
  // The same test object, not fetched again, has gone from 4 to 5 through the post.
  EXPECT_EQ(ConfigurationsOfTest1(), 5);
  // The lock the change took on the test went with the post.
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(test_->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
}

// Once the server made the configuration the post stands, even when the
// test cannot take the new count (its stored count is beyond a 32-bit
// number here): a failed post would have the caller post a second one.
TEST_F(TestConfigs, APostTheServerMadeSucceedsThoughTheTestCannotCountIt) {
  // The count must be stored before the test is fetched, so that the object carries it.
  // 99999999999 is far above 2147483647, the largest value a LONG holds.
  requests_->Update(
      [](gateway::ProjectStore& store) { store.Update(u"TEST", 1, u"TS_CONFIGURATIONS_COUNT", u"99999999999"); });
  test_ = TestOf(Tests(-1).get(), 1);
  configs_ = ConfigsOf(test_.get());
  ASSERT_TRUE(configs_);
  CComPtr<IDispatch> item;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  ASSERT_EQ(configs_->AddItem(none, &item), S_OK);
  CComPtr<ITestConfig> config;
  ASSERT_EQ(item->QueryInterface(ITestConfig::kIid, reinterpret_cast<void**>(&config)), S_OK);
  BSTR name = SysAllocString(u"Counted");
  ASSERT_EQ(config->put_Name(name), S_OK);
  SysFreeString(name);
  EXPECT_EQ(config->Post(), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
  // The id is read after the post, and a positive value shows that the configuration took the one
  // it was stored under. The row is then looked up by it.
  const LONG id = IdOf(item.get());
  ASSERT_GT(id, 0);
  EXPECT_EQ(requests_->Stored(u"TEST_CONFIGS", id, u"TSC_NAME"), u"Counted");
  // The test's lock still went with the post.
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(test_->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
}

TEST_F(TestConfigs, TheTestsSubtypeDecidesTheDataUsageOfANewConfiguration) {
  struct Case {
    const char16_t* options;
    LONG usage;  // put before the post; -1: none
    const char16_t* posted;
  };
  // DYNAMIC makes the usage 1, but the match is case-sensitive, so "dynamic" falls back to 0 just
  // as STATIC does. A usage put by the caller wins over the subtype: with DYNAMIC and 2 put, 2 is
  // posted.
  const Case cases[] = {{u"DYNAMIC", -1, u"1"}, {u"dynamic", -1, u"0"}, {u"DYNAMIC", 2, u"2"}, {u"STATIC", -1, u"0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.options) + " " + std::to_string(c.usage));
    // Set before the test is fetched and the configuration added, so the whole path from subtype
    // to post sees this case's option.
    subtype_->options = c.options;
    test_ = TestOf(Tests(-1).get(), 1);
    configs_ = ConfigsOf(test_.get());
    CComPtr<IDispatch> item;
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    ASSERT_EQ(configs_->AddItem(none, &item), S_OK);
    CComPtr<ITestConfig> config;
    ASSERT_EQ(item->QueryInterface(ITestConfig::kIid, reinterpret_cast<void**>(&config)), S_OK);
    BSTR name = SysAllocString(u"Data");
    ASSERT_EQ(config->put_Name(name), S_OK);
    SysFreeString(name);
    // With -1 the property is left untouched, which is what lets the subtype's option decide.
    // Putting 0 would be a choice of its own.
    if (c.usage >= 0) {
      ASSERT_EQ(config->put_TheDataUsage(c.usage), S_OK);
    }
    // Drops the requests of earlier cases and of this case's preparation, so the one post counted
    // below is this configuration's.
    ForgetSent();
    ASSERT_EQ(config->Post(), S_OK);
    const std::vector<Entries> posts = SentEntries(u"PostSimpleKeyEntity");
    ASSERT_EQ(posts.size(), 1u);
    std::u16string posted;
    for (const auto& [key, value] : posts[0]) {
      if (key == u"TSC_DATA_STATE") posted = value;
    }
    EXPECT_EQ(posted, c.posted);
  }
}

TEST_F(TestConfigs, RemovingConfigurationsTellsTheTestHowManyWent) {
  test_ = TestOf(Tests(-1).get(), 1);
  configs_ = ConfigsOf(test_.get());
  SAFEARRAY* ids = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  // The keys are 3, 4 and 5. SafeArrayPutElement copies each VARIANT into the array, so the local
  // one can be reused.
  for (LONG i = 0; i < 3; ++i) {
    VARIANT id = Key(3 + i);
    SafeArrayPutElement(ids, &i, &id);
  }
  VARIANT keys;
  VariantInit(&keys);
  keys.vt = VT_ARRAY | VT_VARIANT;
  keys.parray = ids;
  EXPECT_EQ(configs_->RemoveItem(keys), S_OK);
  // Clearing the VARIANT also destroys the array it holds, so ids must not be destroyed
  // separately.
  VariantClear(&keys);
  const std::vector<Entries> removals = SentEntries(u"DeleteSimpleKeyEntity");
  // The three ids travel in a single delete request, not one for each configuration.
  ASSERT_EQ(removals.size(), 1u);
  // The test is told the number removed, not just that something went: 4 less 3 leaves 1, which is
  // configuration 7.
  EXPECT_EQ(ConfigurationsOfTest1(), 1);
  EXPECT_EQ(requests_->Stored(u"TEST_CONFIGS", 4, u"TSC_NAME"), u"(no row)");
}

TEST_F(TestConfigs, ALockOfAConfigurationIsItsTests) {
  CComPtr<ITestConfig> config = Config(3);
  ASSERT_TRUE(config);
  // Starts as true, so the false checked below must have been written by the call.
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(config->LockObject(&changed), S_OK);
  // The configuration never reports a change of its own.
  EXPECT_EQ(changed, VARIANT_FALSE);
  const std::vector<std::u16string> locks = Sent(u"ObjectLock");
  ASSERT_EQ(locks.size(), 1u);
  // TEST is also the beginning of TEST_CONFIGS, so this search alone would accept a lock on the
  // configuration. The next check rules that out.
  EXPECT_NE(locks[0].find(u"TEST"), std::u16string::npos);
  EXPECT_EQ(locks[0].find(u"TEST_CONFIGS"), std::u16string::npos);
  // The two start with opposite values, so they can agree only if at least one call wrote its
  // answer.
  VARIANT_BOOL mine = VARIANT_FALSE, tests = VARIANT_TRUE;
  EXPECT_EQ(test_->get_IsLocked(&tests), S_OK);
  EXPECT_EQ(config->get_IsLocked(&mine), S_OK);
  EXPECT_EQ(mine, tests);
  // Unlocking goes through the configuration too, and sends one unlock request.
  ASSERT_EQ(config->UnLockObject(), S_OK);
  EXPECT_EQ(Sent(u"ObjectUnlock").size(), 1u);
}

TEST_F(TestConfigs, ResettingTheInstancesParametersNamesTheConfigurationAndItsTest) {
  struct Case {
    VARIANT given;
    const char16_t* ids;
  };
  // VT_ERROR is how a late-bound caller passes an omitted optional argument. It and a null string
  // both mean every instance, sent as "All", while a given list is passed on as it stands.
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  VARIANT nullText;
  VariantInit(&nullText);
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  VARIANT chosen = TextValue(u"11,12");
  // The table copies the VARIANT structures but not the string, so chosen stays its sole owner. It
  // is cleared once, after the loop, and the entries of the table never are.
  const Case cases[] = {{missing, u"All"}, {nullText, u"All"}, {chosen, u"11,12"}};
  CComPtr<ITestConfig> config = Config(4);
  ASSERT_TRUE(config);
  for (const Case& c : cases) {
    ForgetSent();
    ASSERT_EQ(config->ResetSelectedInstancesParameters(c.given), S_OK);
    const std::vector<Entries> sent = SentEntries(u"ResetSelectedInstancesParameters");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Entries{{u"TESTCONFIGID", u"4"}, {u"TESTID", u"1"}, {u"IDS", c.ids}}));
  }
  VariantClear(&chosen);
}

TEST_F(TestConfigs, TheDataUsageChangesOnlyWithTheRightToModifyConfigurations) {
  CComPtr<ITestConfig> config = Config(3);
  ASSERT_TRUE(config);
  // The refusal is armed after the configuration has been fetched, so it strikes the change of
  // usage and not the lookup.
  customization_->failing = "CheckCanModifyItem";
  customization_->failOn = static_cast<HRESULT>(0x80040000u + 1421);
  // The caller does not see the 1421 that the check returned: the put answers with 6100 and its
  // own message instead.
  EXPECT_EQ(config->put_TheDataUsage(2), static_cast<HRESULT>(0x80040000u + 6100));
  EXPECT_EQ(ErrorText(), u"You do not have the required permissions to execute this action.");
  LONG usage = -1;
  EXPECT_EQ(config->get_TheDataUsage(&usage), S_OK);
  // A refused put leaves the old value in place, here the stored 0.
  EXPECT_EQ(usage, 0);
  // The same object accepts the change once the check passes, so an earlier refusal is not
  // remembered.
  customization_->failing.clear();
  EXPECT_EQ(config->put_TheDataUsage(2), S_OK);
  EXPECT_EQ(config->get_TheDataUsage(&usage), S_OK);
  EXPECT_EQ(usage, 2);
}

TEST_F(TestConfigs, ADataRelationIsTheConfigurationsOwnOrItsTests) {
  struct Case {
    LONG config;
    const char16_t* owner;  // null: none given
    HRESULT result;
    LONG relation;  // -1: none
  };
  // With no owner given, the configuration's own relation comes first and the test's stands in: 7
  // gives 11, 4 gives 10 although its usage is static. Naming TEST_CONFIGS turns that fallback
  // off, so 4 gives S_FALSE. The owner is matched without regard to case, as "test" shows, and an
  // empty string is an invalid owner, unlike null.
  const Case cases[] = {
      {7, nullptr, S_OK, 11},        {7, u"TEST_CONFIGS", S_OK, 11}, {7, u"test", S_OK, 10},
      {4, nullptr, S_OK, 10},        {4, u"TEST_CONFIGS", S_FALSE, -1}, {4, u"", E_INVALIDARG, -1},
      {4, u"RESOURCES", E_INVALIDARG, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.config) + " " + (c.owner ? qv::text::Utf16ToUtf8(c.owner) : std::string("null")));
    CComPtr<ISupportDataRelation> relations;
    CComPtr<ITestConfig> config = Config(c.config);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->QueryInterface(ISupportDataRelation::kIid, reinterpret_cast<void**>(&relations)), S_OK);
    BSTR owner = c.owner ? SysAllocString(c.owner) : nullptr;
    CComPtr<IDispatch> relation;
    EXPECT_EQ(relations->GetDataRelation(owner, &relation), c.result);
    SysFreeString(owner);
    EXPECT_EQ(relation ? IdOf(relation.get()) : -1, c.relation);
  }
}

TEST_F(TestConfigs, TheActiveDataRelationFollowsTheDataUsage) {
  struct Case {
    LONG config;
    const char16_t* usage;  // stored before the read; null: as it is
    LONG relation;          // -1: none
  };
  // Usage 0 gives nothing, 1 the test's relation and 2 the configuration's own. Configuration 6
  // has usage 1, but its test has no data. An empty usage takes the configuration's own relation,
  // else the test's: 7 gives 11 and 4 gives 10. Changes to the store outlast a case, so 7 is read
  // with its stored 2 before a later case empties it.
  const Case cases[] = {{3, nullptr, -1}, {6, nullptr, -1}, {7, nullptr, 11}, {4, u"1", 10}, {7, u"", 11}, {4, u"", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.config) + " " + (c.usage ? qv::text::Utf16ToUtf8(c.usage) : std::string("-")));
    if (c.usage) {
      requests_->Update([&](gateway::ProjectStore& store) { store.Update(u"TEST_CONFIGS", c.config, u"TSC_DATA_STATE", c.usage); });
    }
    CComPtr<ITestConfig> config = Config(c.config, c.config == 6 ? 2 : 1);
    ASSERT_TRUE(config);
    // Makes the object take up the stored usage before the relation is asked for.
    ASSERT_TRUE(SUCCEEDED(config->Refresh()));
    CComPtr<ISupportDataRelation> relations;
    ASSERT_EQ(config->QueryInterface(ISupportDataRelation::kIid, reinterpret_cast<void**>(&relations)), S_OK);
    ForgetSent();
    CComPtr<IDispatch> relation;
    const HRESULT hr = relations->GetActiveDataRelation(&relation);
    // Having no active relation is not an error, so any success code passes and the relation
    // itself tells the cases apart.
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(relation ? IdOf(relation.get()) : -1, c.relation);
    // Static data asks no factory at all.
    if (c.config == 3) {
      for (const std::u16string& sent : Sent(u"GetSimpleKeyEntity")) {
        EXPECT_EQ(sent.find(u"ASSET_RELATIONS"), std::u16string::npos);
      }
    }
  }
}

TEST_F(TestConfigs, ACreatedDataRelationPointsAtTheResource) {
  CComPtr<ITestConfig> config = Config(4);
  ASSERT_TRUE(config);
  CComPtr<ISupportDataRelation> relations;
  ASSERT_EQ(config->QueryInterface(ISupportDataRelation::kIid, reinterpret_cast<void**>(&relations)), S_OK);
  VARIANT mapping = TextValue(u"col=param");
  CComPtr<IDispatch> made;
  // One call both makes and stores the relation: the columns are read back from the store below
  // with no post in between.
  ASSERT_EQ(relations->CreateDataRelation(30, mapping, &made), S_OK);
  VariantClear(&mapping);
  const LONG id = IdOf(made.get());
  ASSERT_GT(id, 0);
  const auto stored = [&](const char16_t* column) { return requests_->Stored(u"ASSET_RELATIONS", id, column); };
  // The owner is configuration 4 and not its test, even though the test already has a data
  // relation of its own.
  EXPECT_EQ(stored(u"ASR_OWNER_ID"), u"4");
  EXPECT_EQ(stored(u"ASR_RELATED_ID"), u"30");
  EXPECT_EQ(stored(u"ASR_RELATED_TYPE"), u"RESOURCES");
  EXPECT_EQ(stored(u"ASR_THE_DATA"), u"Y");
  EXPECT_EQ(stored(u"ASR_DATA_MAPPING"), u"col=param");
  // Asking for the configuration's own relation leaves no fallback to relation 10 of the test, so
  // what is found must be the new one.
  BSTR own = SysAllocString(u"TEST_CONFIGS");
  CComPtr<IDispatch> found;
  EXPECT_EQ(relations->GetDataRelation(own, &found), S_OK);
  SysFreeString(own);
  EXPECT_EQ(IdOf(found.get()), id);
}

TEST_F(TestConfigs, AConfigurationHasDataWhenItsActiveRelationExists) {
  struct Case {
    LONG config;
    LONG test;
    const char16_t* answer;
  };
  // Configuration 7 has its own relation. The three NO answers have different causes: 3 uses
  // static data, 99 does not exist, and 6 relies on test 2, which has no data.
  const Case cases[] = {{7, 1, u"YES"}, {3, 1, u"NO"}, {99, 1, u"NO"}, {6, 2, u"NO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.config) + " of " + std::to_string(c.test));
    // The question is put with a link and two ids; the case builds neither a test nor a
    // configuration object for it.
    EXPECT_EQ(TestConfigHasData(connectionObject_->Link(), c.config, c.test).Str(), c.answer);
  }
}

TEST_F(TestConfigs, AConfigurationHasNoStorageSizeOfItsOwn) {
  CComPtr<ITestConfig> config = Config(3);
  ASSERT_TRUE(config);
  CComPtr<ISupportAssetRelations3> assets;
  ASSERT_EQ(config->QueryInterface(ISupportAssetRelations3::kIid, reinterpret_cast<void**>(&assets)), S_OK);
  // Starts at -1 to show that the call writes 0 even though it reports E_NOTIMPL.
  LONG total = -1;
  EXPECT_EQ(assets->GetEntityStorageSize(nullptr, 1, &total), E_NOTIMPL);
  EXPECT_EQ(total, 0);
}

// A configuration answers the follow-up and link faces, but keeps neither
// a follow-up nor links of its own.
TEST_F(TestConfigs, AConfigurationServesNoFollowUpOrLinks) {
  CComPtr<ITestConfig> config = Config(3);
  ASSERT_TRUE(config);
  CComPtr<IFollowUpManager> followUp;
  ASSERT_EQ(config->QueryInterface(IFollowUpManager::kIid, reinterpret_cast<void**>(&followUp)), S_OK);
  // Date and description begin with real values, so the checks prove that both are cleared despite
  // the failure code.
  DATE date = 1.0;
  BSTR description = SysAllocString(u"kept");
  // The call overwrites the pointer with null and does not free the string, so a second pointer is
  // needed to release it afterwards.
  BSTR held = description;
  EXPECT_EQ(followUp->GetFollowUp(&date, &description), E_NOTIMPL);
  EXPECT_EQ(date, 0.0);
  EXPECT_EQ(description, nullptr);
  SysFreeString(held);
  EXPECT_EQ(followUp->SetFollowUp(2.0, nullptr), E_NOTIMPL);
  CComPtr<ILinkable> linkable;
  ASSERT_EQ(config->QueryInterface(ILinkable::kIid, reinterpret_cast<void**>(&linkable)), S_OK);
  VARIANT_BOOL linked = VARIANT_TRUE;
  EXPECT_EQ(linkable->get_HasLinkage(&linked), E_NOTIMPL);
  EXPECT_EQ(linked, VARIANT_FALSE);
  CComPtr<IDispatch> links;
  EXPECT_EQ(linkable->get_LinkFactory(&links), E_NOTIMPL);
  EXPECT_FALSE(links);
}

// A configuration carries the history, attachments and mail of its own
// face, its audit records and mail as the shared faces, each reached by a
// late-bound name as well.
TEST_F(TestConfigs, AConfigurationIsMailedAndAuditedThroughItsSharedFaces) {
  CComPtr<ITestConfig> config = Config(3);
  ASSERT_TRUE(config);
  // A plain IUnknown pointer is enough, as the case asks whether each face is there and calls
  // nothing on it.
  for (const IID* iid : {&IBaseFieldExMail::kIid, &IBaseFieldEx::kIid, &IAuditable::kIid, &IMailableEntity::kIid}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(config->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
  }
  CComPtr<IDispatch> late;
  ASSERT_EQ(config->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  for (const char16_t* name : {u"HasAttachment", u"History", u"Mail", u"AuditRecordFactory", u"ParameterValueFactory"}) {
    // GetIDsOfNames takes an array of non-const strings, hence the cast. The names are resolved to
    // ids and not invoked.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(late->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << qv::text::Utf16ToUtf8(name);
  }
}

}  // namespace
}  // namespace qv::testing
