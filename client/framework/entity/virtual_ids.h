#pragma once
// The temporary ids of entities that exist only on the client until they
// are posted: per entity type code -10, -11, -12 and so on, for the life of
// the process.
#include "platform/automation/types.h"

// Thread-safe.
LONG NextVirtualId(LONG typeCode);
