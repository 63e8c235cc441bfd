#pragma once
// CLibraryFolder: the automation object of a library folder: the entity
// faces with ILibraryFolder as its own face, the folder as a node of the
// library tree (ISysTreeNode2, type 6) and ISysTreeNodeInternal, whose
// ClearChildNodes drops the folder's kept children (as Refresh does).
#include "client/entities/libraries/library_folders/library_folder_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"

inline constexpr CLSID kLibraryFolderClsid = EntityClasses::LibraryFolder.clsid;

class CLibraryFolder : public CQvTreeField<CLibraryFolder, CQvBaseLibraryFolder, ILibraryFolder, &kLibraryFolderClsid>,
                       public ISysTreeNodeInternal {
  using Base = CQvTreeField<CLibraryFolder, CQvBaseLibraryFolder, ILibraryFolder, &kLibraryFolderClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CLibraryFolder)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(ISysTreeNodeInternal)
  QV_INTERFACE_MAP_END()

  HRESULT get_LibraryFactory(IDispatch** pVal) override;
  HRESULT get_LibraryFolderFactory(IDispatch** pVal) override;
  HRESULT get_Parent(IDispatch** pVal) override;
  // Drops the kept children first.
  HRESULT Refresh() override;

  // ---- ISysTreeNode2: a folder grows through its factories only.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

  // ---- ISysTreeNodeInternal
  HRESULT ClearChildNodes() override;

 private:
  HRESULT OwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory);
};
