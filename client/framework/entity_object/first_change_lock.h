#pragma once
// Entities without a lock column of their own (design steps, test
// parameters, the parts of a business-process model) take the server's
// lock themselves before the first change of a stored item: whether this is
// the first change is read under the entity's lock, and the lock is asked
// for with it let go (asking is a server call). A client-side check of a
// value changes nothing and asks for nothing.
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/system/critical_section.h"

inline HRESULT LockBeforeFirstChange(CQvBaseField& entity, PutOrigin origin) {
  if (origin == PutOrigin::kClientCheck) return S_OK;
  bool first = false;
  {
    const qv::sys::CriticalSectionLock guard(entity.EntityLock());
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    entity.get_Virtual(&isVirtual);
    first = isVirtual == VARIANT_FALSE && !entity.AnyModified();
  }
  if (!first) return S_OK;
  VARIANT_BOOL changed = VARIANT_FALSE;
  return entity.LockObject(&changed);
}
