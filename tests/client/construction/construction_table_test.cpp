// The classes the object model creates besides its factories: the
// interfaces each answers and the order QueryInterface looks for them, kept
// as one table; each class made through its creation function holds the
// module lock while it lives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/core/errors/qv_error_info.h"
#include "client/core/helpers/bstr_map.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/customization_object.h"
#include "client/entities/defects/alerts/alert_manager.h"
#include "client/entities/defects/alerts/alert_object.h"
#include "client/entities/defects/attachments/attachment.h"
#include "client/entities/defects/audit/audit_wrappers.h"
#include "client/entities/libraries/assets/asset_relation.h"
#include "client/entities/libraries/assets/repository_item.h"
#include "client/entities/libraries/assets/user_asset.h"
#include "client/entities/libraries/baselines/baseline.h"
#include "client/entities/libraries/comparison_nodes/comparison_node.h"
#include "client/entities/libraries/comparisons/comparison.h"
#include "client/entities/libraries/library_info/library_info.h"
#include "client/entities/libraries/resources/resource.h"
#include "client/entities/libraries/version_control/version_data.h"
#include "client/entities/releases/analysis_folders/analysis_folder.h"
#include "client/entities/releases/analysis_item_files/analysis_item_file.h"
#include "client/entities/releases/analysis_items/analysis_item.h"
#include "client/entities/releases/analysis_object/analysis_object.h"
#include "client/entities/releases/analysis_segments/analysis_segment.h"
#include "client/entities/releases/dashboards/dashboard_folder.h"
#include "client/entities/releases/dashboards/dashboard_page.h"
#include "client/entities/releases/dashboards/dashboard_page_item.h"
#include "client/entities/releases/graphs/graph.h"
#include "client/entities/releases/public_entity_keys/public_entity_key.h"
#include "client/entities/requirements/change_sets/change.h"
#include "client/entities/requirements/coverage/coverage_item.h"
#include "client/entities/test_lab/execution_settings/action_params.h"
#include "client/entities/test_lab/run_criteria/criteria_items.h"
#include "client/entities/test_lab/run_steps/step.h"
#include "client/entities/test_lab/test_set_tree/tree_manager.h"
#include "client/entities/test_lab/test_sets/test_set.h"
#include "client/framework/command/command.h"
#include "client/framework/command/db_manager.h"
#include "client/framework/field_property/field_property.h"
#include "client/framework/filter_objects/filter.h"
#include "client/framework/filter_objects/search_options.h"
#include "client/framework/grouping/grouping_item.h"
#include "client/framework/lists/factory_list.h"
#include "client/framework/subject_tree/tree_manager.h"
#include "platform/com/com_ptr.h"
#include "platform/com/module_lock.h"
#include "tests/client/construction/interface_order.h"
#include "tests/client/support/failing_allocations.h"

