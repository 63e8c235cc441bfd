#pragma once
// The owner entries a keyed factory adds to its list requests, by the key
// template its class is built on:
//   simple-key: none;
//   owned, child, tree: BASELINE_ID when the owner's key names a baseline,
//     else VERSION_NUMBER when it names a version; then OWNER_ID unless the
//     key has no id (-1);
//   dependent: first OWNER_TYPE (the table of the owner's type code) when
//     the key has an id and the type is known, then the owned entries.
// And the number of rows such a list request asks for at a time.
#include "client/core/factories/object_type_table.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/framework/factory_overrides/override_classes.h"

void AddFetchRequestKeys(KeyTemplate keys, const CBstr& ownerKey, LONG ownerTypeCode, CFrec& request);

// The fetch size of the factory's type record; for a type without one the
// FetchRange setting. (The records are made before the ini file is read,
// so the setting reaches only the types that have none.)
LONG SimpleKeyFetchRange(const EntityTypeInfo* record);
