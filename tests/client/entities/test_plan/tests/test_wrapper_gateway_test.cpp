// The test's automation object over the real entity at the gateway: the
// positions late-bound clients know its faces at, the business-process
// face of a test of another type, the version number without version
// control, the configurations count, the coverage part it hands on to and
// the parameter factories it owns.
#include <gtest/gtest.h>

#include <string>

#include "client/entities/test_plan/tests/test_parts.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/idl/test_parameters.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"
#include "tests/client/support/fake_asset_paths.h"
#include "tests/client/support/recording_storage.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::testing {
namespace {

using TestWrapper = TestsAtTheGateway;

// Records the covers it is asked for.
class RecordingCoverage final : public ITestCoveragePart {
 public:
  // Writes each request as one line: requirement, key of the test, filter and, if set, the
  // recursive mark. An empty filter leaves two spaces in a row before "recursive", which the
  // expected texts have to repeat.
  HRESULT CoverRequirement(CQvBaseBusinessProcess& test, const VARIANT& requirement, const VARIANT& filter,
                           bool recursive, const CRemApiLinkXPtr&) override {
    covered.push_back(CBstr::FromVariant(requirement) + u" by " + test.GetKeyText().Str() + u" filter " +
                      CBstr::FromVariant(filter) + (recursive ? u" recursive" : u""));
    return S_OK;
  }
  // These two fail, so a call that reaches the wrong method of the part shows up as an error and
  // is not recorded as a cover.
  HRESULT CoverageFactory(CQvBaseBusinessProcess&, const CRemApiLinkXPtr&, IDispatch**) override { return E_FAIL; }
  HRESULT RemoveCoverage(CQvBaseBusinessProcess&, const VARIANT&, const CRemApiLinkXPtr&) override { return E_FAIL; }
  std::vector<std::u16string> covered;
};

// The object offers many interfaces through a single IDispatch, and the high 16 bits of a DISPID
// tell which of them a name belongs to. An id of 0x00030005 would thus belong to face 3. Clients
// may keep ids they have looked up, so a face that moves to another position breaks them even if
// its names stay the same.
TEST_F(TestWrapper, LateBoundNamesCarryThePositionOfTheirFace) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  ASSERT_TRUE(test);
  struct Case {
    const char16_t* name;
    LONG face;
  };
  const Case cases[] = {{u"Name", 0},           {u"Mail", 0},
                        {u"BugLinkFactory", 1}, {u"AuditRecordFactory", 2},
                        {u"CoverRequirementEx", 3}, {u"TypeName", 6},
                        {u"HasNewAlerts", 7},   {u"VersionNumber", 8},
                        {u"ContainsBrokenRelation", 10}, {u"UserAssetFactory", 11},
                        {u"IsTestParametersSupported", 13}, {u"ParameterValueFactory", 14},
                        {u"EntitySubtype", 15}, {u"GetDataRelation", 16},
                        {u"MailEx", 17},        {u"ExtendedStorage", 0}};
  // What a late-bound client holds: the object's IDispatch.
  CComPtr<IDispatch> late;
  ASSERT_EQ(test->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  for (const Case& c : cases) {
    // GetIDsOfNames takes its names through non-const pointers, hence the cast; the name is input
    // only.
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    DISPID id = 0;
    EXPECT_EQ(late->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << qv::text::Utf16ToUtf8(c.name);
    // The id is made unsigned before the shift, so the sign bit of a negative DISPID is not
    // smeared into the position.
    EXPECT_EQ(static_cast<LONG>(static_cast<ULONG>(id) >> 16), c.face) << qv::text::Utf16ToUtf8(c.name);
  }
}

// Test 1 is of type MANUAL. The getter has to fail and also clear the slot, since a caller that
// looks only at the pointer would otherwise go on with a stale one. The old value is a borrowed
// pointer without a reference of its own, so overwriting it leaks nothing.
TEST_F(TestWrapper, ATestOfAnotherTypeHasNoBusinessProcessFace) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  ASSERT_TRUE(test);
  IUnknown* face = test.get();  // what the slot held before
  EXPECT_EQ(test->get_QueryBusinessProcessInterface(&face), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
}

TEST_F(TestWrapper, CountsReadAsTheyCanWithoutVersionControl) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 2);
  ASSERT_TRUE(test);
  // An empty column cannot be read as a number: -1, and still S_OK.
  LONG configurations = 7;
  EXPECT_EQ(test->get_NumOfConfigurations(&configurations), S_OK);
  EXPECT_EQ(configurations, -1);
  // The same object is used again after the refresh, so the 2 below shows that it takes up the new
  // column value and does not hold on to the earlier -1.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 2, u"TS_CONFIGURATIONS_COUNT", u"2"); });
  ASSERT_TRUE(SUCCEEDED(test->Refresh()));
  EXPECT_EQ(test->get_NumOfConfigurations(&configurations), S_OK);
  EXPECT_EQ(configurations, 2);
  LONG steps = 0;
  EXPECT_EQ(test->get_DesStepsNum(&steps), S_OK);
  // The fixture stores TS_STEPS 2 for this test, and the number of steps comes from there without
  // any step being loaded into the store.
  EXPECT_EQ(steps, 2);
  CComPtr<IVersionedEntity> versioned;
  ASSERT_EQ(test->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned)), S_OK);
  LONG version = 0;
  EXPECT_EQ(versioned->get_VersionNumber(&version), S_OK);
  // With no version to tell, the number is -1 with S_OK, as for the unreadable count above, so a
  // caller must check the value and not just the result code.
  EXPECT_EQ(version, -1);
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  EXPECT_EQ(versioned->get_IsViewOnly(&viewOnly), S_OK);
  EXPECT_EQ(viewOnly, VARIANT_FALSE);
}

