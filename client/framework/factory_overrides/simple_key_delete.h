#pragma once
// The removal of a keyed factory's rows on the server
// ("DeleteSimpleKeyEntity"): TABLE_NAME and IDS (the ids, joined by ","),
// sent over the factory's link. The answer's first record goes into
// answer and its IDS, the ids the server really removed, into removed
// (empty when the answer names none). A server failure is the factory's
// error, with the server's text kept; removed and answer are then empty.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/framework/factory/base_factory.h"

HRESULT DeleteSimpleKeyEntity(CBaseFactory& factory, const CBstr& ids, CBstr& removed, CFrec& answer);

// A generic record call of the server interface over the factory's link
// ("GetSimpleKeyEntity", "DeleteSimpleKeyEntity", ...); a failure thrown
// by the link or the server becomes the factory's error.
HRESULT CallGenericRecord(CBaseFactory& factory, const CBstr& function, const CFrec& request, CBstr& answer);
