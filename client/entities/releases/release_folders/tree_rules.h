#pragma once
// What the release tree's entities share when a field is put: names are
// stored without surrounding white space, and a move to another parent
// needs the user's action permission and makes the tree's root list its
// children again. Both are worked out before the entity's lock is taken
// (the permission and the root are asked of other objects).
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/qv_base_field.h"

// The value as a long, when it converts to one (a by-reference value is
// read through).
bool AsLong(const VARIANT& value, LONG& number);
// The text of the value without leading and trailing white space.
CBstr TrimmedText(const VARIANT& value);

// The entity's parent column is being put: when the new value and the
// stored one both convert to numbers and differ, a stored entity needs
// the action (else 1300 "You do not have the required permissions to
// execute this action."), and the tree's root drops its kept children.
// Nothing is asked when the parent stays.
HRESULT CheckTreeMove(CQvBaseField& entity, const CBstr& parentColumn, const VARIANT& value, const CBstr& action,
                      const CRemApiLinkXPtr& link);
