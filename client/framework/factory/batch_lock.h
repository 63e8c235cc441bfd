#pragma once
// The lock of every entity of a list with one server call (a factory's
// LockList). Each entity that takes part answers _IEntitySupportBatchLock:
// it hands over its own lock request and later reads its record of the
// answer. The request sent is a header record {TYPE, FIELDS} of the first
// entity that needs a lock, then one record per such entity with its own
// entries but TYPE and FIELDS (its KEY and VERSION); the server answers one
// record per locked entity, in the same order.
//
// No lock of the caller is held: each entity takes its own lock while it
// builds its request and while it applies its answer, so the list's
// entities are never locked all at once.
#include <functional>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/hresult.h"

// Sends the whole request with the server's lock call; a failure is the
// caller's error as it is to be returned.
using BatchLockSender = std::function<HRESULT(const CBstr& request, CBstr& answer)>;

// S_FALSE and nothing sent for an empty list. Every entity must be of the
// table (compared without regard to case), else E_INVALIDARG; an item
// without the entity's batch-lock face is E_NOINTERFACE; both before
// anything is sent. When no entity needs a lock nothing is sent and the
// last entity's answer is returned. Otherwise every locked entity reads its
// record of the answer, also after another one failed; the last failure is
// returned (S_OK when there is none).
HRESULT LockEntitiesOfList(const CBstr& table, IList* entities, const BatchLockSender& send);
