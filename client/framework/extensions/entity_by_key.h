#pragma once
// The entity an entity key names, where the object model holds a key
// rather than an entity (coverage, comparison, version control,
// baselines): asked of the factory of the key's table on the link.
#include "client/core/entities/entity_key.h"
#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"

// The factory's failure when the link has no factory of the key's table;
// else what the factory's item of the key's text answers.
HRESULT GetEntityByExtensibleKey(const CExtensibleID& key, CRemApiLinkXPtr& link, IDispatch** entity);
