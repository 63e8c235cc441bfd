#include "client/framework/filters/base_filter.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "platform/text/case.h"
#include "platform/locks/ranked.h"

namespace {

constexpr std::u16string_view kFilterMarker = u"[Filter]";
constexpr LONG kGeneralError = 1002;       // QvOLE_GENERROR
constexpr UINT kInsertFailedMessage = 226;  // "General Stl Error in put_filter"
constexpr LONG kInvalidParam = 5100;        // QvOLE_INVALID_PARAM
constexpr UINT kBadFormatMessage = 336;     // "Bad filter format."

using Lock = std::lock_guard<qv::locks::CriticalSection>;

SHORT DecimalOrZero(const CBstr& text) {
  std::size_t i = 0;
  const std::u16string_view digits = text.View();
  bool negative = false;
  if (i < digits.size() && (digits[i] == u'-' || digits[i] == u'+')) negative = digits[i++] == u'-';
  long value = 0;
  for (; i < digits.size() && digits[i] >= u'0' && digits[i] <= u'9' && value < 100000; ++i) {
    value = value * 10 + (digits[i] - u'0');
  }
  return static_cast<SHORT>(negative ? -value : value);
}

// Replaces the entry and its spelling of the name.
template <class Map, class Value>
HRESULT Store(Map& map, const CBstr& name, Value&& value) {
  try {
    map.erase(name);
    map.emplace(name, std::forward<Value>(value));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return Global::MakeQvError(kGeneralError, kInsertFailedMessage, GUID_NULL, GUID_NULL);
  }
}

// What a record of a filter text holds for the filter reading it.
enum class RecordKind {
  kCrossOrFurther,  // FLT: a cross filter or a further text
  kLimits,          // FETCH_LIMIT and/or LIMIT
  kNothing,         // names no column (a grouping record behind the filter, for one)
  kTestSetFilter,   // a test-set column handed to the test instances: it applies through their test set
  kField,           // a column's condition, sort key and case flag
};

RecordKind KindOf(const CFrec& record, const CBstr& tableName, IFilterFields* fields) {
  if (record.Exists(u"FLT")) return RecordKind::kCrossOrFurther;
  if (record.Exists(u"FETCH_LIMIT") || record.Exists(u"LIMIT")) return RecordKind::kLimits;
  if (!record.Exists(u"ColumnName")) return RecordKind::kNothing;
  if (tableName == u"TESTCYCL" && fields &&
      fields->Property(record.Get(u"ColumnName"), CBstr(u"SF_TABLE_NAME")) == u"CYCLE") {
    return RecordKind::kTestSetFilter;
  }
  return RecordKind::kField;
}

// Hands each record of the text to `read` (the columns of a record of the
// older layout as records of the current one) until `read` answers other
// than S_OK, and answers what it answered. A record of the older layout
// without columns is a bad format, raised when `raise` is set.
template <class Read>
HRESULT ForEachRecord(const CBstr& records, Read&& read, bool raise) {
  CFrec reader(records);
  while (reader.ReadRecord() == 1) {
    if (reader.GetCount() == 0) continue;
    if (!reader.Exists(u"Field0_ColumnName")) {
      const HRESULT hr = read(reader);
      if (hr != S_OK) return hr;
      continue;
    }
    CBstr rewritten;
    CBaseFilter::ReadFieldEntries(reader, rewritten);
    CFrec columns(rewritten);
    if (columns.ReadRecord() != 1 || columns.Get(u"ColumnName").IsBlank()) {
      return raise ? Global::MakeQvError(kInvalidParam, kBadFormatMessage, GUID_NULL, GUID_NULL) : E_INVALIDARG;
    }
    do {
      const HRESULT hr = read(columns);
      if (hr != S_OK) return hr;
    } while (columns.ReadRecord() == 1);
  }
  return S_OK;
}

bool SetsNothing(const CBstr& text) { return text.IsBlank() || qv::text::EqualsNoCase(text.View(), kFilterMarker); }

}  // namespace

bool qv::filters::LowerCaseLess::operator()(const CBstr& a, const CBstr& b) const {
  const std::u16string_view x = a.View();
  const std::u16string_view y = b.View();
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const char16_t cx = qv::text::ToLower(x[i]);
    const char16_t cy = qv::text::ToLower(y[i]);
    if (cx != cy) return cx < cy;
  }
  return x.size() < y.size();
}

void CBaseFilter::Bind(const CBstr& tableName, std::shared_ptr<IFilterFields> fields) {
  Lock lock(lock_);
  tableName_ = tableName;
  fields_ = std::move(fields);
  historyBound_ = false;
}

