/*
 * Lets the paths and elements of a model use the model's lock in place of one of their own. Lock
 * and unlock requests travel as owner events, while the lock state is read from the model itself,
 * fetched by the id in the parent column. A change asks for the lock before the value is set.
 * After a post, OnPostAnswer stores the server's answer and OnPostedUnlocked sends it on with the
 * unlock request, so the two must run in that order.
 */
#include "client/entities/business_components/bp_models/bp_model_part_entity.h"

#include <mutex>

#include "client/framework/entity_object/first_change_lock.h"
#include "client/entities/business_components/bp_models/bp_model_support.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/system/critical_section.h"

HRESULT CBPModelPartBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  return qv::bp_models::ConnectionFactoryOf(link, u"BPM_MODELS", factory);
}

HRESULT CBPModelPartBase::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  // Sent with the part's lock let go: the model takes its own and calls
  // the server.
  CBstr text;
  return SendOwnerEvent(qv::bp_models::kLockOwner, text);
}

HRESULT CBPModelPartBase::UnLockObject() {
  // An unlock without a post has no server answer to hand over, so the text is empty.
  CBstr text;
  return SendOwnerEvent(qv::bp_models::kUnlockOwner, text);
}

HRESULT CBPModelPartBase::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  LONG modelId = 0;
  {
    // The entity lock covers only the reading of the parent id; it is let go before the model is
    // fetched and asked.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    const HRESULT hr = GetFieldLong(CBstr(columns_.parent), &modelId);
    if (FAILED(hr)) return hr;
  }
  CComPtr<IBaseFactory> models;
  HRESULT hr = qv::bp_models::ConnectionFactoryOf(link_, u"BPM_MODELS", &models);
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = modelId;
  CComPtr<IDispatch> model;
  if (FAILED(hr = models->get_Item(key, &model))) return hr;
  CComPtr<IObjectLockingSupport> locking;
  if (!model || FAILED(hr = model->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&locking)))) {
    // A fetch that succeeds but yields no model becomes E_FAIL, so "not locked" is never reported
    // as a success for it.
    return FAILED(hr) ? hr : E_FAIL;
  }
  return locking->get_IsLocked(locked);
}

HRESULT CBPModelPartBase::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  // If the lock is refused, the value is not set and the caller gets that error.
  if (const HRESULT hr = LockBeforeFirstChange(*this, origin); FAILED(hr)) return hr;
  return CQvBaseChildField::put_Field(name, value, wrapper, origin);
}

HRESULT CBPModelPartBase::OnPostAnswer(const CBstr& answer) {
  const std::lock_guard guard(answerLock_);
  postAnswer_ = answer;
  return S_OK;
}

HRESULT CBPModelPartBase::OnPostedUnlocked(HRESULT result) {
  result = CQvBaseChildField::OnPostedUnlocked(result);
  // After a failed post the model is sent no unlock request from here.
  if (FAILED(result)) return result;
  CBstr answer;
  {
    const std::lock_guard guard(answerLock_);
    // The answer is taken out and emptied under the mutex, so a later post cannot send it again;
    // the mutex is free before the model is called.
    answer = std::move(postAnswer_);
    postAnswer_ = CBstr();
  }
  const HRESULT told = SendOwnerEvent(qv::bp_models::kUnlockOwner, answer);
  // A failed unlock request replaces the result of a post that itself succeeded.
  return FAILED(told) ? told : result;
}

HRESULT CBPModelPartBase::RefreshWithAlerts() {
  const HRESULT hr = Refresh();
  ResetAlerts();
  return hr;
}

HRESULT CBPModelPartBase::LoadOwnAlerts(const CRemApiLinkXPtr&) {
  return qv::bp_models::LoadAlertData(*this, *this, columns_.table);
}
