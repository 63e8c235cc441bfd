/*
 * Maps the properties and calls of an analysis item onto the columns and methods of its
 * CQvBaseAnalysisItem entity. Most properties are a single helper call that takes a trace name and
 * an AI_ column; the remaining ones are in the source file. The class declares no data of its own,
 * so values live in the entity, whose put_Field holds the rules on writing. Clients reach the
 * several faces through the interface map, and the chain to Base comes last.
 */
#pragma once
// CAnalysisItem: the automation object of an analysis item: the entity
// faces with IAnalysisItem2 as its own face, the item as a leaf of the
// analysis tree (ISysTreeNode2, type 13), its mail (IMailableEntity) and
// the modify check (IAnalysisItemInternal).
#include "client/entities/releases/analysis_items/analysis_item_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/analysis.h"

inline constexpr CLSID kAnalysisItemClsid = EntityClasses::AnalysisItem.clsid;

class CAnalysisItem : public CQvChildField<CAnalysisItem, CQvBaseAnalysisItem, IAnalysisItem2, &kAnalysisItemClsid>,
                      public CMailableEntityFace<CAnalysisItem>,
                      public IAnalysisItemInternal {
  using Base = CQvChildField<CAnalysisItem, CQvBaseAnalysisItem, IAnalysisItem2, &kAnalysisItemClsid>;

 public:
  // IAnalysisItem and IBaseField are answered through IAnalysisItem2, and ISysTreeNode through
  // ISysTreeNode2, so old and new clients share one implementation. A new interface needs its own
  // entry here, or QueryInterface won't find it unless the chained Base does.
  QV_INTERFACE_MAP_BEGIN(CAnalysisItem)
    QV_INTERFACE_AS(IBaseField, IAnalysisItem2)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE_AS(IAnalysisItem, IAnalysisItem2)
    QV_INTERFACE(IAnalysisItemInternal)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IAnalysisItem2)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE(IAnalysisItem2)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  CAnalysisItem() { RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this)); }

  // The trace name and the column are plain text that the compiler can't check, so a new property
  // must have both right.
  HRESULT get_ParentId(LONG* pVal) override { return GetNumberProperty("get_ParentId", CBstr(u"AI_PARENT_ID"), pVal); }
  HRESULT put_ParentId(LONG newVal) override;
  // The column, not the flag the checks keep.
  HRESULT get_Public(VARIANT_BOOL* pVal) override { return GetFlagProperty("get_Public", CBstr(u"AI_PUBLIC"), pVal); }
  HRESULT put_Public(VARIANT_BOOL newVal) override;
  HRESULT get_Module(BSTR* pVal) override { return GetTextProperty("get_Module", CBstr(u"AI_MODULE"), pVal); }
  HRESULT put_Module(BSTR newVal) override { return PutTextProperty("put_Module", CBstr(u"AI_MODULE"), newVal); }
  // This overload gives the item's type as text. The one taking LONG* belongs to the tree node and
  // gives the node type 13, so the pointer's type decides which is called.
  HRESULT get_Type(BSTR* pVal) override { return GetTextProperty("get_Type", CBstr(u"AI_TYPE"), pVal); }
  // The entity's put_Field takes AI_TYPE, AI_SUB_TYPE and AI_MODULE only while the item is new, so
  // these three are to be set before the post.
  HRESULT put_Type(BSTR newVal) override { return PutTextProperty("put_Type", CBstr(u"AI_TYPE"), newVal); }
  HRESULT get_FilterData(BSTR* pVal) override {
    return GetTextProperty("get_FilterData", CBstr(u"AI_FILTER_DATA"), pVal);
  }
  HRESULT put_FilterData(BSTR newVal) override {
    return PutTextProperty("put_FilterData", CBstr(u"AI_FILTER_DATA"), newVal);
  }
  HRESULT get_LayoutData(BSTR* pVal) override {
    return GetTextProperty("get_LayoutData", CBstr(u"AI_LAYOUT_DATA"), pVal);
  }
  HRESULT put_LayoutData(BSTR newVal) override {
    return PutTextProperty("put_LayoutData", CBstr(u"AI_LAYOUT_DATA"), newVal);
  }
  // The change stamp, the last modifier and the segment have getters only on this face.
  HRESULT get_LastModified(BSTR* pVal) override { return GetTextProperty("get_LastModified", CBstr(u"AI_VTS"), pVal); }
  HRESULT get_ModifiedBy(BSTR* pVal) override {
    return GetTextProperty("get_ModifiedBy", CBstr(u"AI_MODIFIED_BY"), pVal);
  }
  HRESULT get_SubType(BSTR* pVal) override { return GetTextProperty("get_SubType", CBstr(u"AI_SUB_TYPE"), pVal); }
  HRESULT put_SubType(BSTR newVal) override { return PutTextProperty("put_SubType", CBstr(u"AI_SUB_TYPE"), newVal); }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"AI_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"AI_DESCRIPTION"), newVal);
  }
  // The caller gets a factory owned by this item, not a list of its keys.
  HRESULT get_PublicEntityKeyFactory(IDispatch** pVal) override;
  HRESULT get_SegmentId(LONG* pVal) override { return GetNumberProperty("get_SegmentId", CBstr(u"AI_SEGMENT_ID"), pVal); }
  HRESULT get_AnalysisItemFileFactory(IDispatch** pVal) override;

  // ---- IAnalysisItemInternal
  HRESULT VerifyModifyItemPermission() override;

  // ---- ISysTreeNode2: an item is made through its factory.
  HRESULT get_Type(LONG* pVal) override;
  // Neither node call makes or finds anything, because a leaf has no children.
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};