// The test does not cover requirements itself but passes the call on to whatever part is installed
// at that moment. The same test object is used before and after the installation, so the part is
// not bound when the object is made.
TEST_F(TestWrapper, CoverageGoesToTheCoveragePartAndTheOrderComesBack) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  ASSERT_TRUE(test);
  VARIANT requirement;
  VariantInit(&requirement);
  requirement.vt = VT_I4;
  requirement.lVal = 4;
  LONG order = 9;
  // With no part installed the call fails as an unregistered class would, and the order is still
  // written: 9 becomes 0.
  EXPECT_EQ(test->CoverRequirement(requirement, 3, VARIANT_FALSE, &order), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(order, 0);

  const auto coverage = std::make_shared<RecordingCoverage>();
  SetTestCoveragePart(coverage);
  EXPECT_EQ(test->CoverRequirement(requirement, 3, VARIANT_TRUE, &order), S_OK);
  // The part's interface has no order argument, so the 3 is handed back by the test and not by the
  // part.
  EXPECT_EQ(order, 3);
  CComPtr<ICoverable> coverable;
  ASSERT_EQ(test->QueryInterface(ICoverable::kIid, reinterpret_cast<void**>(&coverable)), S_OK);
  VARIANT filter;
  VariantInit(&filter);
  // The variant owns a copy of the text from here on, which VariantClear releases after the call.
  CBstr(u"[Filter]").CopyToVariant(&filter);
  EXPECT_EQ(coverable->CoverRequirementEx(requirement, filter, VARIANT_FALSE), S_OK);
  VariantClear(&filter);
  // The part is set through a free function and not on this test object, so it is taken out again
  // to keep it from serving tests that run later.
  SetTestCoveragePart(nullptr);
  const std::u16string key = EntityOf(test.get())->GetKeyText().Str();
  // The plain call has no filter and was recursive; the extended one carried "[Filter]" and was
  // not. The order of the lines is the order of the calls.
  EXPECT_EQ(coverage->covered, (std::vector<std::u16string>{u"4 by " + key + u" filter  recursive",
                                                             u"4 by " + key + u" filter [Filter]"}));
}

