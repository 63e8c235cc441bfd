#pragma once
// CComponentFolder: the automation object of a component folder: the
// entity faces with IComponentFolder as its own face. A folder keeps no
// history or attachments of its own. It holds a free-threaded marshaler
// made with it (its creation fails with the marshaler's) but does not
// answer IMarshal with it.
#include "client/entities/business_components/component_folders/component_folder_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/component_folders.h"

inline constexpr CLSID kComponentFolderClsid = EntityClasses::ComponentFolder.clsid;

class CComponentFolder
    : public CQvSimpleKeyField<CComponentFolder, CQvBaseComponentFolder, IComponentFolder, &kComponentFolderClsid> {
  using Base = CQvSimpleKeyField<CComponentFolder, CQvBaseComponentFolder, IComponentFolder, &kComponentFolderClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CComponentFolder)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT FinalConstruct();

  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"FC_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"FC_NAME"), newVal); }
  HRESULT get_ComponentFactory(IDispatch** pVal) override;
  HRESULT get_ComponentFolderFactory(IDispatch** pVal) override;
  HRESULT get_Path(BSTR* pVal) override;
  // Not offered by folders; no trace record.
  HRESULT get_History(IDispatch** pVal) override;
  HRESULT get_Attachments(IDispatch** pVal) override;
  // The folder's table leaves every cache of the project after the
  // refresh, whether it succeeded or not: a renamed or moved folder shows
  // in the lists and paths read next.
  HRESULT Refresh() override;

 private:
  CComPtr<IUnknown> marshaler_;
};
