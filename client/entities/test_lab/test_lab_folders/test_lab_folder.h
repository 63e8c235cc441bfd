#pragma once
// CTestLabFolder: the automation object of a test-lab folder: the entity
// faces with ITestLabFolder as its own face, the folder as a node of the
// tree (ISysTreeNode2) whose children are its sub-folders, then its test
// sets, and ITestSetFolderInternal (the server's counts of the folder's
// test instances). Folders grow through their factories.
#include "client/entities/test_lab/test_lab_folders/test_lab_folder_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_folders.h"

inline constexpr CLSID kTestLabFolderClsid = EntityClasses::TestSetFolder.clsid;

class CTestLabFolder : public CQvTreeField<CTestLabFolder, CTestLabFolderBase, ITestLabFolder, &kTestLabFolderClsid>,
                       public IDispatchImpl<ITestSetFolderInternal> {
  using Base = CQvTreeField<CTestLabFolder, CTestLabFolderBase, ITestLabFolder, &kTestLabFolderClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CTestLabFolder)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ITestSetFolderInternal, IDispatchImpl<ITestSetFolderInternal>)
  QV_INTERFACE_MAP_END()

  CTestLabFolder() { RegisterDualFace(static_cast<IDispatchImpl<ITestSetFolderInternal>*>(this)); }

  // ---- ITestLabFolder: a new factory owned by the folder on every call.
  HRESULT get_TestLabFolderFactory(IDispatch** pVal) override;
  HRESULT get_TestSetFactory(IDispatch** pVal) override;
  HRESULT get_TargetCycle(VARIANT* pVal) override;
  HRESULT put_TargetCycle(VARIANT newVal) override;
  HRESULT get_TestInstanceFlatViewFactory(IDispatch** pVal) override;

  // ---- ITestSetFolderInternal
  HRESULT GetInstancesInformation(LONG* pAll, LONG* pNotExecuted) override;

  // ---- ISysTreeNode2
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};
