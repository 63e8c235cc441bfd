#pragma once
// The id of a table's default subtype, from the project's customization
// (its Types, their GetDefaultSubtype of the table, that subtype's ID).
#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

// E_POINTER when an object on the way lacks the member asked for; the
// failure of the customization or of a call otherwise.
HRESULT DefaultSubtypeOf(CProjectData& project, const CRemApiLinkXPtr& link, const CBstr& table, CBstr& id);
