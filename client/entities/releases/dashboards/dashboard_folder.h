/*
 * Joins the folder's DF_ columns to its automation properties. Reads and the description's write
 * go inline to inherited property helpers, which get the method's name and the column. Writes of
 * parent and scope have bodies in the source file, where they call the inner entity directly with
 * typed values. Owner and segment have no setter here.
 */
#pragma once
// CDashboardFolder: the automation object of a dashboard folder: the entity
// faces with IDashboardFolder2 as its own face and the folder as a node of
// the dashboard tree (ISysTreeNode2, type 14), whose children are its
// sub-folders, then its pages.
#include "client/entities/releases/dashboards/dashboard_folder_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/dashboards.h"

inline constexpr CLSID kDashboardFolderClsid = EntityClasses::DashboardFolder.clsid;

class CDashboardFolder
    : public CQvTreeField<CDashboardFolder, CQvBaseDashboardFolder, IDashboardFolder2, &kDashboardFolderClsid> {
  using Base = CQvTreeField<CDashboardFolder, CQvBaseDashboardFolder, IDashboardFolder2, &kDashboardFolderClsid>;

 public:
  // Several bases lead to IDispatch, so the map states which one answers for each interface; a
  // bare cast would be ambiguous. Both versions of the tree node are served by the one
  // ISysTreeNode2 base, so a client that asks for the older face reaches the same methods. What is
  // not listed here is left to the base class's map.
  QV_INTERFACE_MAP_BEGIN(CDashboardFolder)
    QV_INTERFACE_AS(IBaseField, IDashboardFolder2)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE_AS(IDashboardFolder, IDashboardFolder2)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IDashboardFolder2)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE(IDashboardFolder2)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_ParentId(LONG* pVal) override { return GetNumberProperty("get_ParentId", CBstr(u"DF_PARENT_ID"), pVal); }
  // Takes the id of the new parent folder. A new parent can bring a new scope, which the entity's
  // CheckFieldChange handles as a delete and an add.
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_Public(VARIANT_BOOL* pVal) override { return GetFlagProperty("get_Public", CBstr(u"DF_PUBLIC"), pVal); }
  // The entity's field check treats a change of scope as leaving one place and entering another,
  // with the folder's pages included.
  HRESULT put_Public(VARIANT_BOOL newVal) override;
  HRESULT get_DashboardFolderFactory(IDispatch** pVal) override;
  HRESULT get_DashboardPageFactory(IDispatch** pVal) override;
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"DF_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"DF_DESCRIPTION"), newVal);
  }
  HRESULT get_OwnerUser(BSTR* pVal) override { return GetTextProperty("get_OwnerUser", CBstr(u"DF_OWNER"), pVal); }
  HRESULT get_SegmentId(LONG* pVal) override {
    return GetNumberProperty("get_SegmentId", CBstr(u"DF_SEGMENT_ID"), pVal);
  }

  // ---- ISysTreeNode2: a folder grows through its factories only.
  HRESULT get_Type(LONG* pVal) override;
  // Gives no node: new sub-folders and pages come from the two factories above.
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};
