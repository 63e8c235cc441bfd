/*
 * Gives COM callers typed access to a page item's page, analysis item, position and size, each one
 * numeric column of the inner entity. Getters go through the shared number helper, and setters
 * through PutNumber, which traces the call and passes the value to the entity. No limits are
 * checked at this level; rules about which changes are allowed belong to the entity.
 */
#pragma once
// CDashboardPageItem: the automation object of a dashboard page item, with
// IDashboardPageItem as its own face.
#include "client/entities/releases/dashboards/dashboard_page_item_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/dashboards.h"

// Taken by address as a template argument, so it has to be an object with linkage and not a plain
// value.
inline constexpr CLSID kDashboardPageItemClsid = EntityClasses::DashboardPageItem.clsid;

class CDashboardPageItem : public CQvDependentField<CDashboardPageItem, CQvBaseDashboardPageItem, IDashboardPageItem,
                                                    &kDashboardPageItemClsid> {
 using Base = CQvDependentField<CDashboardPageItem, CQvBaseDashboardPageItem, IDashboardPageItem, &kDashboardPageItemClsid>;

 public:
  // Entries with a second name reach the interface through that base; IDashboardPageItem, for one,
  // also serves requests for IBaseField and IObjectLockingSupport. Anything not listed is left to
  // Base.
  QV_INTERFACE_MAP_BEGIN(CDashboardPageItem)
    QV_INTERFACE_AS(IBaseField, IDashboardPageItem)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(IDashboardPageItem)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IDashboardPageItem)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_PageId(LONG* pVal) override { return GetNumberProperty("get_PageId", CBstr(u"DPI_PAGE_ID"), pVal); }
  HRESULT get_AnalysisItemId(LONG* pVal) override {
    return GetNumberProperty("get_AnalysisItemId", CBstr(u"DPI_ANALYSIS_ITEM_ID"), pVal);
  }
  // The page above has no setter, but the analysis item does, since it can still be chosen while
  // the item is virtual.
  HRESULT put_AnalysisItemId(LONG newVal) override {
    return PutNumber("put_AnalysisItemId", u"DPI_ANALYSIS_ITEM_ID", newVal);
  }
  HRESULT get_Row(LONG* pVal) override { return GetNumberProperty("get_Row", CBstr(u"DPI_POSITION_ROW"), pVal); }
  HRESULT put_Row(LONG newVal) override { return PutNumber("put_Row", u"DPI_POSITION_ROW", newVal); }
  HRESULT get_Column(LONG* pVal) override {
    return GetNumberProperty("get_Column", CBstr(u"DPI_POSITION_COLUMN"), pVal);
  }
  HRESULT put_Column(LONG newVal) override { return PutNumber("put_Column", u"DPI_POSITION_COLUMN", newVal); }
  HRESULT get_Height(LONG* pVal) override { return GetNumberProperty("get_Height", CBstr(u"DPI_HEIGHT"), pVal); }
  HRESULT put_Height(LONG newVal) override { return PutNumber("put_Height", u"DPI_HEIGHT", newVal); }
  HRESULT get_Width(LONG* pVal) override { return GetNumberProperty("get_Width", CBstr(u"DPI_WIDTH"), pVal); }
  HRESULT put_Width(LONG newVal) override { return PutNumber("put_Width", u"DPI_WIDTH", newVal); }

 private:
  // The member name serves only the trace; the column decides what is written. A setter that pairs
  // the wrong two would log one property and change another, so keep them matched. A wrapper
  // without an entity gives kNotAttached.
  HRESULT PutNumber(const char* member, const char16_t* column, LONG value) {
    const CLogRecord trace = WrapperTrace(member, this);
    if (!InnerEntity()) return kNotAttached;
    return InnerEntity()->PutFieldLong(CBstr(column), value);
  }
};
