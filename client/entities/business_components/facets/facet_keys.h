#pragma once
// The key text of a related entity seen from an entity's own key: the
// same domain, project and baseline or version, with another table and
// id. Components, facets and steps find one another this way, so that an
// item of a baseline reaches the items of that baseline.
#include "client/core/text/cbstr.h"
#include "platform/automation/variant.h"

// The key as a variant: the related key text, or the bare id when the own
// key is no entity key. The caller clears it.
VARIANT RelatedKey(const CBstr& ownKey, const CBstr& table, LONG id);
