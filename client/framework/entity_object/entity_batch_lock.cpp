// The entity's part in a lock its factory takes for a whole list: the same
// request and answer as the entity's own lock, sent by the factory.
#include "client/framework/entity_object/entity_batch_lock.h"

#include "client/framework/entity_object/entity_services.h"

HRESULT CQvBaseField::GetBatchLockRequest(CBstr& request) {
  request = CBstr();
  const qv::sys::CriticalSectionLock guard(lock_);
  return services_.BuildEntityLockRequest(*this, request);
}

HRESULT CQvBaseField::ApplyBatchLockAnswer(const CBstr& answer, VARIANT_BOOL* refreshed) {
  if (refreshed) *refreshed = VARIANT_FALSE;
  const qv::sys::CriticalSectionLock guard(lock_);
  bool changed = false;
  const HRESULT hr = services_.ApplyEntityLockAnswer(*this, answer, changed);
  if (SUCCEEDED(hr) && refreshed) *refreshed = changed ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}
