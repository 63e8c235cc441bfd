#pragma once
// The queries the legacy calls make themselves through the server's
// RunQuery, and the literals they put into them: every text becomes a
// quoted literal with its apostrophes doubled, every number a formatted
// integer, so a caller's text never changes what a statement does.
#include <string>
#include <string_view>
#include <vector>

#include "flatapi/legacy/legacy_back_end.h"

namespace qv::flatapi::legacy_calls {

inline constexpr LONG kCannotAllocate = -1;

struct QueryAnswer {
  LONG ret = 0;
  std::string data;
  LONG data_length = 0;
};

// 'text' with each apostrophe doubled.
std::string SqlQuoted(std::string_view text);

// RunQuery without the full BLOBs or the structure; the data asked for
// only when `want_data`. A failed call raises its text; RetValue -1 sets
// "Cannot allocate memory.".
QueryAnswer InternalQuery(LegacyBackEnd& back_end, std::string_view sql, LONG rows, LONG data_length,
                          bool want_data = true);

// The rows of the answer's record text: attributes "1" .. `columns` of
// each record.
std::vector<std::vector<std::string>> ReadRows(std::string_view data, int columns);

// Sets "Cannot allocate memory." for the query and BLOB methods' -1.
void NoteAllocationFailure(LegacyBackEnd& back_end, LONG ret);

}  // namespace qv::flatapi::legacy_calls
