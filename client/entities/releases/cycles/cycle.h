/*
 * Puts the automation calls of a cycle on top of inherited helpers, so that little more than
 * column names is decided here. Dates and status go to the property helpers with the RCYC_ column
 * they stand for. Mail, parent, days left and management info go to the release tree members, and
 * the conversion and the tree answers have bodies in the source file. The object itself keeps no
 * fields.
 */
#pragma once
// CCycle: the automation object of a cycle: the entity faces with ICycle
// as its own face (IBaseFieldExMail below it), IConvertToTestSet, and the
// cycle as a leaf of the release tree (ISysTreeNode2, type 3: no
// children, "Node has no children." for any child).
#include "client/entities/releases/cycles/cycle_entity.h"
#include "client/entities/releases/release_folders/tree_members.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"
#include "client/idl/releases.h"

inline constexpr CLSID kCycleClsid = EntityClasses::Cycle.clsid;

class CCycle : public CQvChildField<CCycle, CQvBaseCycle, ICycle, &kCycleClsid>,
               public IDispatchImpl<IConvertToTestSet>,
               public ISysTreeNodeInternal,
               private CReleaseTreeMembers<CCycle> {
  // The tree members are a private base, so code in that base may neither cast to CCycle nor reach
  // its non-public members without this grant.
  friend CReleaseTreeMembers<CCycle>;
  using Base = CQvChildField<CCycle, CQvBaseCycle, ICycle, &kCycleClsid>;

 public:
  // IConvertToTestSet names the dispatch base its pointer is taken from, because the class has
  // other bases of its own beside it.
  QV_INTERFACE_MAP_BEGIN(CCycle)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, ICycle)
    QV_INTERFACE_AS(IConvertToTestSet, IDispatchImpl<IConvertToTestSet>)
    QV_INTERFACE(ISysTreeNodeInternal)
  QV_INTERFACE_MAP_END()

  CCycle() { RegisterDualFace(static_cast<IDispatchImpl<IConvertToTestSet>*>(this)); }

  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override {
    return MailNode(SendTo, SendCc, Option, Subject, Comment);
  }
  // Getter and setter must name the same column. A mismatch would still compile, since the column
  // is plain text to the helpers.
  HRESULT get_StartDate(DATE* pVal) override { return GetDate("get_StartDate", u"RCYC_START_DATE", pVal); }
  HRESULT put_StartDate(DATE newVal) override { return PutDate("put_StartDate", u"RCYC_START_DATE", newVal); }
  HRESULT get_EndDate(DATE* pVal) override { return GetDate("get_EndDate", u"RCYC_END_DATE", pVal); }
  HRESULT put_EndDate(DATE newVal) override { return PutDate("put_EndDate", u"RCYC_END_DATE", newVal); }
  HRESULT get_Status(BSTR* pVal) override { return GetTextProperty("get_Status", CBstr(u"RCYC_STATUS"), pVal); }
  HRESULT put_Status(BSTR newVal) override { return PutTextProperty("put_Status", CBstr(u"RCYC_STATUS"), newVal); }
  HRESULT get_Parent(IDispatch** pVal) override { return ParentNode(pVal); }
  HRESULT DaysLeft(LONG* pVal) override { return DaysLeftOfPeriod(pVal); }
  HRESULT get_ReleaseManagementInfo(IDispatch** pVal) override { return ManagementInfoOfPeriod(pVal); }
  HRESULT ConvertEntityToTestSet(INT TSFolderFatherId, BSTR TSFolderName, BSTR TestFilter, BSTR GroupBy,
                                 LONG* pTestSetFolderId) override;

  // ---- ISysTreeNode2: a leaf.
  HRESULT get_Type(LONG* pVal) override;
  // Gives a null node and E_NOTIMPL, as FindChildNode does; a null out pointer is tolerated.
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

  // ---- ISysTreeNodeInternal: nothing kept to drop.
  HRESULT ClearChildNodes() override { return S_OK; }
};
