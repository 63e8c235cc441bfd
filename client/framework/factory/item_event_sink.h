#pragma once
// Where a factory and its entities' services send the item events: the
// connection that owns the link, whose sinks get them.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

class CQvConnection;

// The connection whose sinks get the item events; null when it is gone.
CQvConnection* ConnectionOf(const CRemApiLinkXPtr& link);

// An item event the sinks may refuse (deleting, updating an item), with
// the table's name and the item (borrowed for the call); true when no sink
// refused it or no connection is there to ask.
bool FireVetoableItemEvent(const CRemApiLinkXPtr& link, DISPID event, const CBstr& table, IDispatch* item);
