// The factory classes as the instance table describes them, for the rows
// whose entity classes exist: each new factory's table and type code, the
// owner key its chain starts with ("-1" for the owned, child, tree and
// dependent chains), whether its own face carries the factory mail
// (IBaseFactoryEx), and whether it binds to a parent entity.
#include <gtest/gtest.h>

#include <string>

#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

namespace qv::testing {
namespace {

// What GetOwnerKeyText must give on a new factory: an empty text for kPlainChain, "-1" for
// kOwnedChain. The kinds of chain that start with "-1" are not told apart here.
enum Chain { kPlainChain, kOwnedChain };
// kEx means that a query for IBaseFactoryEx succeeds, kBase that it must fail. A class that offers
// mail only through IMailableFactory therefore counts as kBase.
enum Face { kBase, kEx };
// Tells only whether the class row names a parent binding at all. Which binding it names is not
// compared, so a change from one kind to another passes this test.
enum Parent { kNoParent, kParent };

// The rows below fill these fields by position, so a field added or moved here means going through
// the whole table. Each field but the name, which finds the class, is an expected value.
struct Row {
  const char16_t* name;
  const char16_t* table;  // empty: from the descriptor a stub is given
  LONG type;
  Chain chain;
  Face face;
  Parent parent;
};

// Rows are found by class name, so their order does not matter, and a table name may appear twice:
// LINK with type 31 and REQ_COVER with type 34 each serve two classes. Chain and parent are
// independent: QvSimpleKeyFactoryStub has a parent on a plain chain, CRunIterationFactory an owned
// chain without one. As an example, CTestFolderFactory must give ALL_LISTS, type 1 and owner key
// "-1", answer IBaseFactoryEx and name a parent binding. A class without a row here is not looked
// at by the test.
constexpr Row kTable[] = {
    {u"CAll2BugLinkFactory", u"LINK", 31, kPlainChain, kBase, kNoParent},
    {u"CBug2OthersLinkFactory", u"LINK", 31, kPlainChain, kBase, kNoParent},
    {u"CReq2ReqTraceFactory", u"REQ_TRACE", 35, kPlainChain, kBase, kNoParent},
    {u"QvBaseTreeFactoryStub", u"", 0, kOwnedChain, kEx, kParent},
    {u"QvBaseChildFactoryStub", u"", 0, kOwnedChain, kEx, kParent},
    {u"QvBaseDependentFactoryStub", u"", 0, kOwnedChain, kEx, kParent},
    {u"QvSimpleKeyFactoryStub", u"", 0, kPlainChain, kEx, kParent},
    {u"COrvalisEnvironmentFactory", u"ENVIRONMENTS", 107, kPlainChain, kEx, kNoParent},
    {u"CReportToReportProjectTemplateLinkFactory", u"REPORT_TO_RPT_LINKS", 100, kPlainChain, kEx, kNoParent},
    {u"CReportUserTemplateFactory", u"REPORT_USER_TEMPLATES", 99, kPlainChain, kEx, kNoParent},
    {u"CEventLogFactory", u"EVENT_LOG", 92, kPlainChain, kEx, kNoParent},
    {u"CRunIterationFactory", u"RUN_ITERATIONS", 98, kOwnedChain, kEx, kNoParent},
    {u"CTestConfigFactory", u"TEST_CONFIGS", 89, kOwnedChain, kEx, kNoParent},
    {u"CTestCriterionFactory", u"TEST_CRITERIA", 85, kOwnedChain, kEx, kNoParent},
    {u"CBPStepParamFactory", u"BP_STEP_PARAM", 30, kPlainChain, kBase, kNoParent},
    {u"CFacetFactory", u"FACETS", 101, kOwnedChain, kEx, kNoParent},
    {u"CComponentStepFactory", u"COMPONENT_STEP", 29, kPlainChain, kEx, kNoParent},
    {u"CBPIterationParamFactory", u"BP_ITER_PARAM", 27, kOwnedChain, kEx, kNoParent},
    {u"CBPParamFactory", u"BP_PARAM", 28, kOwnedChain, kEx, kNoParent},
    {u"CBPIterationFactory", u"BP_ITERATION", 26, kOwnedChain, kEx, kNoParent},
    {u"CBPComponentFactory", u"BPTEST_TO_COMPONENTS", 24, kOwnedChain, kEx, kNoParent},
    {u"CResultFactory", u"RESULTS", 76, kOwnedChain, kEx, kNoParent},
    {u"CDeletedAssetInfoFactory", u"DELETED_ASSETS_INFO", 75, kPlainChain, kEx, kNoParent},
    {u"CTestLabFolderFactory", u"CYCL_FOLD", 18, kOwnedChain, kEx, kParent},
    {u"CTestFolderFactory", u"ALL_LISTS", 1, kOwnedChain, kEx, kParent},
    {u"CBPModelFactory", u"BPM_MODELS", 73, kOwnedChain, kEx, kNoParent},
    {u"CBPModelElementFactory", u"BPM_ELEMENTS", 74, kOwnedChain, kEx, kNoParent},
    {u"CBPModelFolderFactory", u"BPM_MODEL_FOLDERS", 72, kOwnedChain, kEx, kNoParent},
    {u"CBPModelPathFactory", u"BPM_PATHS", 71, kOwnedChain, kEx, kNoParent},
    {u"CBPMLinkFactory", u"BPM_LINKS", 93, kOwnedChain, kEx, kNoParent},
    {u"CTaskLogFactory", u"TASKS_LOG", 70, kOwnedChain, kEx, kNoParent},
    {u"CTaskFactory", u"TASKS", 69, kPlainChain, kEx, kNoParent},
    {u"CBlueprintFactory", u"BLUEPRINTS", 48, kPlainChain, kEx, kParent},
    {u"CApplicationConfigurationFactory", u"APPLICATIONS", 46, kPlainChain, kEx, kParent},
    {u"CChangeEntityFactory", u"CHANGE_ENTITY", 44, kPlainChain, kEx, kParent},
    {u"CApplicationEntityFactory", u"TRANSACTIONS", 43, kPlainChain, kEx, kParent},
    {u"GenericQvBaseFactoryEXStub", u"", 0, kPlainChain, kEx, kParent},
    {u"CApplicationImpactFactory", u"AP_IMPACT", 47, kPlainChain, kEx, kParent},
    {u"CScopeItemFactory", u"KDW_SCOPE_ITEM", 78, kOwnedChain, kEx, kNoParent},
    {u"CContentDefinitionFactory", u"CONTENT_DEFINITIONS", 95, kOwnedChain, kEx, kNoParent},
    {u"CThresholdValueFactory", u"KDW_THRESHOLD_VALUES", 81, kOwnedChain, kEx, kNoParent},
    {u"CKPIFactory", u"KDW_KPIS", 79, kOwnedChain, kEx, kNoParent},
    {u"CKPIDefinitionFactory", u"KDW_KPI_TYPES", 80, kPlainChain, kEx, kNoParent},
    {u"CKPIMilestoneScopeItemFactory", u"KDW_KPI_MILESTONE_SCOPEITEM", 84, kOwnedChain, kEx, kNoParent},
    {u"CMilestoneScopeItemFactory", u"KDW_MILESTONE_SCOPEITEM", 83, kOwnedChain, kEx, kNoParent},
    {u"CMilestoneFactory", u"KDW_MILESTONES", 77, kOwnedChain, kEx, kNoParent},
    {u"CAssetRelationFactory", u"ASSET_RELATIONS", 64, kPlainChain, kEx, kNoParent},
    {u"CNBResourceFactory", u"RESOURCES", 53, kOwnedChain, kEx, kNoParent},
    {u"CNBResourceFolderFactory", u"RESOURCE_FOLDERS", 52, kOwnedChain, kEx, kNoParent},
    {u"CLibraryFactory", u"LIBRARIES", 40, kPlainChain, kEx, kNoParent},
    {u"CLibraryFolderFactory", u"LIBRARY_FOLDERS", 39, kPlainChain, kEx, kNoParent},
    {u"CCycleFactory", u"RELEASE_CYCLES", 38, kPlainChain, kEx, kNoParent},
    {u"CReleaseFactory", u"RELEASES", 37, kPlainChain, kEx, kNoParent},
    {u"CReleaseFolderFactory", u"RELEASE_FOLDERS", 36, kPlainChain, kEx, kNoParent},
    {u"CDesignStepFactory", u"DESSTEPS", 4, kPlainChain, kBase, kNoParent},
    {u"CTSTestFactory", u"TESTCYCL", 12, kPlainChain, kBase, kNoParent},
    {u"CComponentFolderFactory", u"COMPONENT_FOLDER", 20, kPlainChain, kEx, kNoParent},
    {u"CComponentFactory", u"COMPONENT", 19, kPlainChain, kEx, kNoParent},
    {u"CComponentParamFactory", u"FRAMEWORK_PARAM", 21, kPlainChain, kEx, kNoParent},
    {u"CRunFactory", u"RUN", 8, kPlainChain, kEx, kNoParent},
    {u"CHostGroupFactory", u"HOST_GROUP", 6, kPlainChain, kEx, kNoParent},
    {u"CHostFactory", u"HOSTS", 5, kPlainChain, kBase, kNoParent},
    {u"CReqFactory", u"REQ", 7, kPlainChain, kEx, kParent},
    {u"CBugFactory", u"BUG", 2, kPlainChain, kEx, kNoParent},
    {u"CTestFactory", u"TEST", 10, kPlainChain, kEx, kParent},
    {u"CFavoriteFolderFactory", u"FAVORITE_FOLDERS", 49, kOwnedChain, kEx, kNoParent},
    {u"CFavoriteFactory", u"FAVORITES", 50, kOwnedChain, kEx, kNoParent},
    {u"CDashboardPageItemFactory", u"DASHBOARD_PAGE_ITEMS", 61, kOwnedChain, kEx, kNoParent},
    {u"CDashboardPageFactory", u"DASHBOARD_PAGES", 60, kOwnedChain, kEx, kNoParent},
    {u"CDashboardFolderFactory", u"DASHBOARD_FOLDERS", 59, kOwnedChain, kEx, kNoParent},
    {u"CRunCriterionFactory", u"RUN_CRITERIA", 86, kOwnedChain, kEx, kNoParent},
    {u"CCriterionCoverageFactory", u"CRITERION_COVERAGE", 87, kOwnedChain, kEx, kNoParent},
    {u"CConfigurationCoverageFactory", u"CONFIGURATION_COVERAGE", 88, kOwnedChain, kEx, kNoParent},
    {u"CCoverageFactory", u"REQ_COVER", 34, kPlainChain, kBase, kNoParent},
    {u"CReqCoverageFactory", u"REQ_COVER", 34, kPlainChain, kBase, kNoParent},
};

// Each row gets a factory of its own, released at the end of its turn, so no state passes from one
// class to the next. A wrong value is an EXPECT and the walk goes on; a class that is not found or
// cannot be made is an ASSERT and ends the whole test.
TEST(FactoryInstanceTable, EachClassIsBoundToItsTableTypeChainAndFace) {
  for (const Row& expected : kTable) {
    const std::u16string name(expected.name);
    // Puts the class name into each failure message of this turn. Class names are plain ASCII, so
    // narrowing them character by character loses nothing.
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    const FactoryClass* row = FindFactoryClass(expected.name);
    // Checked before the row is dereferenced for the creation below: a misspelt or removed class
    // name ends here with its name in the trace.
    ASSERT_NE(row, nullptr);
    CComPtr<IUnknown> made;
    ASSERT_EQ(CreateFactoryObjectOfClass(*row, &made), S_OK);
    CComPtr<IFactoryTemplate> self;
    ASSERT_EQ(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
    // A reference into the factory object, not a copy. It is valid only while `made` or `self`
    // keeps the object alive, which both do to the end of the turn.
    CFactoryTemplateCore& core = self->Core();
    // Read straight after creation, before any InitializeFactory call, so these are the values the
    // class itself brings. The stubs therefore show an empty table and type 0.
    EXPECT_EQ(core.TableName().Str(), expected.table);
    EXPECT_EQ(core.TypeCode(), expected.type);
    CBstr owner;
    core.GetOwnerKeyText(owner);
    // The comparison is with the exact text, so an owner key of "0" or "-1 " would fail for either
    // kind of chain.
    EXPECT_EQ(owner.Str(), expected.chain == kOwnedChain ? u"-1" : u"");
    CComPtr<IUnknown> mailFace;
    // Works in both directions: a kBase class that begins to answer IBaseFactoryEx fails just as a
    // kEx class that stops doing so. The pointer is there to release the reference a successful
    // query adds.
    EXPECT_EQ(SUCCEEDED(made->QueryInterface(IBaseFactoryEx::kIid, reinterpret_cast<void**>(&mailFace))),
              expected.face == kEx);
    // Taken from the class row and not from the object, since the factory made here is never given
    // a parent to bind to.
    EXPECT_EQ(row->parent != ParentBinding::kNone, expected.parent == kParent);
  }
}

}  // namespace
}  // namespace qv::testing
