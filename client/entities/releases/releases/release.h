#pragma once
// CRelease: the automation object of a release: the entity faces with
// IRelease2 as its own face (IRelease and IBaseFieldExMail below it), the
// release as a node of the release tree whose children are its cycles
// (ISysTreeNode2, type 2) and ISysTreeNodeInternal, whose ClearChildNodes
// drops the kept cycles (as Refresh does).
#include "client/entities/releases/releases/release_entity.h"
#include "client/entities/releases/release_folders/tree_members.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"
#include "client/idl/releases.h"

inline constexpr CLSID kReleaseClsid = EntityClasses::Release.clsid;

class CRelease : public CQvChildField<CRelease, CQvBaseRelease, IRelease2, &kReleaseClsid, CTreeNodeFace>,
                 public ISysTreeNodeInternal,
                 private CReleaseTreeMembers<CRelease> {
  friend CReleaseTreeMembers<CRelease>;
  using Base = CQvChildField<CRelease, CQvBaseRelease, IRelease2, &kReleaseClsid, CTreeNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CRelease)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IRelease, IRelease2)
    QV_INTERFACE_AS(IBaseFieldExMail, IRelease2)
    QV_INTERFACE(ISysTreeNodeInternal)
  QV_INTERFACE_MAP_END()

  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override {
    return MailNode(SendTo, SendCc, Option, Subject, Comment);
  }
  HRESULT get_StartDate(DATE* pVal) override { return GetDate("get_StartDate", u"REL_START_DATE", pVal); }
  HRESULT put_StartDate(DATE newVal) override { return PutDate("put_StartDate", u"REL_START_DATE", newVal); }
  HRESULT get_EndDate(DATE* pVal) override { return GetDate("get_EndDate", u"REL_END_DATE", pVal); }
  HRESULT put_EndDate(DATE newVal) override { return PutDate("put_EndDate", u"REL_END_DATE", newVal); }
  HRESULT get_Status(BSTR* pVal) override { return GetTextProperty("get_Status", CBstr(u"REL_STATUS"), pVal); }
  HRESULT put_Status(BSTR newVal) override { return PutTextProperty("put_Status", CBstr(u"REL_STATUS"), newVal); }
  HRESULT get_CycleFactory(IDispatch** pVal) override;
  HRESULT get_Parent(IDispatch** pVal) override { return ParentNode(pVal); }
  HRESULT DaysLeft(LONG* pVal) override { return DaysLeftOfPeriod(pVal); }
  HRESULT get_ReleaseManagementInfo(IDispatch** pVal) override { return ManagementInfoOfPeriod(pVal); }
  HRESULT get_MilestoneFactory(IDispatch** pVal) override;
  HRESULT get_ScopeItemFactory(IDispatch** pVal) override;
  HRESULT get_HasScopeItems(VARIANT_BOOL* pVal) override;
  HRESULT get_HasMilestones(VARIANT_BOOL* pVal) override;
  HRESULT RescheduleTimePeriod(DATE newStartDate, DATE newEndDate) override;
  // Drops the kept cycles first.
  HRESULT Refresh() override;

  // ---- ISysTreeNode2: a release grows through its factories only.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

  // ---- ISysTreeNodeInternal
  HRESULT ClearChildNodes() override;

 private:
  HRESULT NewOwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory);
};
