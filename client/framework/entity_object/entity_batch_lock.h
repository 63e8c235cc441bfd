#pragma once
// The entity's face for a lock its factory takes for a whole list with one
// server call (the factory's LockList): the entity hands over its lock
// request and then reads its own record of the answer. Only code of the
// client asks for it; scripts never see it.
//
// W is the entity's automation object (built on CQvSimpleKeyField, or any
// class whose InnerEntity() gives the CQvBaseField and which defines
// kNotAttached); it derives from the face and lists _IEntitySupportBatchLock
// in its interface map. The members take the entity's lock, as each of the
// entity's own members does.
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/bstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

struct _IEntitySupportBatchLock : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("612E531F-3AD8-4E73-B94A-53A1C9D47E55");

  // S_OK with the entity's lock request record; S_FALSE and no text when
  // the entity needs no lock (new, virtual, of a type never locked, or its
  // own lock still held).
  virtual HRESULT GetBatchLockRequest(BSTR* pRequest) = 0;
  // Applies the entity's record of the lock answer; the result is that of
  // applying it (10720 when another user holds the lock). pResult, when
  // given, tells whether the server's fresh values replaced the entity's.
  virtual HRESULT ApplyBatchLockAnswer(BSTR Answer, VARIANT_BOOL* pResult) = 0;

 protected:
  ~_IEntitySupportBatchLock() = default;
};

template <class W>
class CEntitySupportBatchLockFace : public _IEntitySupportBatchLock {
 public:
  HRESULT GetBatchLockRequest(BSTR* pRequest) override {
    if (!pRequest) return E_POINTER;
    *pRequest = nullptr;
    CQvBaseField* entity = static_cast<W&>(*this).InnerEntity();
    if (!entity) return W::kNotAttached;
    CBstr request;
    const HRESULT hr = entity->GetBatchLockRequest(request);
    if (hr == S_OK) *pRequest = request.AllocSysString();
    return hr;
  }
  HRESULT ApplyBatchLockAnswer(BSTR Answer, VARIANT_BOOL* pResult) override {
    if (pResult) *pResult = VARIANT_FALSE;
    CQvBaseField* entity = static_cast<W&>(*this).InnerEntity();
    if (!entity) return W::kNotAttached;
    return entity->ApplyBatchLockAnswer(CBstr(Answer), pResult);
  }

 protected:
  ~CEntitySupportBatchLockFace() = default;
};
