#pragma once
// A record set handed to a host as record texts: the column descriptions
// and the rows, each one record whose items are named "1", "2", ... after
// the column's position, every value quoted. Also the copy into a caller's
// buffer whose size the caller gives (and learns).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"

namespace qv::flatapi {

// The type code of a memo column: its values may be handed as lengths.
inline constexpr long kMemoColumnType = 4;

// The text into `buffer` (skipped when null): whole with its NUL when
// `length` is null, 0 or less, or larger than the text; else its first
// *length - 1 bytes (never a split UTF-8 character) and a NUL. `length`
// (when given) then receives the text's full length + 1.
void CopyWithLength(char* buffer, std::int32_t* length, std::string_view text);

// "<name> : <type> : <size>" of columns [0, columns) as one record.
std::string ColumnsText(IDispatch* records, long columns);

// Records 0 .. count - 1 of columns [0, columns); a memo value is written
// as its length in characters unless `whole_values`.
std::string RowsText(IDispatch* records, long columns, long count, bool whole_values);

// One record of the given values, named "1", "2", ...
std::string NumberedRecord(std::initializer_list<std::string_view> values);
std::string NumberedRecord(const std::vector<std::string>& values);

}  // namespace qv::flatapi
