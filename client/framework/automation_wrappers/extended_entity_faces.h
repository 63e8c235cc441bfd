/*
 * Turns COM calls on an automation object into calls on its entity's parts or on the installed
 * records service. Each face casts itself to W, and its private helper opens the trace, turns away
 * an object without an entity and passes on the server link; only get_HasLinkage goes through W's
 * own column reader instead. Out pointers are checked and cleared before the entity is looked at,
 * so a detached object still leaves null or zero behind. The faces hold no state of their own: the
 * entity and the link come from W on each call.
 */
#pragma once
// Faces that entity classes add after the wrapper template's: the links of
// the entity (ILinkable), its audit records (IAuditable), and its alerts
// and follow-up flag (IAlertable2 with IAlertable, IFollowUpManager, and
// IAlertable2Dispatch for late-bound clients). W is the automation class
// built on CQvSimpleKeyField; it registers the dual faces for late binding
// in its own order and lists every face in its interface map.
//
// The links and alerts are parts of the entity class (W::Entity derives
// from ILinkableEntity or IAlertAndFollowUpManager, entity_parts.h); the
// audit records come from the records subsystem's service. As everywhere
// in the wrappers, out slots are cleared before the call.
#include <memory>
#include <type_traits>

#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/idl/entity_ex_faces.h"
#include "platform/com/dispatch_impl.h"

// W names the column that says whether an entity is linked
// (static const CBstr& HasLinkageColumn()).
template <class W>
class CLinkableEntityFace : public IDispatchImpl<ILinkable> {
 public:
  HRESULT get_BugLinkFactory(IDispatch** pVal) override {
    return Forward("get_BugLinkFactory", pVal,
                   [](W&, ILinkableEntity& part, const CRemApiLinkXPtr& link, IDispatch** out) {
                     return part.GetBugLinkFactory(out, link);
                   });
  }
  HRESULT get_LinkFactory(IDispatch** pVal) override {
    return Forward("get_LinkFactory", pVal,
                   [](W&, ILinkableEntity& part, const CRemApiLinkXPtr& link, IDispatch** out) {
                     return part.GetLinkFactory(out, link);
                   });
  }
  HRESULT get_HasLinkage(VARIANT_BOOL* pVal) override {
    // Answered from the column W names, not from the entity's ILinkableEntity part, so none of
    // Forward's steps run here.
    return static_cast<W&>(*this).GetFlagProperty("get_HasLinkage", W::HasLinkageColumn(), pVal);
  }
  HRESULT get_HasOthersLinkage(VARIANT_BOOL* pVal) override {
    return Forward("get_HasOthersLinkage", pVal,
                   [](W& self, ILinkableEntity& part, const CRemApiLinkXPtr& link, VARIANT_BOOL* out) {
                     // The one link member that needs self: the part wants the automation object
                     // as well as the link, which is why Forward hands W to its callbacks.
                     return part.GetHasOthersLinkage(out, self.AutomationObject(), link);
                   });
  }

 protected:
  // Protected and not virtual: nobody can delete the object through a face pointer, so its
  // lifetime stays with the automation object.
  ~CLinkableEntityFace() = default;

 private:
  // Out is deduced from the caller's slot: IDispatch* is cleared to null, VARIANT_BOOL to 0, which
  // is VARIANT_FALSE. The callback puts the arguments into the order the part's method takes.
  template <class Out, class Call>
  HRESULT Forward(const char* member, Out* out, Call call) {
    // Asserted in the body and not at class scope, because W is still incomplete while this face
    // is being instantiated as its base.
    static_assert(std::is_base_of_v<ILinkableEntity, typename W::Entity>, "the entity class carries its links");
    W& self = static_cast<W&>(*this);
    // Opened before the pointer check, so that a call refused with E_POINTER is traced too.
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!out) return E_POINTER;
    *out = Out{};
    if (!self.InnerEntity()) return W::kNotAttached;
    return call(self, static_cast<ILinkableEntity&>(*self.InnerEntity()), self.ServerLink(), out);
  }
};

