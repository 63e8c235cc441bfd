/*
 * Keeps what the translation between component and resource records rests on: a fixed column map,
 * the process-wide list of component field names, and each project's id offset. InitializeMaps
 * fills the last two from the server, and the other calls rely on it having succeeded: before that
 * IdOffset gives 0 and ComponentColumnNames may be empty. The field names sit behind a mutex,
 * while the offset and folder ids live in the open project's named values. Ids are parsed and
 * shifted in 64-bit arithmetic and narrowed to LONG only after a range check or a clamp.
 */
#include "client/entities/business_components/application_areas/area_state.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/framework/filters/condition_text.h"
#include "client/idl/factory_base.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

namespace qv::areas {
namespace {

// The order the server is sent the resource columns in.
const std::vector<ColumnPair> kColumns{
    {u"CO_FLCA_CHANGE_DETECTED", u"RSC_FLCA_CHANGE_DETECTED"},
    {u"CO_FLCA_CHANGE_TIMESTAMP", u"RSC_FLCA_CHANGE_TIMESTAMP"},
    {u"CO_FLCA_COMPONENT_TYPE", u"RSC_FLCA_TYPE"},
    {u"CO_FLCA_FLOW_TEST_ID", u"RSC_FLCA_FLOW_TEST_ID"},
    {u"CO_FLCA_LAST_UPDATE_TIMESTAMP", u"RSC_FLCA_LAST_UPDATE_TIMESTAMP"},
    {u"CO_FLCA_LOCATION_ID_IN_APP", u"RSC_FLCA_LOCATION_ID_IN_APP"},
    {u"CO_FLCA_SOR_ID", u"RSC_FLCA_SOR_ID"},
    {u"CO_CREATED_BY", u"RSC_CREATED_BY"},
    {u"CO_CREATION_DATE", u"RSC_CREATION_DATE"},
    {u"CO_DESC", u"RSC_DESCRIPTION"},
    {u"CO_FOLDER_ID", u"RSC_PARENT_ID"},
    {u"CO_ID", u"RSC_ID"},
    {u"CO_NAME", u"RSC_NAME"},
    {u"CO_VC_CHECKIN_COMMENTS", u"RSC_VC_CHECKIN_COMMENTS"},
    {u"CO_VER_STAMP", u"RSC_VER_STAMP"},
};

// These texts are the keys in the project's named values, so a changed text no longer finds a
// value kept under the old one. The empty result after the switch is reached only by a value
// outside the enum.
const char16_t* NameOf(ProjectValue which) {
  switch (which) {
    case ProjectValue::kIdOffset: return u"APPLICATION_AREAS:ID_OFFSET";
    case ProjectValue::kAreasFolder: return u"APPLICATION_AREAS:AREAS_FOLDER";
    case ProjectValue::kSystemFolder: return u"APPLICATION_AREAS:SYSTEM_FOLDER";
    case ProjectValue::kFlceeFolder: return u"APPLICATION_AREAS:FLCEE_FOLDER";
  }
  return u"";
}

// The component field names are the same for every connection of the
// process; they are read once and only read after that.
struct ColumnNames {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "application area column names"};
  std::vector<CBstr> names;
};

// Made on first use and never deleted, so the lock and the names stay usable even while other
// statics are being destroyed at exit.
ColumnNames& Names() {
  static ColumnNames* const names = new ColumnNames;
  return *names;
}

constexpr long long kLongMin = std::numeric_limits<LONG>::min();
constexpr long long kLongMax = std::numeric_limits<LONG>::max();

// Strips blanks and tabs only, not line breaks. The result points into the caller's text and must
// not outlive it.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

const std::vector<ColumnPair>& ColumnMap() { return kColumns; }

// The result carries the map's own spelling whatever the case of the argument, so callers may
// compare it exactly, as with "RSC_ID".
CBstr ResourceColumnOf(const CBstr& componentColumn) {
  for (const ColumnPair& pair : kColumns) {
    if (qv::text::EqualsNoCase(componentColumn.View(), pair.component)) return CBstr(pair.resource);
  }
  return CBstr();
}

CBstr ComponentColumnOf(const CBstr& resourceColumn) {
  for (const ColumnPair& pair : kColumns) {
    if (qv::text::EqualsNoCase(resourceColumn.View(), pair.resource)) return CBstr(pair.component);
  }
  return CBstr();
}

CBstr ResourceFieldList() {
  std::u16string list;
  for (const ColumnPair& pair : kColumns) {
    if (!list.empty()) list += u',';
    list += pair.resource;
  }
  return CBstr(std::move(list));
}

// The type "Application Area" has 16 characters and gets quoted, while a short number such as
// "1000" stays bare.
CBstr QuoteFilterValue(const CBstr& text) {
  const std::u16string_view trimmed = Trimmed(text.View());
  const bool quote = trimmed.size() > 8 || trimmed.find(u' ') != std::u16string_view::npos ||
                     trimmed.find(u'"') != std::u16string_view::npos;
  return quote ? CBstr(qv::filters::QuoteValue(trimmed)) : CBstr(trimmed);
}

namespace {

// The leading number, its digits read only until it has left the range of
// a LONG (so it cannot overflow here).
long long LeadingWide(std::u16string_view text) {
  text = Trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  long long value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    // One past the maximum is let through because it is the size of the lowest LONG: "-2147483648"
    // reads as 2147483648 and is then negated. "99999999999" stops at 9999999999, already too
    // large for either sign.
    if (value > kLongMax + 1) break;
  }
  return negative ? -value : value;
}

}  // namespace

// For callers that can live with a bound instead of an error: "3000000000" gives 2147483647,
// "12abc" gives 12.
LONG LeadingNumber(std::u16string_view text) {
  return static_cast<LONG>(std::clamp<long long>(LeadingWide(text), kLongMin, kLongMax));
}

