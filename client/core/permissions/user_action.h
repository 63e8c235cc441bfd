#pragma once
// Whether the connected user may perform a named user action of the
// project: the question the entity classes put to the project's action
// permissions before a change (favorites, content definitions, ...).
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

// The project's action permission asked with the user's own name (a
// member of group 0 may do everything). An empty name is granted. A
// failure to ask is returned as it is. The permission object is made over
// the link rather than asked of the connection: the connection's object
// lock comes before the factory and entity locks these checks run under.
HRESULT IsUserActionEnabled(const CRemApiLinkXPtr& link, const CBstr& name, bool& enabled);
