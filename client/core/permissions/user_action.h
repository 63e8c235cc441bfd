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

// Whether one of the user's groups may change the field of the table beyond
// the items its members own: the action permission's question on a field
// (CActionPermission::CanModifyFieldNotOwnerOnly), asked over the link as
// above. A missing project store is returned as its error.
HRESULT IsFieldChangeEnabled(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& field, bool& enabled);
