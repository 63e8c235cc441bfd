#pragma once
// CTestFolderFactory: the factory of test folders (ALL_LISTS, 1): its Root
// (folder 2), the two removals (the folders' tests deleted with them, or
// left to the server to move to the unattached folder: TESTS "Y" or "N"),
// the server's import of tests (and test sets) from an external file, and
// the filtered children of ISupportHierarchicalFilter (cross filter
// ALL_LIST-TEST), and whether items the folders contain are used by other
// assets (IContainsSupportAssetRelations over the pair ALL_LISTS, TEST; the
// answer is the asset library's). Its filters are hierarchy filters.
#include "client/entities/test_plan/test_folders/folder_factory.h"
#include "client/entities/test_plan/test_folders/test_folder.h"
#include "client/framework/subject_tree/contained_asset_relations.h"
#include "client/idl/subject_tree.h"

struct TestFolderColumns {
  static constexpr const char16_t* kIdColumn = u"AL_ITEM_ID";
  static constexpr const char16_t* kCrossFilter = u"ALL_LIST-TEST";
  static constexpr const char16_t* kRemovalFlag = u"TESTS";
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CTestFolderFactory
    : public CFolderFactory<ITestFolderFactory, CTestFolderBase, CTestFolder, TestFolderColumns>,
      public IDispatchImpl<IContainsSupportAssetRelations> {
  using Folders = CFolderFactory<ITestFolderFactory, CTestFolderBase, CTestFolder, TestFolderColumns>;

 public:
  IUnknown* OwnFaceFor(REFIID iid) {
    if (iid == IContainsSupportAssetRelations::kIid) {
      return static_cast<IContainsSupportAssetRelations*>(static_cast<IDispatchImpl<IContainsSupportAssetRelations>*>(this));
    }
    return Folders::OwnFaceFor(iid);
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IContainsSupportAssetRelations::kIid ? S_OK : Folders::InterfaceSupportsErrorInfo(riid);
  }
  // ---- IContainsSupportAssetRelations
  HRESULT get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) override;

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT RemoveItemAndMoveTestsToUnattached(VARIANT ItemKey) override;
  // IMPORT_TESTSET, IMPORT_EXTERNAL_FILE_PATH, IMPORT_TEST_FOLDER_ID,
  // IMPORT_TESTSET_FOLDER_ID, IMPORT_TESTING_FRAMEWORK, IMPORT_TESTING_TOOL
  // and IMPORT_SUBVERSION by "ImportTestAndTestSet"; the answer is
  // dropped, a server failure returned.
  HRESULT ImportTestAndTestSet(VARIANT_BOOL ImportTestSet, BSTR FilePath, LONG TestFolderID, LONG TestSetFolderID,
                               BSTR TestFramework, BSTR TestTool, BSTR Subversion) override;

 protected:
  explicit CTestFolderFactory(const FactoryClass& row) : Folders(row) {
    this->RegisterDualFace(static_cast<IDispatchImpl<IContainsSupportAssetRelations>*>(this));
  }

 private:
  const CContainsSupportAssetRelations assets_{CBstr(u"ALL_LISTS"), CBstr(u"TEST")};
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the class's objects in place of the template's; false gives the
// row back.
void InstallTestFolderFactory(bool install = true);
