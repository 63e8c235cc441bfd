#pragma once
// CNBResourceFolder: the automation object of a resource folder: the
// entity faces with INBResourceFolder as its own face, the folder as a
// node of the resource tree (ISysTreeNode2, type 10, answered without a
// trace record) and factories of its sub-folders and its resources.
#include "client/entities/libraries/resources/resource_folder_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/resources.h"

inline constexpr CLSID kNBResourceFolderClsid = EntityClasses::NBResourceFolder.clsid;

class CNBResourceFolder
    : public CQvTreeField<CNBResourceFolder, CNBResourceFolderBase, INBResourceFolder, &kNBResourceFolderClsid> {
 public:
  HRESULT get_ParentId(LONG* pVal) override;
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_NBResourceFolderFactory(IDispatch** pVal) override;
  HRESULT get_NBResourceFactory(IDispatch** pVal) override;

  // ---- ISysTreeNode2: a folder grows through its factories only.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

 private:
  HRESULT OwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory);
};