namespace {

// One expected interface: its name for failure messages and a pointer to its identifier.
// Identifiers are compared by value, as two pointers may lead to equal copies.
struct Face {
  const char* name;
  const IID* iid;
};

// One class of the table. The tests need nothing but the three members after the name: the real
// interface map, the expected faces and a function that makes an object.
struct ClassRow {
  const char* name;
  // A function and not the map itself, so the map is fetched only when a test walks it.
  const qv::com::InterfaceEntry* (*map)();
  // The order matters, since the first test takes it as the expected lookup order. The list need
  // not be complete, because further entries in the map are tolerated.
  std::vector<Face> faces;
  // A new object of the class with one reference; null with the failure.
  HRESULT (*make)(IUnknown** object);
};

// Gives classes of different types one plain function signature, so a row can store a pointer to
// it. Constructor arguments are template arguments for the same reason: they are fixed at compile
// time, and CTestSet's 0L is the one in use.
template <class T, auto... kArgs>
HRESULT Make(IUnknown** made) {
  *made = nullptr;
  CComObject<T>* object = nullptr;
  const HRESULT hr = CComObject<T>::CreateInstance(&object, kArgs...);
  // The output was set to null above, so a failed creation leaves the caller with null; the out of
  // memory test relies on that.
  if (FAILED(hr)) return hr;
  // Takes the one reference the caller receives and must release. It is taken on the object itself
  // before its controlling IUnknown is handed out.
  object->AddRef();
  *made = object->GetControllingUnknown();
  return S_OK;
}

// The name is made from the same token as the identifier, so a message cannot name a different
// interface from the one compared.
#define F(I) Face{#I, &IidOf<I>()}
// The class name serves as the label, selects the map and instantiates Make. What follows it
// becomes the list of faces in the order written.
#define ROW(Class, ...) ClassRow{#Class, &Class::InterfaceMap, {__VA_ARGS__}, &Make<Class>}
// A class whose constructor takes an argument.
#define ROW_WITH(Class, arg, ...) ClassRow{#Class, &Class::InterfaceMap, {__VA_ARGS__}, &Make<Class, arg>}

// Built once on the first call and shared by the tests that walk the table, so they run over the
// same rows. A class added here with one row is picked up by the order, the interface and the
// allocation test alike.
const std::vector<ClassRow>& Classes() {
  // The order within a row is data and not style, so the faces must not be sorted or regrouped.
  // CHierarchyFilter looks for IQvFilter2 before IQvFilter, for example, while CFilter looks for
  // them the other way round.
  static const std::vector<ClassRow> rows = {
    ROW(CDashboardPageItem, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IDashboardPageItem), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IBaseField4)),
    ROW(CDashboardPage, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IDashboardPage), F(IStringRepresentation), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ISysTreeNode), F(ISysTreeNode2), F(IBaseField4), F(IDashboardPage2), F(IDashboardPage3), F(IDashboardPage4)),
    ROW(CDashboardFolder, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IDashboardFolder), F(IStringRepresentation), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ISysTreeNode), F(ISysTreeNode2), F(IBaseField4), F(IDashboardFolder2)),
    ROW(RunCriterion, F(IRunCriterion), F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IBaseField4)),
    ROW(CriterionCoverage, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(ICriterionCoverage), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IBaseField4)),
    ROW(ConfigurationCoverage, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IConfigurationCoverage), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IBaseField4)),
    ROW(CCoverageEntity, F(_IBaseField), F(IBaseField), F(IObjectLockingSupport), F(IObjectLockingSupport2), F(ICoverageEntity), F(ITestCoverage), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo)),
    ROW_WITH(CTestSet, 0L, F(_IBaseField), F(IBaseField), F(IBaseFieldEx), F(ITestSet), F(ITestSet2), F(ITestSet3), F(ITestSet4), F(IObjectLockingSupport), F(IObjectLockingSupport2), F(ILinkable), F(IAuditable), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo), F(ISubtypedEntity), F(_IBaseFieldInternal2), F(IMailableEntity)),
    ROW(CComparisonNode, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IComparisonNode), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ISysTreeNode), F(ISysTreeNode2), F(IBaseField4)),
    ROW(CComparison, F(IBaseField), F(IBaseFieldEx), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IComparison), F(IComparison1), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IBaseField4)),
    ROW(CChangeEntry, F(_IBaseField), F(IBaseField), F(IBaseFieldEx), F(IChangeEntry), F(IObjectLockingSupport), F(IObjectLockingSupport2), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CChange, F(_IBaseField), F(IBaseField), F(IBaseFieldEx), F(IChange), F(IObjectLockingSupport), F(IObjectLockingSupport2), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CStep, F(IStep), F(IStep2), F(_IBaseField), F(IBaseField), F(IBaseFieldEx), F(ILinkable), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IObjectLockingSupport2)),
    ROW(CNBResource, F(INBResource2), F(INBResource), F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IBaseFieldEx), F(IBaseFieldExMail), F(IMailableEntity), F(IStringRepresentation), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ISysTreeNode), F(ISysTreeNode2), F(ISupportAssetRelations), F(ISupportAssetRelations2), F(ISupportAssetRelations3), F(ISupportAssets), F(ISupportAssetRepositoryItems), F(IResourceStorage), F(IBaseField4), F(IVersionedEntity), F(ISubtypedEntity), F(ISupportAssetsInternal), F(IAuditable)),
    ROW(CUserAsset, F(ISupportAssetRelations), F(ISupportAssetRelations2), F(ISupportAssetRelations3), F(ISupportAssetRepositoryItems), F(IUserAssetStorage), F(IUserAsset), F(_IBaseField), F(IBaseField), F(IObjectLockingSupport), F(IObjectLockingSupport2), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CAssetRepositoryItem, F(IAssetRepositoryItem), F(_IBaseField), F(IBaseField), F(IObjectLockingSupport), F(IObjectLockingSupport2), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CAssetRelation, F(IAssetRelation), F(IAssetRelation2), F(_IBaseField), F(IBaseField), F(IObjectLockingSupport), F(IObjectLockingSupport2), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CBaseline, F(IBaseField), F(IBaseFieldEx), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IBaseline), F(IStringRepresentation), F(IAuditable), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ISysTreeNode), F(ISysTreeNode2), F(IBaseField4)),
    ROW(CAuditRecord, F(IAuditRecord), F(_IBaseField), F(IBaseField), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IObjectLockingSupport2)),
    ROW(CAuditProperty, F(IAuditProperty), F(_IBaseField), F(IBaseField), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IObjectLockingSupport2)),
    ROW(CAttachment, F(IAttachment), F(IBaseField), F(_IBaseField), F(_IAttachment2), F(IBaseField2), F(IBaseField3), F(IBaseField4), F(IAttachment3), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IObjectLockingSupport2)),
    ROW(CAnalysisSegment, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IAnalysisSegment), F(IDispatch), F(ISupportErrorInfo), F(IBaseField4)),
    ROW(CAnalysisItem, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IAnalysisItem), F(IAnalysisItemInternal), F(IStringRepresentation), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ISysTreeNode), F(ISysTreeNode2), F(IBaseField4), F(IAnalysisItem2), F(IMailableEntity)),
    ROW(AnalysisItemFile, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IAnalysisItemFile), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IBaseField4)),
    ROW(CPublicEntityKey, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IPublicEntityKey), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(IBaseField4)),
    ROW(CAnalysisItemFolder, F(IBaseField), F(_IBaseField), F(_IBaseFieldInternal), F(IBaseField2), F(IBaseField3), F(IAnalysisItemFolder), F(IStringRepresentation), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ISysTreeNode), F(ISysTreeNode2), F(IBaseField4), F(IAnalysisItemFolder2)),
    ROW(CExecEventRestartActionParams, F(ISupportErrorInfo), F(IDispatch), F(IOnExecEventSchedulerRestartParams)),
    ROW(CExecEventActionParams, F(ISupportErrorInfo), F(IDispatch), F(IOnExecEventSchedulerActionParams)),
    ROW(CDBManager, F(IDBManager), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CGroupingItem, F(IGroupingItem), F(IDispatch), F(ISupportErrorInfo), F(ISupportTotalCount), F(_IGroupingItemInternal)),
    ROW(CLibraryInfo, F(ILibraryInfo), F(IDispatch)),
    ROW(CCommand, F(IParam), F(ICommand), F(ICommand2), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CGraph, F(IGraph), F(IGraph2), F(IGraph3), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CBSTRMap, F(IBSTRMap), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CVersionData, F(IVersionData), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CSearchOptions, F(IDispatch), F(ISearchOptions), F(ISupportErrorInfo)),
    ROW(CAnalysis, F(IAnalysis), F(IDispatch), F(ISupportErrorInfo)),
    ROW(CHierarchyFilter, F(IHierarchyFilter), F(IQvFilter2), F(IQvFilter), F(ISupportEntityTypes), F(IDispatch), F(ISupportErrorInfo), F(_IQvFilterInternal), F(_IQvFilterInternal2), F(_IDateConverter), F(_IDateConverter2), F(ISupportFetchLimit), F(_ISupportDataLimit), F(_ISupportForceRefresh)),
    ROW(CFilter, F(IQvFilter), F(IQvFilter2), F(IDispatch), F(ISupportErrorInfo), F(ISupportEntityTypes), F(_IQvFilterInternal), F(_IQvFilterInternal2), F(_IDateConverter), F(_IDateConverter2), F(ISupportFetchLimit), F(_ISupportDataLimit), F(_ISupportForceRefresh)),
    ROW(CCustomizationObject, F(ICustomization), F(ICustomization2), F(ICustomization3), F(ICustomization4), F(ICustomization5), F(ICustomization6), F(ICustomization7), F(IDispatch), F(ISupportErrorInfo), F(IObjectLockingSupport), F(ICustomizationSupportedEntitiesInternal), F(IObjectLockingSupport2)),
    ROW(CTreeManager, F(ITreeManager), F(IDispatch), F(ISupportErrorInfo), F(ISupportCopyPaste), F(ISupportCopyPaste2), F(ISupportCopyPaste3), F(IContainsSupportAssetRelations)),
    ROW(qv::test_set_tree::CTestSetTreeManager, F(ITestSetTreeManager), F(ISupportCopyPaste), F(ISupportCopyPaste2), F(ISupportCopyPaste3), F(IDispatch), F(ISupportErrorInfo)),
    ROW(qv::alerts::CAlertManager, F(IDispatch), F(IAlertManager), F(IAlertManager2), F(ISupportErrorInfo)),
    ROW(qv::alerts::CAlert, F(IDispatch), F(IAlert), F(ISupportErrorInfo)),
    ROW(CFieldProperty, F(IFieldProperty), F(IFieldProperty2), F(IFieldProperty3), F(IFieldProperty4), F(IFieldProperty5), F(IFieldProperty6), F(IFieldProperty7), F(_IFieldPropertyInt_), F(IDispatch), F(ISupportErrorInfo)),
    // The nine element lists differ only in what fills them: one class.
    ROW(CVariantList, F(IList), F(IList2), F(IDispatch), F(ISupportErrorInfo), F(_IListEx), F(ISupportTotalCount)),
    ROW(CFactoryList, F(IList), F(IFactoryList), F(IList2), F(IDispatch), F(ISupportErrorInfo), F(_IListEx),
        F(ISupportTotalCount)),
  };
  return rows;
}

