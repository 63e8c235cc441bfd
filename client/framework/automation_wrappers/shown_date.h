#pragma once
// A date property of an automation object read as its own get_Field shows
// the column (through the entity's field rules, with the object as the
// item), so that a creation date reads the same through the property and
// through Field. The libraries' dated objects (libraries, baselines,
// comparisons) read their creation dates by this one rule.
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/qv_base_field.h"

// The column's value as the object's get_Field gives it, as a DATE. An
// empty value (none, null, empty text) leaves *date as it is (the caller
// set it to 0); a value that is no date is the conversion's failure.
HRESULT ReadShownDate(CQvBaseField& entity, const CBstr& column, IDispatch* wrapper, DATE* date);