void CBaseFilter::BindForHistory(std::shared_ptr<IFilterFields> fields) {
  Lock lock(lock_);
  fields_ = std::move(fields);
  historyBound_ = true;
}

CBstr CBaseFilter::TableName() const {
  Lock lock(lock_);
  return tableName_;
}

// ---- Writing.

HRESULT CBaseFilter::get_Text(CBstr& text) {
  Lock lock(lock_);
  WriteFilterRecord(text, false);
  return S_OK;
}

void CBaseFilter::WriteFilterRecord(CBstr& text, bool withoutVisual) {
  Lock lock(lock_);
  std::u16string out = prefix_.Str();
  out += kFilterMarker;
  out += GetTextPrefix().View();
  for (const auto& [column, record] : records_) {
    CFrec one;
    one.Add(u"TableName", historyBound_ ? CBstr(u"HISTORY")
                          : fields_      ? fields_->Property(column, CBstr(u"SF_TABLE_NAME"))
                                         : CBstr());
    one.Add(u"ColumnName", column);
    bool written = false;
    if (!record->Logical().IsEmpty()) {
      one.Add(u"LogicalFilter", record->Logical());
      if (!withoutVisual) one.Add(u"VisualFilter", record->Visual());
      written = true;
    }
    if (record->order != 0) {
      one.AddLong(u"SortOrder", record->order);
      one.AddLong(u"SortDirection", record->direction);
      written = true;
    }
    if (!record->caseSensitive) one.Add(u"NO_CASE", u"");
    if (written) out += one.WriteText().View();
  }
  for (const auto& [name, cross] : crossFilters_) {
    CFrec one;
    one.Add(u"FLT", u"[X]");
    one.Add(u"TYPE", name);
    one.Add(u"EXISTS_IN_IDS", cross.inclusive ? u"Y" : u"N");
    one.Add(u"IN_IDS", cross.text);
    out += one.WriteText().View();
  }
  for (const auto& [name, filterText] : uFilters_) {
    CFrec one;
    one.Add(u"FLT", u"[U]");
    one.Add(u"TYPE", name);
    one.Add(u"IN_IDS", filterText);
    out += one.WriteText().View();
  }
  for (const auto& [name, limit] : {std::pair{u"FETCH_LIMIT", &fetchLimit_}, std::pair{u"LIMIT", &dataLimit_}}) {
    if (limit->IsBlank()) continue;
    CFrec one;
    one.Add(name, *limit);
    out += one.WriteText().View();
  }
  text = CBstr(std::move(out));
}

// ---- Reading.

HRESULT CBaseFilter::put_Text(const CBstr& text) {
  if (text.IsBlank()) return S_FALSE;
  // The text is read twice. First without the lock, converting each column
  // condition on a scratch record: converting may make or bind a factory
  // (a tree field's values are found through the tree's), and a factory's
  // lock ranks before the filter's. Then under the lock, storing what the
  // text holds with the conversions already made, so that no one sees the
  // filter half read.
  TextReading reading;
  {
    Lock lock(lock_);
    reading.fields = fields_;
    reading.tableName = tableName_;
  }
  CBstr prefix;
  CBstr rest = text;
  const int marker = rest.Find(std::u16string(kFilterMarker).c_str());
  if (marker > 0) {
    prefix = rest.Left(marker);
    rest.CutAt(marker);
  }
  // A marker in another letter case is cut where it stands, not as if it
  // stood first: what is in front of it is a prefix like any other.
  const std::size_t anyCase = qv::text::ToUpper(rest.View()).find(qv::text::ToUpper(kFilterMarker));
  if (anyCase != std::u16string::npos) {
    if (anyCase > 0) prefix = rest.Left(static_cast<int>(anyCase));
    rest.CutAt(static_cast<int>(anyCase + kFilterMarker.size()));
  }
  const std::size_t ownPrefix = std::min(TextPrefixLength(rest.View()), rest.View().size());
  const CBstr ownPrefixText = rest.Left(static_cast<int>(ownPrefix));
  rest.CutAt(static_cast<int>(ownPrefix));

  ForEachRecord(rest, [&reading](const CFrec& record) -> HRESULT {
    const RecordKind kind = KindOf(record, reading.tableName, reading.fields.get());
    if (kind == RecordKind::kTestSetFilter) return S_FALSE;
    if (kind != RecordKind::kField || record.Get(u"VisualFilter").IsEmpty()) return S_OK;
    auto& [hr, converted] = reading.conversions.emplace_back(S_OK, CFilterRec());
    hr = converted.SetVisual(record.Get(u"VisualFilter"), record.Get(u"ColumnName"), reading.fields.get(), true);
    return FAILED(hr) ? hr : S_OK;
  }, false);

  Lock lock(lock_);
  Clear();
  prefix_ = prefix;
  ReadTextPrefix(ownPrefixText.View());
  const HRESULT hr = ForEachRecord(rest, [this, &text, &reading](const CFrec& record) {
    return ReadOneRecord(record, text, reading);
  }, true);
  return hr == S_FALSE ? S_OK : hr;
}

