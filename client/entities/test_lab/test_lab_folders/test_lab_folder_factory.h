#pragma once
// CTestLabFolderFactory: the factory of test-lab folders (CYCL_FOLD, 18):
// its Root (folder 0), the two removals (the folders' test sets deleted
// with them, or left to the server to move to "Unattached": TESTSETS "Y"
// or "N") and the filtered children of ISupportHierarchicalFilter (cross
// filter TESTSET_FOLD-TESTSET). Its filters are hierarchy filters.
#include "client/entities/test_lab/test_lab_folders/test_lab_folder.h"
#include "client/entities/test_plan/test_folders/folder_factory.h"

struct TestLabFolderColumns {
  static constexpr const char16_t* kIdColumn = u"CF_ITEM_ID";
  static constexpr const char16_t* kCrossFilter = u"TESTSET_FOLD-TESTSET";
  static constexpr const char16_t* kRemovalFlag = u"TESTSETS";
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CTestLabFolderFactory
    : public CFolderFactory<ITestLabFolderFactory, CTestLabFolderBase, CTestLabFolder, TestLabFolderColumns> {
 public:
  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT RemoveItemAndMoveTestSetsToUnattached(VARIANT ItemKey) override;

 protected:
  using CFolderFactory::CFolderFactory;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the class's objects in place of the template's; false gives the
// row back.
void InstallTestLabFolderFactory(bool install = true);
