/*
 * Turns the weak service reference into a strong one under the lock, and makes the error only
 * after the lock is released.
 */
#include "client/entities/customization/service_slot.h"

#include "client/core/errors/global_errors.h"

namespace qv::customization {

HRESULT ServiceSlot::Get(std::shared_ptr<ICustomizationService>& service) const {
  {
    const std::lock_guard guard(lock_);
    service = service_.lock();
  }
  return service ? S_OK : Global::MakeQvError(5010, 219u, IID_NULL, IID_NULL);
}

}  // namespace qv::customization
