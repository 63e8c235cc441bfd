/*
 * Exposes a page entity to COM callers as typed properties over its columns and as a node of the
 * dashboard tree. The interface map turns a requested interface into a pointer to this object and
 * falls back on the base class's map. Simple properties are written inline through shared helpers
 * that take a member name, a column and the value or out pointer. Members that address the inner
 * entity directly, or answer as a tree node, are only declared here.
 */
#pragma once
// CDashboardPage: the automation object of a dashboard page: the entity
// faces with IDashboardPage4 (and the three faces it extends) as its own
// face and the page as a leaf of the dashboard tree (ISysTreeNode2, type
// 15).
#include "client/entities/releases/dashboards/dashboard_page_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/dashboards.h"

// The wrapper template takes this by address, so it must be one object with linkage; inline gives
// each including unit the same one.
inline constexpr CLSID kDashboardPageClsid = EntityClasses::DashboardPage.clsid;

class CDashboardPage
    : public CQvChildField<CDashboardPage, CQvBaseDashboardPage, IDashboardPage4, &kDashboardPageClsid> {
  using Base = CQvChildField<CDashboardPage, CQvBaseDashboardPage, IDashboardPage4, &kDashboardPageClsid>;

 public:
  // The second name in an entry is the base through which the pointer is cast, which settles the
  // route where several bases lead to the same interface. An interface added to the class needs an
  // entry here, unless Base already answers for it, or QueryInterface will not find it.
  QV_INTERFACE_MAP_BEGIN(CDashboardPage)
    QV_INTERFACE_AS(IBaseField, IDashboardPage4)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE_AS(IDashboardPage, IDashboardPage4)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IDashboardPage4)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDashboardPage2, IDashboardPage4)
    QV_INTERFACE_AS(IDashboardPage3, IDashboardPage4)
    QV_INTERFACE(IDashboardPage4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_ParentId(LONG* pVal) override { return GetNumberProperty("get_ParentId", CBstr(u"DP_FOLDER_ID"), pVal); }
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_Public(VARIANT_BOOL* pVal) override { return GetFlagProperty("get_Public", CBstr(u"DP_PUBLIC"), pVal); }
  HRESULT put_Public(VARIANT_BOOL newVal) override;
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"DP_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"DP_DESCRIPTION"), newVal);
  }
  HRESULT get_Title(BSTR* pVal) override { return GetTextProperty("get_Title", CBstr(u"DP_TITLE"), pVal); }
  HRESULT put_Title(BSTR newVal) override { return PutTextProperty("put_Title", CBstr(u"DP_TITLE"), newVal); }
  // DP_VTS is handed out as text. Like the modifier and the owner below, it has no setter here.
  HRESULT get_LastModified(BSTR* pVal) override { return GetTextProperty("get_LastModified", CBstr(u"DP_VTS"), pVal); }
  HRESULT get_ModifiedBy(BSTR* pVal) override {
    return GetTextProperty("get_ModifiedBy", CBstr(u"DP_MODIFIED_BY"), pVal);
  }
  HRESULT get_OwnerUser(BSTR* pVal) override { return GetTextProperty("get_OwnerUser", CBstr(u"DP_OWNER"), pVal); }
  HRESULT get_DashboardPageItemFactory(IDispatch** pVal) override;
  HRESULT get_SegmentId(LONG* pVal) override {
    return GetNumberProperty("get_SegmentId", CBstr(u"DP_SEGMENT_ID"), pVal);
  }
  HRESULT get_PublicEntityKeyFactory(IDispatch** pVal) override;
  // Goes through the entity rather than the text helper, because reading the type also refreshes
  // the copy the entity holds for creation.
  HRESULT get_PageType(BSTR* pVal) override;
  HRESULT put_PageType(BSTR newVal) override;

  // ---- ISysTreeNode2: a page is made through its factory.
  HRESULT get_Type(LONG* pVal) override;
  // Adding and finding give the shared no-node answer whatever name is passed.
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};