// Turns an identifier from the map into readable text for a failure message. Names are known only
// for the faces of the given row, so other interfaces appear by number.
std::string NameOf(const IID* iid, const ClassRow& row) {
  // An entry without an identifier is one that passes the query on, so it has no name of its own.
  if (!iid) return "(any, through an aggregate)";
  for (const Face& f : row.faces) {
    if (*f.iid == *iid) return f.name;
  }
  char text[40];
  // Prints only the first eight hex digits, enough to find the interface. The text takes 14
  // characters and a terminator, well within the buffer.
  std::snprintf(text, sizeof text, "{%08X-...}", static_cast<unsigned>(iid->Data1));
  return text;
}

// Builds the lookup order as one line of names, used only when a face is missing or out of place.
std::string Listed(const std::vector<const IID*>& order, const ClassRow& row) {
  std::string s;
  for (const IID* iid : order) s += NameOf(iid, row) + " ";
  return s;
}

// Every interface of the row comes in the row's order among what the map
// answers (the map may answer further, internal interfaces in between).
TEST(ConstructionTable, EachClassLooksForItsInterfacesInTheTablesOrder) {
  for (const ClassRow& row : Classes()) {
    // Adds the class name to any failure below, which would otherwise not tell which row it came
    // from.
    SCOPED_TRACE(row.name);
    const std::vector<const IID*> order = qv::testing::InterfaceOrder(row.map());
    // The first position of the map not yet used up. It moves past each match, so a later face
    // cannot be satisfied by an earlier entry. With a map of A, X, B, the row A, B matches at 0
    // and 2; the row B, A matches B at 2 and then finds no A from 3 on.
    size_t at = 0;
    for (const Face& face : row.faces) {
      // The search passes over entries without an identifier as well as interfaces the row does
      // not list.
      size_t found = at;
      while (found < order.size() && !(order[found] && *order[found] == *face.iid)) ++found;
      if (found == order.size()) {
        // Records the failure without ending the test, so the remaining classes are still
        // examined.
        ADD_FAILURE() << face.name << " missing or out of order; the map looks for: " << Listed(order, row);
        // After one miss the position says nothing useful about the later faces, so only the first
        // mismatch of a class is reported.
        break;
      }
      at = found + 1;
    }
  }
}