// Both factories come back as bare IDispatch pointers, so each is asked for its own interface to
// prove that the right kind was made.
TEST_F(TestWrapper, TheTestOwnsItsParameterAndValueFactories) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  ASSERT_TRUE(test);
  CComPtr<ISupportTestParameters> parameters;
  ASSERT_EQ(test->QueryInterface(ISupportTestParameters::kIid, reinterpret_cast<void**>(&parameters)), S_OK);
  VARIANT_BOOL supported = VARIANT_FALSE;
  EXPECT_EQ(parameters->IsTestParametersSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  CComPtr<IDispatch> factory;
  ASSERT_EQ(parameters->get_TestParameterFactory(&factory), S_OK);
  CComPtr<ITestParameterFactory> own;
  EXPECT_EQ(factory->QueryInterface(ITestParameterFactory::kIid, reinterpret_cast<void**>(&own)), S_OK);
  CComPtr<ISupportParameterValues> values;
  ASSERT_EQ(test->QueryInterface(ISupportParameterValues::kIid, reinterpret_cast<void**>(&values)), S_OK);
  CComPtr<IDispatch> valueFactory;
  ASSERT_EQ(values->get_ParameterValueFactory(&valueFactory), S_OK);
  CComPtr<IParameterValueFactory> valueFace;
  EXPECT_EQ(valueFactory->QueryInterface(IParameterValueFactory::kIid, reinterpret_cast<void**>(&valueFace)), S_OK);
}

// The same tests with their parameters served.
class TestParameterValues : public TestsAtTheGateway {
 protected:
  // The parameter tables go into the store the base has set up, so the base must run first. Lists
  // of TEST_PARAMS are then served by the key column TP_TEST_ID.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::TestParamsSchema());
      store.AddTable(gateway::StepParamsSchema());
    });
    requests_->ServeSimpleKeyTables(gateway_, {{u"TEST_PARAMS", u"TP_TEST_ID", u""}});
  }
};

