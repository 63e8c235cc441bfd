/*
 * Sets a set-up's changed flag through a weak reference, locked first so the flag outlives the
 * store.
 */
#include "client/entities/customization/rbt/rbt_change_mark.h"

#include "client/core/errors/global_errors.h"

namespace qv::customization::rbt {

HRESULT MarkChanged(const ChangeMarkRef& mark) {
  const ChangeMark held = mark.lock();
  if (!held) return Global::MakeQvError(5010, 219u, IID_NULL, IID_NULL);
  held->store(true);
  return S_OK;
}

}  // namespace qv::customization::rbt