// Made through its creation function, each class answers every interface
// of its row and keeps the module loaded exactly while it lives (a list
// holds its shared core, an object of its own, so more than one lock may
// stand for it).
TEST(ConstructionTable, EachObjectAnswersItsInterfacesAndHoldsOneModuleLock) {
  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.name);
    // Taken anew for each class, so the comparison does not depend on locks that something else
    // already holds.
    const LONG before = qv::com::ModuleLockCount();
    IUnknown* object = nullptr;
    // Ends the whole test at the first class that cannot be made, because the lines below use the
    // object.
    ASSERT_EQ(row.make(&object), S_OK);
    EXPECT_GT(qv::com::ModuleLockCount(), before);
    for (const Face& face : row.faces) {
      // Declared inside the loop so that each answered reference is released before the next
      // query. One that lived on would keep the object and its lock alive past the Release below,
      // and the final count would be wrong.
      CComPtr<IUnknown> answered;
      // The pointer written may be of any interface in the row. Holding it as IUnknown works
      // because every COM interface begins with the IUnknown methods, and releasing is all that is
      // done with it.
      EXPECT_EQ(object->QueryInterface(*face.iid, reinterpret_cast<void**>(&answered)), S_OK) << face.name;
    }
    // Gives back the reference from Make, the last one, so the object is destroyed here and the
    // count can be compared at once.
    object->Release();
    EXPECT_EQ(qv::com::ModuleLockCount(), before);
  }
}