// The list request names two tests: KEY1 is the one whose parameters are listed and KEY2 the one
// the values belong to. Test 2 with base test 1 sends KEY1 1 and KEY2 2, while test 1 sends 1 for
// both. The owner fields name the test itself in either case, never its base.
TEST_F(TestParameterValues, ValuesAreAskedOfTheBaseTestForTheTestItself) {
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 2, u"TS_BASE_TEST_ID", u"1"); });
  struct Case {
    LONG test;
    const char16_t* baseTest;  // KEY1 of the list request
  };
  // Test 1 names no base test: its own parameters.
  for (const Case& c : {Case{2, u"1"}, Case{1, u"1"}}) {
    SCOPED_TRACE(c.test);
    CComPtr<ITest3> test = TestOf(Tests(5).get(), c.test);
    ASSERT_TRUE(test);
    CComPtr<ISupportParameterValues> values;
    ASSERT_EQ(test->QueryInterface(ISupportParameterValues::kIid, reinterpret_cast<void**>(&values)), S_OK);
    CComPtr<IDispatch> made;
    ASSERT_EQ(values->get_ParameterValueFactory(&made), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IList> list;
    EXPECT_EQ(factory->NewList(nullptr, &list), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    // Read right after the list was made, because only the latest request of this function is
    // looked at; an earlier read would find the previous case's request.
    const CFrec sent = LastSent(u"GetSimpleKeyEntity");
    EXPECT_EQ(sent.Get(u"TABLE_NAME").Str(), u"TEST_PARAMS");
    EXPECT_EQ(sent.Get(u"KEY1").Str(), c.baseTest);
    EXPECT_EQ(sent.Get(u"KEY2").Str(), std::u16string(CBstr(c.test).View()));
    EXPECT_EQ(sent.Get(u"SP_ENTITY").Str(), u"TEST");
    EXPECT_EQ(sent.Get(u"SP_OWNER_ID").Str(), std::u16string(CBstr(c.test).View()));
  }
}

// Each request makes its factory afresh, with no lock of the test held
// while it is made: making one takes the factory's own lock, which comes
// before the entity's.
TEST_F(TestWrapper, TheStorageJoinsTheTestsRepositoryFolderToItsCacheFolder) {
  auto storages = std::make_shared<RecordingStorage::Records>();
  // Replaces the maker of storages with one that records what each storage is opened with, and has
  // to be in place before the test is asked for its storage.
  maker_->makeStorage = RecordingStorage::Maker(storages);
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  ASSERT_TRUE(test);
  // The cache folder is the asset library's to name: none without it.
  CComPtr<IDispatch> storage;
  EXPECT_EQ(test->get_ExtendedStorage(&storage), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(storage);
  // The failure comes before any storage is made, so nothing half set up is left behind.
  EXPECT_TRUE(storages->empty());

  // From here on a cache folder can be named, and the test object that failed above now succeeds
  // without being fetched again.
  InstalledAssetPaths assets;
  struct Case {
    const char16_t* path;  // TS_PATH
    const char16_t* serverPath;
  };
  // An empty path means the repository folder itself here, whereas the test's full path stays
  // empty in that case. A relative path is joined to the repository, and a path with a server or a
  // drive is taken as it is.
  const Case cases[] = {
      {u"", u"\\\\sample\\repository\\tests"},
      {u"scripts\\t1", u"\\\\sample\\repository\\tests\\scripts\\t1"},
      {u"\\\\other\\share\\t1", u"\\\\other\\share\\t1"},
      {u"D:\\tests\\t1", u"D:\\tests\\t1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.path));
    requests_->Update([&](gateway::ProjectStore& store) { store.Update(u"TEST", 1, u"TS_PATH", c.path); });
    ASSERT_TRUE(SUCCEEDED(test->Refresh()));
    // Records of the previous case are dropped, so that the counts of one below speak for this
    // case alone.
    storages->clear();
    assets.paths->asked.clear();
    // An out-parameter overwrites the pointer without releasing it, so the storage of the previous
    // case is let go first.
    storage.Release();
    ASSERT_EQ(test->get_ExtendedStorage(&storage), S_OK) << qv::text::Utf16ToUtf8(ErrorText());
    CComPtr<IExtendedStorage> face;
    EXPECT_EQ(storage->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&face)), S_OK);
    ASSERT_EQ(storages->size(), 1u);
    const RecordingStorage::Record& made = *(*storages)[0];
    EXPECT_EQ(made.serverPath, c.serverPath);
    EXPECT_EQ(made.root, u"");
    // The cache folder follows the test's key, its repository folder and
    // its id.
    ASSERT_EQ(assets.paths->asked.size(), 1u);
    const std::vector<std::u16string>& asked = assets.paths->asked[0].arguments;
    EXPECT_EQ(asked[0], dynamic_cast<CTest*>(test.get())->InnerEntity()->GetKeyText().Str());
    EXPECT_EQ(asked[2], c.serverPath);
    EXPECT_EQ(asked[3], u"1");
    const std::u16string server(c.serverPath);
    // The client path ends with the last folder of the server path: "scripts\t1" gives
    // "...\Test\1\1\t1", and the empty path, which stands for the repository, gives
    // "...\Test\1\1\tests".
    EXPECT_EQ(made.clientPath, asked[1] + u"\\Test\\1\\1\\" + server.substr(server.rfind(u'\\') + 1));
  }
}

TEST_F(TestWrapper, EachBugLinkRequestMakesAFactoryOfTheTestsLinks) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  ASSERT_TRUE(test);
  CComPtr<ILinkable> linkable;
  ASSERT_EQ(test->QueryInterface(ILinkable::kIid, reinterpret_cast<void**>(&linkable)), S_OK);
  CComPtr<IDispatch> links;
  ASSERT_EQ(linkable->get_BugLinkFactory(&links), S_OK);
  ASSERT_TRUE(links);
  CComPtr<IFactoryTemplate> linksObject;
  ASSERT_EQ(links->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&linksObject)), S_OK);
  EXPECT_EQ(linksObject->Core().TableName().Str(), u"LINK");
  // The owner's type code shows that the links were set up for a test, since a link table can
  // serve owners of other kinds.
  EXPECT_EQ(linksObject->Core().GetOwnerTypeCode(), CQvBaseBusinessProcess::kTypeCode);
  CComPtr<IDispatch> again;
  ASSERT_EQ(linkable->get_BugLinkFactory(&again), S_OK);
  // The first factory is still held at this point, so a new one cannot get the same address by
  // chance and the comparison is reliable.
  EXPECT_NE(again.get(), links.get());
}

}  // namespace
}  // namespace qv::testing