HRESULT CBaseFilter::ReadOneRecord(const CFrec& record, const CBstr& wholeText, TextReading& reading) {
  switch (KindOf(record, reading.tableName, reading.fields.get())) {
    case RecordKind::kCrossOrFurther: {
      const CBstr& name = record.Get(u"TYPE");
      try {
        if (record.Get(u"FLT").EqualsNoCase(CBstr(u"[X]"))) {
          const bool exclusive = record.Get(u"EXISTS_IN_IDS").EqualsNoCase(CBstr(u"N"));
          crossFilters_.emplace(name, CrossFilter{record.Get(u"IN_IDS"), exclusive ? VARIANT_FALSE : VARIANT_TRUE});
        } else {
          uFilters_.emplace(name, record.Get(u"IN_IDS"));
        }
      } catch (const std::bad_alloc&) {
        return Global::MakeQvError(kGeneralError, kInsertFailedMessage, GUID_NULL, GUID_NULL);
      }
      return S_OK;
    }
    case RecordKind::kLimits:
      if (record.Exists(u"FETCH_LIMIT")) fetchLimit_ = record.Get(u"FETCH_LIMIT");
      if (record.Exists(u"LIMIT")) dataLimit_ = record.Get(u"LIMIT");
      return S_OK;
    case RecordKind::kNothing:
      return S_OK;
    case RecordKind::kTestSetFilter: {
      const HRESULT hr = SetXFilter(CBstr(u"TSTEST-TESTSET"), VARIANT_TRUE, wholeText);
      return FAILED(hr) ? hr : S_FALSE;
    }
    case RecordKind::kField:
      break;
  }
  return ReadFieldRecord(record, reading);
}

HRESULT CBaseFilter::ReadFieldRecord(const CFrec& record, TextReading& reading) {
  const CBstr& column = record.Get(u"ColumnName");
  RefPtr<CFilterRec> filterRec(new CFilterRec());
  const CBstr& visual = record.Get(u"VisualFilter");
  const CBstr& logical = record.Get(u"LogicalFilter");
  if (visual.IsEmpty() && !logical.IsEmpty()) {
    filterRec->SetLogicalUnchecked(logical);
  } else if (!visual.IsEmpty()) {
    // Both readings walk the same records with the same bindings, so the
    // first reading converted this condition, in this order.
    const auto& [hr, converted] = reading.conversions.at(reading.next++);
    if (FAILED(hr)) return hr;
    filterRec->TakeCondition(converted, true);
  }
  if (record.Exists(u"SortOrder")) {
    filterRec->order = record.GetLong(u"SortOrder");
    filterRec->direction = DecimalOrZero(record.Get(u"SortDirection"));
  }
  // Only NO_CASE makes a record case-insensitive, so that the text reads
  // back as it was written.
  filterRec->caseSensitive = !record.Exists(u"NO_CASE");
  return Store(records_, column, std::move(filterRec));
}

void CBaseFilter::ReadFieldEntries(const CFrec& old, CBstr& rewritten) {
  std::u16string out;
  for (int n = 0; n < old.GetCount(); ++n) {
    const std::u16string field = u"Field" + CBstr(static_cast<LONG>(n)).Str() + u"_";
    if (!old.Exists(field + u"ColumnName")) break;
    CFrec one;
    one.Add(u"ColumnName", old.Get(field + u"ColumnName"));
    for (const char16_t* entry : {u"LogicalFilter", u"VisualFilter", u"SortOrder", u"SortDirection"}) {
      if (old.Exists(field + entry)) one.Add(entry, old.Get(field + entry));
    }
    out += one.WriteText().View();
  }
  rewritten = CBstr(std::move(out));
}

