#pragma once
// The set-up of an entity a keyed factory makes: an entity of the owned
// shapes (owned, child, tree, dependent) gets its default subtype and, when
// it is new, the factory's owner id (-1 for a factory without owner) in its
// owner column; any other entity its default subtype only. Runs under the
// factory's lock, then the entity's.
#include "client/core/link/server_link.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/factory/base_factory.h"

HRESULT SetupEntity(CBaseFactory& factory, CQvBaseField& entity, const CRemApiLinkXPtr& link);
