// The connection's item events around an entity's post: a sink may refuse
// the post of an item the server holds; after the post the sinks learn
// that the item was created or changed.
#include "client/framework/entity_object/qv_base_field.h"

HRESULT CQvBaseField::CheckUpdatingItem(IDispatch* wrapper) {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (virtual_ || !wrapper) return S_OK;
  if (services_.FireUpdatingItem(TableName(), wrapper)) return S_OK;
  return Fail(1800, u"This method is disabled by event handler.");
}

void CQvBaseField::FirePosted(bool created, IDispatch* wrapper) {
  if (!wrapper) return;
  if (created) {
    services_.FireAddItem(TableName(), wrapper);
  } else {
    services_.FireUpdateItem(TableName(), wrapper);
  }
}
