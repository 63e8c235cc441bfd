#pragma once
// CBug: the automation object of a defect over its entity (CQvBaseBug).
// Late-bound clients know its faces at these positions, which the class
// registers in this order: IBug2 (0), ILinkable, IAuditable, IBaseField2,
// IBaseField3, IBaseField4, IAlertable2Dispatch, IMailableEntity. It takes
// part in its factory's lock of a whole list. Its members hand the call to
// the defect; it takes no lock of its own.
#include "client/entities/defects/bugs/bug_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/entity_object/entity_batch_lock.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/defects.h"

namespace qv::defects {

inline constexpr CLSID kBugClsid = EntityClasses::Bug.clsid;

class CBug : public CQvSimpleKeyField<CBug, CQvBaseBug, IBug2, &kBugClsid>,
             public CLinkableEntityFace<CBug>,
             public CAuditableEntityFace<CBug>,
             public CAlertableEntityFaces<CBug>,
             public CMailableEntityFace<CBug>,
             public CEntitySupportBatchLockFace<CBug> {
  using Base = CQvSimpleKeyField<CBug, CQvBaseBug, IBug2, &kBugClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBug)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, IBug2)
    QV_INTERFACE_AS(IBug, IBug2)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IAlertable2Dispatch)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE(_IEntitySupportBatchLock)
  QV_INTERFACE_MAP_END()

  CBug();

  static const CBstr& HasLinkageColumn();
  // The faces the class gives error information for.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IBaseField / IBaseFieldExMail ----------------------------------------
  // The fields read again, and the alerts on their next use.
  HRESULT Refresh() override;
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;

  // ---- IBug ------------------------------------------------------------------
  HRESULT get_Status(BSTR* pVal) override { return GetTextProperty("get_Status", u"BG_STATUS", pVal); }
  HRESULT put_Status(BSTR newVal) override { return PutTextProperty("put_Status", u"BG_STATUS", newVal); }
  HRESULT get_Project(BSTR* pVal) override { return GetTextProperty("get_Project", u"BG_PROJECT", pVal); }
  HRESULT put_Project(BSTR newVal) override { return PutTextProperty("put_Project", u"BG_PROJECT", newVal); }
  HRESULT get_Summary(BSTR* pVal) override { return GetTextProperty("get_Summary", u"BG_SUMMARY", pVal); }
  HRESULT put_Summary(BSTR newVal) override { return PutTextProperty("put_Summary", u"BG_SUMMARY", newVal); }
  HRESULT get_Priority(BSTR* pVal) override { return GetTextProperty("get_Priority", u"BG_PRIORITY", pVal); }
  HRESULT put_Priority(BSTR newVal) override { return PutTextProperty("put_Priority", u"BG_PRIORITY", newVal); }
  HRESULT get_DetectedBy(BSTR* pVal) override {
    return GetTextProperty("get_DetectedBy", u"BG_DETECTED_BY", pVal);
  }
  HRESULT put_DetectedBy(BSTR newVal) override {
    return PutTextProperty("put_DetectedBy", u"BG_DETECTED_BY", newVal);
  }
  HRESULT get_AssignedTo(BSTR* pVal) override {
    return GetTextProperty("get_AssignedTo", u"BG_RESPONSIBLE", pVal);
  }
  HRESULT put_AssignedTo(BSTR newVal) override {
    return PutTextProperty("put_AssignedTo", u"BG_RESPONSIBLE", newVal);
  }
  // A null out pointer is the entity's to answer.
  HRESULT get_HasChange(VARIANT_BOOL* pVal) override;
  HRESULT FindSimilarBugs(LONG SimilarityRatio, IList** pList) override;
  HRESULT get_ChangeLinks(IList** pVal) override;
  // ---- IBug2 -----------------------------------------------------------------
  // Answered from what the defect holds: no server link is needed.
  HRESULT get_SubjectId(LONG* pSubjectId) override;
};

}  // namespace qv::defects