// Unlike the link and alert faces, this one needs no extra base on W::Entity: the entity goes to
// the service as a CQvBaseField.
template <class W>
class CAuditableEntityFace : public IDispatchImpl<IAuditable> {
 public:
  HRESULT get_AuditRecordFactory(IDispatch** pVal) override {
    return Forward("get_AuditRecordFactory", pVal, &IEntityRecordsService::AuditRecordFactory);
  }
  HRESULT get_AuditPropertyFactory(IDispatch** pVal) override {
    return Forward("get_AuditPropertyFactory", pVal, &IEntityRecordsService::AuditPropertyFactory);
  }

 protected:
  ~CAuditableEntityFace() = default;

 private:
  using Getter = HRESULT (IEntityRecordsService::*)(CQvBaseField&, const CRemApiLinkXPtr&, IDispatch**);
  // Both audit factories have the same signature, so a member pointer picks the service method;
  // being virtual, it reaches the installed implementation.
  HRESULT Forward(const char* member, IDispatch** out, Getter getter) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    // The local reference keeps the service alive through the call below even if it is uninstalled
    // meanwhile. It is fetched after the entity check, so a detached object answers kNotAttached
    // whether or not a service is installed.
    const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
    if (!service) return REGDB_E_CLASSNOTREG;
    return ((*service).*getter)(*self.InnerEntity(), self.ServerLink(), out);
  }
};

// The alert members of IAlertable2 and IAlertable2Dispatch share their
// bodies: the dispatch face's flags are VARIANT_BOOL, the custom face's
// BOOL.
template <class W>
class CAlertableEntityFaces : public IAlertable2, public IFollowUpManager, public IDispatchImpl<IAlertable2Dispatch> {
 public:
  // ---- IAlertable / IAlertable2Dispatch (one body each) -------------------
  HRESULT DeleteAlert(VARIANT IDs) override {
    return Call("DeleteAlert", [&](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) {
      return alerts.DeleteAlert(IDs, link, 0);
    });
  }
  HRESULT CleanAllAlerts() override {
    return Call("CleanAllAlerts",
                [](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) { return alerts.CleanAllAlerts(link); });
  }
  HRESULT GetAlert(LONG ID, IDispatch** pAlert) override {
    if (!Cleared(pAlert)) return TracedPointerError("GetAlert");
    return Call("GetAlert", [&](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) {
      return alerts.GetAlert(ID, pAlert, link);
    });
  }
  HRESULT AddAlert(BSTR ChangedEntityType, LONG ChangedEntityID, BSTR alertSubject, BSTR alertDescription,
                   IDispatch** pAlert) override {
    if (!Cleared(pAlert)) return TracedPointerError("AddAlert");
    return Call("AddAlert", [&](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) {
      return alerts.AddAlert(CBstr(ChangedEntityType), ChangedEntityID, CBstr(alertSubject),
                             CBstr(alertDescription), pAlert, link);
    });
  }
  HRESULT GetAlertList(BOOL NeedRefresh, IList** pList) override { return AlertList(NeedRefresh != 0, pList); }
  // BOOL and VARIANT_BOOL are different integer types, so the two interfaces need an overload
  // each. Any nonzero value means true: both 1 and -1 ask for a refresh.
  HRESULT GetAlertList(VARIANT_BOOL NeedRefresh, IList** pList) override {
    return AlertList(NeedRefresh != VARIANT_FALSE, pList);
  }
  HRESULT HasAlerts(BOOL* pResult) override { return Flag("HasAlerts", pResult, &IAlertAndFollowUpManager::HasAlerts); }
  HRESULT HasAlerts(VARIANT_BOOL* pResult) override {
    return Flag("HasAlerts", pResult, &IAlertAndFollowUpManager::HasAlerts);
  }
  HRESULT HasNewAlerts(BOOL* pResult) override {
    return Flag("HasNewAlerts", pResult, &IAlertAndFollowUpManager::HasNewAlerts);
  }
  HRESULT HasNewAlerts(VARIANT_BOOL* pResult) override {
    return Flag("HasNewAlerts", pResult, &IAlertAndFollowUpManager::HasNewAlerts);
  }

