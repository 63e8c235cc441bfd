#pragma once
// The answer of "RescheduleTimePeriod" for an entity of release planning:
// records of other tables (entities the server moved along) go to their
// factories' answer intake; the FIELDS of the entity's own records are
// handed back for the entity to keep.
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

HRESULT TakeRescheduleAnswer(const CRemApiLinkXPtr& link, const CBstr& ownTable, const CBstr& answer,
                             std::vector<CBstr>& ownFields);
