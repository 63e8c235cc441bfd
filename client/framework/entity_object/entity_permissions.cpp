// What the customization's permissions say of an item, asked through the
// entity's services.
#include "client/framework/entity_object/qv_base_field.h"

HRESULT CQvBaseField::_GetEntityOwner(IDispatch* item, CBstr& owner) {
  owner = CBstr();
  // The owner is read from the item's own fields: there is none to read.
  if (!item) return E_POINTER;
  return services_.EntityOwner(item, owner);
}

HRESULT CQvBaseField::_VerifyRemoveItem(IDispatch* item, const CBstr& table) {
  return services_.VerifyRemoveItem(item, table);
}
