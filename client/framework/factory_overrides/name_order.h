#pragma once
// The filter text of a child or tree factory's list, sorted by the class's
// name column: the factory's filter regenerates the text with the name
// column as the first sort key when no field of it sorts already. A text
// the filter leaves alone (empty, "[empty]"-like texts it skips) and an
// empty column keep the text as it came. A failure of the filter is
// returned and the text is kept.
#include "client/core/text/cbstr.h"
#include "client/framework/factory/base_factory.h"

HRESULT OrderByNameColumn(CBaseFactory& factory, std::u16string_view nameColumn, CBstr& filter);