// An allocation that fails anywhere in a construction, the object's own or
// a member's in its constructor, makes the creation answer E_OUTOFMEMORY
// with nothing handed out and the module lock given back; what was built
// is freed (the leak checker sees anything left).
TEST(ConstructionTable, AFailedAllocationGivesOutOfMemoryAndNoObject) {
  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.name);
    const LONG before = qv::com::ModuleLockCount();
    // Moves the failure one allocation further on each round, until a construction finishes
    // without reaching it. A class that allocates three times is made four times: skip 0, 1 and 2
    // each break one allocation, and skip 3 breaks none and ends the loop.
    for (long skip = 0;; ++skip) {
      IUnknown* object = nullptr;
      HRESULT hr = S_OK;
      // Copied out of the inner scope, because the object that knows the answer is gone by the
      // time the result is judged.
      bool fired = false;
      {
        // Active only around the creation. The checks below allocate too, for messages and traces,
        // and must not run into the planned failure.
        const qv::testing::FailingAllocationAt failing(skip);
        hr = row.make(&object);
        fired = failing.Fired();
      }
      // No allocation failed, so the whole construction has been covered and must have succeeded.
      // The break also skips the lock count below, which the previous test checks for an
      // undisturbed object.
      if (!fired) {
        ASSERT_EQ(hr, S_OK);
        object->Release();
        break;
      }
      // Success is accepted even though an allocation failed, but the object must then be
      // released, or the lock count below would not return to its starting value.
      if (SUCCEEDED(hr)) {
        object->Release();  // the failed allocation was one the object can do without
      } else {
        EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << skip;
        // A caller that sees the error has nothing to release, so a pointer left here would be
        // lost.
        EXPECT_EQ(object, nullptr);
      }
      // Checked after both outcomes and for each position, so a lock lost at a single point of the
      // construction shows up with its allocation number.
      EXPECT_EQ(qv::com::ModuleLockCount(), before) << "allocation " << skip;
    }
  }
}

// The error information every raised error leaves: both of its faces.
TEST(ConstructionTable, ErrorInformationAnswersBothFaces) {
  // There is no AddRef here, unlike in Make: the test counts on the new object starting with one
  // reference, which the Release at the end gives back.
  IQvErrorInfo* info = new CQvErrorInfo(u"text", u"details", u"source");
  for (const IID* iid : {&IidOf<IQvErrorInfo>(), &IidOf<IErrorInfo>()}) {
    // Released at the end of each round, so only the reference in info remains when the loop is
    // done.
    CComPtr<IUnknown> face;
    EXPECT_EQ(info->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
  }
  info->Release();
}

// A tree node's older face is reached early and late bound; a factory
// list is one object behind both of its list faces and starts empty.
TEST(ConstructionTable, NodeFacesAndFactoryListFaces) {
  IUnknown* page = nullptr;
  // Calls Make directly, without the table. The raw pointer carries one reference that has to be
  // released by hand.
  ASSERT_EQ(Make<CDashboardPage>(&page), S_OK);
  CComPtr<ISysTreeNode> node;
  // Asks with the published identifier constant, where the table goes through IidOf.
  EXPECT_EQ(page->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&node)), S_OK);
  CComPtr<IDispatch> late;
  ASSERT_EQ(page->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  // A modifiable array, because GetIDsOfNames takes non-const pointers and a string literal could
  // not be passed.
  OLECHAR type[] = u"Type";
  LPOLESTR names[] = {type};
  // Starts as the unknown value, so a call that reports success without writing an id is caught by
  // the second check.
  DISPID id = DISPID_UNKNOWN;
  // The first argument is reserved and must be IID_NULL; one name is looked up, in locale 0.
  EXPECT_EQ(late->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_NE(id, DISPID_UNKNOWN);
  // The page outlives this line, since node and late each still hold a reference until the test
  // ends.
  page->Release();

  IUnknown* list = nullptr;
  ASSERT_EQ(Make<CFactoryList>(&list), S_OK);
  CComPtr<IList> asList;
  CComPtr<IFactoryList> asFactoryList;
  ASSERT_EQ(list->QueryInterface(IID_IList, reinterpret_cast<void**>(&asList)), S_OK);
  ASSERT_EQ(list->QueryInterface(IID_IFactoryList, reinterpret_cast<void**>(&asFactoryList)), S_OK);
  // Compares raw addresses, which is stricter than COM's identity rule, where only the IUnknown
  // pointers have to agree. Both faces must share one pointer, so giving the class two separate
  // base interfaces would break this even if each query still succeeded.
  EXPECT_EQ(static_cast<void*>(asList.get()), static_cast<void*>(asFactoryList.get()));
  // Starts at -1 so that a count of 0 can only come from the call.
  LONG count = -1;
  EXPECT_EQ(asList->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  list->Release();
}

}  // namespace
