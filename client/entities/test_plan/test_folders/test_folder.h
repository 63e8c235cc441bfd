#pragma once
// CTestFolder: the automation object of a test folder: the entity faces
// with ITestFolder as its own face, and the folder as a node of the tree
// (ISysTreeNode2) whose children are its sub-folders, then its tests.
// Folders grow through their factories, not through the node face.
// ITestFolder is built on IBaseFieldEx: a folder owns attachments (its
// ALL_LISTS rows of CROS_REF), which the subject nodes and the attachment
// dialog read through it.
#include "client/entities/test_plan/test_folders/test_folder_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_folders.h"

inline constexpr CLSID kTestFolderClsid = EntityClasses::SysTreeNode.clsid;

class CTestFolder : public CQvTreeField<CTestFolder, CTestFolderBase, ITestFolder, &kTestFolderClsid> {
  using Base = CQvTreeField<CTestFolder, CTestFolderBase, ITestFolder, &kTestFolderClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CTestFolder)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  // ---- ITestFolder: a new factory owned by the folder on every call.
  HRESULT get_TestFolderFactory(IDispatch** pVal) override;
  HRESULT get_TestFactory(IDispatch** pVal) override;

  // ---- ISysTreeNode2
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};
