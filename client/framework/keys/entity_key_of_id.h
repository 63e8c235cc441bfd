#pragma once
// The key an entity takes when it is given its id: the id may itself be a
// key text (an item of another domain, project, version or baseline), a
// number or, for types keyed by text, a text.
#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/object_type_table.h"
#include "platform/automation/variant.h"

// Sets the key and the id value (cleared first) of an entity of the type.
// An id that parses as a key text gives that key and its number as the
// id. Otherwise, for a numeric key type, a key in the session's domain and
// project on the type's table, or the placeholder key "$" of an entity
// without identity for the id -1; for a text key type no key. The failure
// of converting the id to the key type is returned, with no key and an
// empty id.
HRESULT MakeEntityKey(const VARIANT& id, const EntityTypeInfo& type, const CBstr& sessionDomain,
                      const CBstr& sessionProject, std::unique_ptr<CExtensibleID>& key, VARIANT* keyId);

// The key text of the item with the id in the type's table, in the domain,
// project, version or baseline of the base key text; empty when the base
// is not a key text.
CBstr SetIdInText(const CBstr& baseKeyText, const CBstr& type, LONG id);
