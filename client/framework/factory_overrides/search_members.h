#pragma once
// The two members of a searchable factory beside its search: a new search
// options object for the caller to fill, and whether the project's server
// searches the factory's table.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

// A new, empty search options object ("SearchOptions"), as IDispatch;
// E_POINTER for a null out argument, E_OUTOFMEMORY (and null) when it
// cannot be made.
HRESULT CreateSearchOptionsObject(IDispatch** options);

// VARIANT_TRUE when the open project's session counts the table among its
// text-searchable tables; VARIANT_FALSE, and S_OK, without a project.
HRESULT IsSearchableTable(const CRemApiLinkXPtr& link, const CBstr& table, VARIANT_BOOL* searchable);
