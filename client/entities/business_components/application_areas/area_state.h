#pragma once
// What every application-area operation shares: the two-way map between
// component and resource columns (the same for every project), the field
// names of components, and the state of one project kept in its store's
// named values: the id offset and the ids of the three resource folders
// that hold application areas. Two projects open in one process therefore
// never see each other's offset or folders.
#include <string>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace qv::areas {

inline constexpr char16_t kAreaType[] = u"Application Area";
inline constexpr char16_t kTemplateName[] = u"BusinessComponentTemplate10";
inline constexpr char16_t kScriptFileName[] = u"APPLICATIONAREA_SCRIPT";
inline constexpr char16_t kFlceeType[] = u"1000";
inline constexpr char16_t kDescriptionPrefix[] = u"Application Area description: ";
inline constexpr char16_t kCheckoutComment[] = u"Automatic creation checkout";
inline constexpr LONG kTemplatesFolder = 2;

// One row of the column map.
struct ColumnPair {
  const char16_t* component;
  const char16_t* resource;
};
// The rows ordered by component column, without regard to case.
const std::vector<ColumnPair>& ColumnMap();
// The resource column of a component column; empty when it has none.
CBstr ResourceColumnOf(const CBstr& componentColumn);
// The component column of a resource column; empty when it has none.
CBstr ComponentColumnOf(const CBstr& resourceColumn);
// The resource columns of the map in its order, joined by ",".
CBstr ResourceFieldList();

// Trimmed; put in double quotes (with embedded quotes and backslashes
// escaped) when longer than 8 characters or holding a blank or a quote, so
// that no value can end its condition early.
CBstr QuoteFilterValue(const CBstr& text);
// The leading decimal number of a text, 0 when it has none; a number
// beyond the range of a LONG reads as the bound it passed, never wrapped.
LONG LeadingNumber(std::u16string_view text);
// An id read or moved between the two numberings (delta: the offset or
// its negative) only when it fits a LONG: a server or caller id near the
// limit must not wrap into another item's id.
bool ReadId(std::u16string_view text, LONG& id);
bool ShiftedId(LONG id, LONG delta, LONG& shifted);
// The error of an id that does not fit (DISP_E_OVERFLOW, with its text).
HRESULT IdOutOfRange(std::u16string_view id);

// The field names of components, read once from the connection's
// component factory; the first failure is returned and nothing is kept.
HRESULT EnsureComponentColumnNames(const CRemApiLinkXPtr& link);
std::vector<CBstr> ComponentColumnNames();

// Which value of the project's state.
enum class ProjectValue { kIdOffset, kAreasFolder, kSystemFolder, kFlceeFolder };
// The project's value, -1 while it has none (or no project is open).
LONG ReadProjectValue(const CRemApiLinkXPtr& link, ProjectValue which);
// Keeps a value for the project; -1 forgets it.
HRESULT WriteProjectValue(const CRemApiLinkXPtr& link, ProjectValue which, LONG value);

// The offset that keeps every application-area id at least a million above
// the highest component id m: (m / 1000000 + 2) * 1000000.
LONG OffsetAbove(LONG highestComponentId);
// The project's offset, 0 while it has not been worked out.
LONG IdOffset(const CRemApiLinkXPtr& link);
// Readies the project: the component field names, the offset (from the
// highest component id, one request), and forgets its folder ids. Done
// once per project store; a failure leaves it to be done again.
HRESULT InitializeMaps(const CRemApiLinkXPtr& link);

}  // namespace qv::areas
