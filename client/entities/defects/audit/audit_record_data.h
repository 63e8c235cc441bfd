/*
 * Keeps four strings that are written and read one at a time through Put and Get. The record
 * factory reads them through IAuditRecordData and not through this class, so another object with
 * that interface serves as well. Each call locks on its own: a reader taking the four texts in
 * turn can see a mix if another thread writes between its calls.
 */
#pragma once
// CAuditRecordData (class AuditRecordData, "ReRezIre80.AuditRecordData"):
// the four texts of a custom audit event a script reports through the
// record factory's AddAuditRecord or UpdateAuditRecord. Empty when made;
// its members get and put them without checks, under the object's lock.
#include <mutex>

#include "client/core/text/cbstr.h"
#include "client/idl/audit.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CAuditRecordData : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CAuditRecordData, &CLSID_AuditRecordData>,
                         public IDispatchImpl<IAuditRecordData>,
                         public ISupportErrorInfoImpl<&IID_IAuditRecordData> {
 public:
  QV_INTERFACE_MAP_BEGIN(CAuditRecordData)
    QV_INTERFACE(IAuditRecordData)
    QV_INTERFACE_AS(IDispatch, IAuditRecordData)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT get_Action(BSTR* pVal) override { return Get(action_, pVal); }
  HRESULT put_Action(BSTR newVal) override { return Put(action_, newVal); }
  HRESULT get_EntityID(BSTR* pVal) override { return Get(entityId_, pVal); }
  HRESULT put_EntityID(BSTR newVal) override { return Put(entityId_, newVal); }
  HRESULT get_EntityType(BSTR* pVal) override { return Get(entityType_, pVal); }
  HRESULT put_EntityType(BSTR newVal) override { return Put(entityType_, newVal); }
  HRESULT get_Description(BSTR* pVal) override { return Get(description_, pVal); }
  HRESULT put_Description(BSTR newVal) override { return Put(description_, newVal); }

 private:
  // Allocates a new BSTR for each call, which the caller must free.
  HRESULT Get(const CBstr& text, BSTR* out) {
    if (!out) return E_POINTER;
    const std::lock_guard guard(lock_);
    *out = text.AllocSysString();
    return S_OK;
  }
  // Takes an action without the CA_ prefix too; the record factory tests it when the event is
  // sent.
  HRESULT Put(CBstr& text, BSTR value) {
    const std::lock_guard guard(lock_);
    text = CBstr(value);
    return S_OK;
  }

  // One lock serves all four texts; Get and Put hold it only while they copy or replace one.
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "audit record data"};
  CBstr action_;
  CBstr entityId_;
  CBstr entityType_;
  CBstr description_;
};
