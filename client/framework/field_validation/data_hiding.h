#pragma once
// Data hiding: a field of a table that supports it reads as empty text for
// a user none of whose groups may see it, while the project's login
// parameter DATA_HIDING_MODE is "ON".
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/fields/system_fields.h"

// tableSupportsHiding: the entity's table is among the project's tables
// that support data hiding. Without a login or a session nothing is hidden.
bool IsHiddenField(CSystemFields& fields, const CRemApiLinkXPtr& link, const CBstr& column, bool tableSupportsHiding);
