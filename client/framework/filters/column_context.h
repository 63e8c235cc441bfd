#pragma once
// The column a condition is checked for, and the converters that turn one
// value of a condition between the form a user types and the form the
// server reads.
#include <string>

#include "client/core/text/cbstr.h"
#include "client/framework/filters/filter_fields.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

namespace qv::filters {

class IConverter;

struct ColumnContext {
  CBstr column;
  LONG type = 0;  // the column's data type code
  IFilterFields* fields = nullptr;
  const IConverter* converter = nullptr;
  // Off: the condition is only split into tokens and joined again.
  bool check = true;
  // A period keyword may follow "=" (the date conversions ask for it).
  bool allowPeriodAfterEquals = false;
  // Put in front of every error message ("Filter error in field < .. > : ").
  CBstr errorPrefix;
};

class IConverter {
 public:
  virtual ~IConverter() = default;
  // Converts one value in place; an error is raised with its error
  // information.
  virtual HRESULT Convert(const CBstr& column, std::u16string& value, const ColumnContext& context) const = 0;
};

// Each one process-wide object without state.
const IConverter& StandardConverter();
const IConverter& VisualToLogicalDateConverter();
const IConverter& VisualToLogicalDateTimeConverter();
const IConverter& LogicalToVisualDateConverter();
const IConverter& LogicalToVisualDateTimeConverter();

// Column types, as the data-type codes group them.
bool IsTreeType(LONG type);
bool IsReleaseLikeType(LONG type);
bool IsListLikeType(LONG type);
inline constexpr LONG kStringType = 3;
inline constexpr LONG kMemoType = 4;
inline constexpr LONG kDateType = 5;
inline constexpr LONG kUserListType = 8;
inline constexpr LONG kDateTimeType = 25;

// Whether carets delimit tree paths in the column's conditions.
bool TakesPaths(const ColumnContext& context);

}  // namespace qv::filters