// True means only that the number fits: a text without leading digits also succeeds, with id 0. On
// false, id keeps its old value.
bool ReadId(std::u16string_view text, LONG& id) {
  const long long value = LeadingWide(text);
  if (value < kLongMin || value > kLongMax) return false;
  id = static_cast<LONG>(value);
  return true;
}

// The sum is formed in 64 bits, so 2147000000 moved by 3000000 is seen as too large instead of
// wrapping to a negative id. On false, shifted is not written.
bool ShiftedId(LONG id, LONG delta, LONG& shifted) {
  const long long value = static_cast<long long>(id) + delta;
  if (value < kLongMin || value > kLongMax) return false;
  shifted = static_cast<LONG>(value);
  return true;
}

HRESULT IdOutOfRange(std::u16string_view id) {
  const std::u16string message = u"The id " + std::u16string(Trimmed(id)) + u" is out of range.";
  return qv::core::RaiseComError(message, u"", DISP_E_OVERFLOW);
}

// The lock is released while the connection is asked, so two threads may both read the list. An
// empty list is not remembered as read, and the next call asks again.
HRESULT EnsureComponentColumnNames(const CRemApiLinkXPtr& link) {
  {
    ColumnNames& names = Names();
    const std::lock_guard guard(names.lock);
    if (!names.names.empty()) return S_OK;
  }
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> made;
  HRESULT hr = asking.GetComponentFactory(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_UNEXPECTED;
  CComPtr<IBaseFactory> factory;
  if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
  CComPtr<IList> fields;
  if (FAILED(hr = factory->get_Fields(&fields))) return hr;
  if (!fields) return E_UNEXPECTED;
  LONG count = 0;
  if (FAILED(hr = fields->get_Count(&count))) return hr;
  std::vector<CBstr> read;
  // The list counts from 1, so the last item is at count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = fields->get_Item(i, &item))) return hr;
    VARIANT name;
    VariantInit(&name);
    hr = item.vt == VT_DISPATCH && item.pdispVal ? qv::com::GetProperty(item.pdispVal, u"Name", &name) : E_NOINTERFACE;
    // The item is released before the result is checked, so a failed name lookup does not leak it.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
    read.push_back(CBstr(name));
    VariantClear(&name);
  }
  ColumnNames& names = Names();
  const std::lock_guard guard(names.lock);
  // Another thread may have stored its list in the meantime; the first one stays.
  if (names.names.empty()) names.names = std::move(read);
  return S_OK;
}

// Hands out a copy made under the lock, so the caller can walk it without holding anything.
std::vector<CBstr> ComponentColumnNames() {
  ColumnNames& names = Names();
  const std::lock_guard guard(names.lock);
  return names.names;
}

LONG ReadProjectValue(const CRemApiLinkXPtr& link, ProjectValue which) {
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return -1;
  const CBstr value = project->GetNamedValue(CBstr(NameOf(which)));
  return value.IsEmpty() ? -1 : LeadingNumber(value.View());
}

HRESULT WriteProjectValue(const CRemApiLinkXPtr& link, ProjectValue which, LONG value) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  if (!project) return E_UNEXPECTED;
  // Reading reports -1 for a missing value, so -1 is never stored but removes the entry.
  if (value == -1) project->RemoveNamedValue(CBstr(NameOf(which)));
  else project->SetNamedValue(CBstr(NameOf(which)), CBstr(value));
  return S_OK;
}

// The division drops the remainder: 3456789 gives (3 + 2) * 1000000 = 5000000, and a project
// without components gets 2000000.
LONG OffsetAbove(LONG highestComponentId) { return (highestComponentId / 1000000 + 2) * 1000000; }

LONG IdOffset(const CRemApiLinkXPtr& link) {
  const LONG offset = ReadProjectValue(link, ProjectValue::kIdOffset);
  return offset > 0 ? offset : 0;
}

HRESULT InitializeMaps(const CRemApiLinkXPtr& link) {
  // A stored offset is the mark that the project is ready.
  if (IdOffset(link) > 0) return S_OK;
  HRESULT hr = EnsureComponentColumnNames(link);
  if (FAILED(hr)) return hr;
  CFrec filter;
  filter.Add(u"TableName", u"COMPONENT");
  filter.Add(u"ColumnName", u"CO_ID");
  filter.Add(u"SortOrder", u"1");
  filter.Add(u"SortDirection", u"1");
  CFrec request;
  request.Add(u"IDS", CBstr(u"[Filter]") + filter.WriteText());
  request.Add(u"FIELDS", u"CO_ID");
  request.Add(u"TABLE_NAME", u"COMPONENT");
  request.AddLong(u"LIMIT", 30);
  request.AddLong(u"TOP", 2);
  CFrec answer(NamedServerCall(link, u"GetSimpleKeyEntity", request.WriteText()));
  LONG highest = 0;
  // Only the first record counts; an answer without a record or an ID leaves 0.
  if (answer.ReadRecord() == 1 && answer.Exists(u"ID")) highest = LeadingNumber(answer.Get(u"ID").View());
  // The folders are looked up again for the project the offset was worked
  // out for.
  for (const ProjectValue folder : {ProjectValue::kAreasFolder, ProjectValue::kSystemFolder, ProjectValue::kFlceeFolder}) {
    if (FAILED(hr = WriteProjectValue(link, folder, -1))) return hr;
  }
  // Written last on purpose: if anything before fails, no offset is stored and the next call
  // repeats the whole work.
  return WriteProjectValue(link, ProjectValue::kIdOffset, OffsetAbove(highest));
}

}  // namespace qv::areas