  // ---- IFollowUpManager ------------------------------------------------------
  HRESULT GetFollowUp(DATE* FollowUpDate, BSTR* Description) override {
    // Both pointers are checked before either is written, so one null argument leaves the other
    // slot untouched.
    if (!FollowUpDate || !Description) return TracedPointerError("GetFollowUp");
    *FollowUpDate = 0;
    *Description = nullptr;
    return Call("GetFollowUp", [&](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) {
      DATE date = 0;
      CBstr text;
      const HRESULT hr = alerts.GetFollowUp(&date, text, link);
      // The part fills locals, so a failure leaves the caller with date 0 and a null description,
      // whatever the part had written. The BSTR is allocated only after success, and by COM's
      // rules the caller frees it.
      if (FAILED(hr)) return hr;
      *FollowUpDate = date;
      *Description = text.AllocSysString();
      return hr;
    });
  }
  HRESULT SetFollowUp(DATE FollowUpDate, BSTR Description) override {
    return Call("SetFollowUp", [&](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) {
      return alerts.SetFollowUp(FollowUpDate, CBstr(Description), link);
    });
  }
  HRESULT CancelFollowUp() override {
    return Call("CancelFollowUp",
                [](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) { return alerts.CancelFollowUp(link); });
  }
  HRESULT HasFollowUp(BOOL* pResult) override {
    return Flag("HasFollowUp", pResult, &IAlertAndFollowUpManager::HasFollowUp);
  }
  HRESULT IsFollowUpOverdue(BOOL* pResult) override {
    return Flag("IsFollowUpOverdue", pResult, &IAlertAndFollowUpManager::IsFollowUpOverdue);
  }

 protected:
  ~CAlertableEntityFaces() = default;

 private:
  using FlagGetter = HRESULT (IAlertAndFollowUpManager::*)(bool*, const CRemApiLinkXPtr&);

  // Runs the body before returning, which is what lets the lambdas capture the caller's arguments
  // by reference. Out pointers are not seen here: members that have them must check and clear them
  // first.
  template <class Body>
  HRESULT Call(const char* member, Body body) {
    static_assert(std::is_base_of_v<IAlertAndFollowUpManager, typename W::Entity>,
                  "the entity class carries its alerts");
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return body(static_cast<IAlertAndFollowUpManager&>(*self.InnerEntity()), self.ServerLink());
  }
  // False means a null slot, with nothing written; true means the slot now holds null and may be
  // passed on.
  template <class Out>
  static bool Cleared(Out** out) {
    if (!out) return false;
    *out = nullptr;
    return true;
  }
  // Pointer errors return before Call opens its trace, so this opens one under the same member
  // name.
  HRESULT TracedPointerError(const char* member) {
    const CLogRecord trace = WrapperTrace(member, &static_cast<W&>(*this));
    return E_POINTER;
  }
  HRESULT AlertList(bool needRefresh, IList** pList) {
    if (!Cleared(pList)) return TracedPointerError("GetAlertList");
    return Call("GetAlertList", [&](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) {
      return alerts.GetAlertList(needRefresh, pList, link);
    });
  }
  // The custom face answers TRUE (1), the dispatch face VARIANT_TRUE.
  template <class Out>
  HRESULT Flag(const char* member, Out* out, FlagGetter getter) {
    // Shared by the BOOL and VARIANT_BOOL members.
    if (!out) return TracedPointerError(member);
    *out = 0;
    return Call(member, [&](IAlertAndFollowUpManager& alerts, const CRemApiLinkXPtr& link) {
      // The part answers a C++ bool, which must not be written straight into the wider slot.
      bool flag = false;
      const HRESULT hr = (alerts.*getter)(&flag, link);
      // For a true flag a VARIANT_BOOL slot gets -1 and a BOOL slot 1. If the getter fails, the
      // slot keeps its 0 even when the flag was set.
      if (SUCCEEDED(hr) && flag) *out = std::is_same_v<Out, VARIANT_BOOL> ? Out(VARIANT_TRUE) : Out(TRUE);
      return hr;
    });
  }
};
