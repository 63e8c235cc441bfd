#pragma once
// CAnalysisItemFolder: the automation object of an analysis item folder:
// the entity faces with IAnalysisItemFolder2 as its own face and the
// folder as a node of the analysis tree (ISysTreeNode2, type 12), whose
// children are its sub-folders, then its items.
#include "client/entities/releases/analysis_folders/analysis_folder_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/analysis.h"

inline constexpr CLSID kAnalysisItemFolderClsid = EntityClasses::AnalysisItemFolder.clsid;

class CAnalysisItemFolder : public CQvTreeField<CAnalysisItemFolder, CQvBaseAnalysisItemFolder, IAnalysisItemFolder2,
                                                &kAnalysisItemFolderClsid> {
  using Base =
      CQvTreeField<CAnalysisItemFolder, CQvBaseAnalysisItemFolder, IAnalysisItemFolder2, &kAnalysisItemFolderClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CAnalysisItemFolder)
    QV_INTERFACE_AS(IBaseField, IAnalysisItemFolder2)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE_AS(IAnalysisItemFolder, IAnalysisItemFolder2)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IAnalysisItemFolder2)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE(IAnalysisItemFolder2)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_ParentId(LONG* pVal) override {
    return GetNumberProperty("get_ParentId", CBstr(u"AIF_PARENT_ID"), pVal);
  }
  HRESULT put_ParentId(LONG newVal) override;
  // The column, not the flag the checks keep.
  HRESULT get_Public(VARIANT_BOOL* pVal) override { return GetFlagProperty("get_Public", CBstr(u"AIF_PUBLIC"), pVal); }
  HRESULT put_Public(VARIANT_BOOL newVal) override;
  HRESULT get_AnalysisItemFolderFactory(IDispatch** pVal) override;
  HRESULT get_AnalysisItemFactory(IDispatch** pVal) override;
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"AIF_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"AIF_DESCRIPTION"), newVal);
  }
  HRESULT get_SegmentId(LONG* pVal) override {
    return GetNumberProperty("get_SegmentId", CBstr(u"AIF_SEGMENT_ID"), pVal);
  }

  // ---- ISysTreeNode2: a folder grows through its factories only.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};
