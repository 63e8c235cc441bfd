#pragma once
// Checking a column condition and converting it, value by value, from the
// form a user types into the form the server reads (or back, for dates).
#include <string>
#include <string_view>

#include "client/core/text/cbstr.h"
#include "client/framework/filters/column_context.h"
#include "platform/automation/hresult.h"

namespace qv::filters {

// What the check of one value found.
enum class ValueKind {
  kOrdinary,  // converted by the column's converter
  kKeyword,   // taken as it stands (day keywords, user groups, list values of entity tables)
  kPeriod,    // a period keyword
  kPath,      // a tree path
};

// Checks one value token and rewrites keywords and quoting; an error is
// raised with its error information.
HRESULT CheckFilterValue(std::u16string& value, const ColumnContext& context, ValueKind& kind);

// The condition checked and converted into `logical` (the tokens joined by
// single blanks); an empty condition gives the empty text. An error is
// raised with its error information and leaves `logical` alone.
HRESULT ConvertFieldCondition(std::u16string_view condition, const ColumnContext& context, CBstr& logical);

// One of the date conversions: the condition of a DATE or DATETIME column
// (`type`) checked with the converter; a period may follow "=" when
// allowPeriod is VARIANT_TRUE.
HRESULT ConvertDateCondition(LONG type, const CBstr& column, const IConverter& converter, VARIANT_BOOL allowPeriod,
                             IFilterFields* fields, const CBstr& text, CBstr& converted);

}  // namespace qv::filters