void CBaseFilter::IsEmptySkipList(const CBstr& text, bool& skip, bool& empty) {
  skip = true;
  empty = false;
  const std::u16string_view view = text.View();
  if (qv::text::EqualsNoCase(view, u"[empty]")) {
    empty = true;
  } else if (StartsWithNoCase(view, u"[unattached]") || StartsWithNoCase(view, u"[coverage]") ||
             StartsWithNoCase(view, u"[Special]")) {
  } else if (view.empty() || view.find(kFilterMarker) != std::u16string_view::npos) {
    skip = false;
  }
}

// ---- The state.

void CBaseFilter::Clear() {
  Lock lock(lock_);
  records_.clear();
  crossFilters_.clear();
  uFilters_.clear();
  prefix_ = CBstr();
  fetchLimit_ = CBstr();
  dataLimit_ = CBstr();
  forceRefresh_ = true;
}

HRESULT CBaseFilter::FindOrAddFilterRec(const CBstr& column, RefPtr<CFilterRec>& record) {
  Lock lock(lock_);
  const auto found = records_.find(column);
  if (found != records_.end()) {
    record = found->second;
    return S_OK;
  }
  try {
    record = RefPtr<CFilterRec>(new CFilterRec());
    records_.emplace(column, record);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return Global::MakeQvError(kGeneralError, kInsertFailedMessage, GUID_NULL, GUID_NULL);
  }
}

RefPtr<CFilterRec> CBaseFilter::FindFilterRec(const CBstr& column) {
  Lock lock(lock_);
  const auto found = records_.find(column);
  return found == records_.end() ? RefPtr<CFilterRec>() : found->second;
}

HRESULT CBaseFilter::PutFilter(const CBstr& column, const CBstr& condition, bool check) {
  // Converting a condition may make or bind a factory (a tree field's
  // values are found through the tree's), and a factory's lock ranks before
  // the filter's: the condition is converted on a copy without the lock and
  // only the result is stored under it.
  std::shared_ptr<IFilterFields> fields;
  CFilterRec converted;
  {
    Lock lock(lock_);
    fields = fields_;
  }
  const HRESULT converting = converted.SetVisual(condition, column, fields.get(), check);
  Lock lock(lock_);
  RefPtr<CFilterRec> record;
  const HRESULT hr = FindOrAddFilterRec(column, record);
  if (FAILED(hr)) return hr;
  record->TakeCondition(converted, SUCCEEDED(converting));
  return converting;
}

HRESULT CBaseFilter::SetXFilter(const CBstr& name, VARIANT_BOOL inclusive, const CBstr& text) {
  Lock lock(lock_);
  if (SetsNothing(text)) return S_FALSE;
  return Store(crossFilters_, name, CrossFilter{text, inclusive});
}

bool CBaseFilter::GetXFilter(const CBstr& name, CrossFilter& filter) {
  Lock lock(lock_);
  const auto found = crossFilters_.find(name);
  if (found == crossFilters_.end()) return false;
  filter = found->second;
  return true;
}

HRESULT CBaseFilter::PutUFilter(const CBstr& entityType, const CBstr& text) {
  Lock lock(lock_);
  if (SetsNothing(text)) return S_FALSE;
  return Store(uFilters_, entityType, text);
}

bool CBaseFilter::GetUFilter(const CBstr& entityType, CBstr& text) {
  Lock lock(lock_);
  const auto found = uFilters_.find(entityType);
  if (found == uFilters_.end()) return false;
  text = found->second;
  return true;
}

void CBaseFilter::SetFetchLimit(const CBstr& limit) {
  Lock lock(lock_);
  fetchLimit_ = limit;
}

void CBaseFilter::SetDataLimit(const CBstr& limit) {
  Lock lock(lock_);
  dataLimit_ = limit;
}

CBstr CBaseFilter::FetchLimit() {
  Lock lock(lock_);
  return fetchLimit_;
}

CBstr CBaseFilter::DataLimit() {
  Lock lock(lock_);
  return dataLimit_;
}

CBstr CBaseFilter::Prefix() {
  Lock lock(lock_);
  return prefix_;
}

bool CBaseFilter::ForceRefresh() {
  Lock lock(lock_);
  return forceRefresh_;
}

void CBaseFilter::SetForceRefresh(bool on) {
  Lock lock(lock_);
  forceRefresh_ = on;
}

bool CBaseFilter::IsClear() {
  Lock lock(lock_);
  return records_.empty() && crossFilters_.empty() && uFilters_.empty();
}

CBstr CBaseFilter::GetTextPrefix() { return CBstr(); }

std::size_t CBaseFilter::TextPrefixLength(std::u16string_view) const { return 0; }

void CBaseFilter::ReadTextPrefix(std::u16string_view) {}
