#pragma once
// CBaseFilter: the state of a factory's filter (column conditions and sort
// keys, cross filters on related entity types, further filter texts by
// entity type, a fetch limit and a data limit) and the filter text that
// carries the same state to the server, to the list cache and to scripts:
//
//   prefix "[Filter]" hook-text record...
//
// one record per column with a condition or a sort key, one per cross
// filter (FLT "[X]"), one per further text (FLT "[U]"), then FETCH_LIMIT
// and LIMIT. Every text a user gives goes into a record value, whose
// quoting keeps it from changing the records around it.
//
// Thread safety: every operation takes the filter's re-entrant lock for
// its whole duration, except that conditions are converted before it is
// taken (converting may make or bind a factory, whose lock ranks before
// the filter's); only their results are stored under it.
#include <cstddef>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/filters/filter_fields.h"
#include "client/framework/filters/filter_rec.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/system/critical_section.h"
#include "platform/locks/ranked.h"

class CFrec;

namespace qv::filters {
// Orders names by their lower-case forms, unit by unit.
struct LowerCaseLess {
  bool operator()(const CBstr& a, const CBstr& b) const;
};
}  // namespace qv::filters

class CBaseFilter {
 public:
  struct CrossFilter {
    CBstr text;
    VARIANT_BOOL inclusive = VARIANT_TRUE;
  };
  template <class T>
  using NameMap = std::map<CBstr, T, qv::filters::LowerCaseLess>;

  CBaseFilter() = default;
  virtual ~CBaseFilter() = default;
  CBaseFilter(const CBaseFilter&) = delete;
  CBaseFilter& operator=(const CBaseFilter&) = delete;

  // ---- Binding: the table of the owning factory and the project's field
  // metadata; a history filter names the table "HISTORY" in its records.
  void Bind(const CBstr& tableName, std::shared_ptr<IFilterFields> fields);
  void BindForHistory(std::shared_ptr<IFilterFields> fields);
  CBstr TableName() const;

  // ---- The filter text.
  // With the visual conditions.
  HRESULT get_Text(CBstr& text);
  // withoutVisual: the text a list request sends (logical conditions only).
  void WriteFilterRecord(CBstr& text, bool withoutVisual);
  // S_FALSE and no change for a blank text; otherwise the filter is cleared
  // and takes what the text holds. A failing condition ends the read with
  // its error; what was read before it stays.
  HRESULT put_Text(const CBstr& text);
  // The records of the older layout (Field<n>_ColumnName, ...) as records
  // of the current one.
  static void ReadFieldEntries(const CFrec& old, CBstr& rewritten);
  // Classifies a text handed to a list request in place of a filter text.
  static void IsEmptySkipList(const CBstr& text, bool& skip, bool& empty);

  // ---- The state.
  // Empties the maps, the prefix and both limits and sets force refresh.
  virtual void Clear();
  // The column's record, made when there is none (error 1002 when it
  // cannot be stored).
  HRESULT FindOrAddFilterRec(const CBstr& column, RefPtr<CFilterRec>& record);
  // The column's record or an empty pointer.
  RefPtr<CFilterRec> FindFilterRec(const CBstr& column);
  // The column's condition, checked when `check` is set.
  HRESULT PutFilter(const CBstr& column, const CBstr& condition, bool check);
  // A "[Filter]" (any case) or blank text changes nothing (S_FALSE);
  // otherwise the cross filter is set or replaced.
  HRESULT SetXFilter(const CBstr& name, VARIANT_BOOL inclusive, const CBstr& text);
  bool GetXFilter(const CBstr& name, CrossFilter& filter);
  // The same rule for the further texts by entity type.
  HRESULT PutUFilter(const CBstr& entityType, const CBstr& text);
  bool GetUFilter(const CBstr& entityType, CBstr& text);
  void SetFetchLimit(const CBstr& limit);
  void SetDataLimit(const CBstr& limit);
  CBstr FetchLimit();
  CBstr DataLimit();
  CBstr Prefix();
  bool ForceRefresh();
  void SetForceRefresh(bool on);
  // No column records, no cross filters and no further texts.
  bool IsClear();

 protected:
  // Text written right behind "[Filter]".
  virtual CBstr GetTextPrefix();
  // The length of what GetTextPrefix wrote at the start of the text behind
  // "[Filter]" (0 when there is none). Called without the lock: it only
  // reads the text.
  virtual std::size_t TextPrefixLength(std::u16string_view text) const;
  // Takes that part of the text into the state; called under the lock
  // once the state was cleared.
  virtual void ReadTextPrefix(std::u16string_view prefix);

  mutable qv::locks::CriticalSection lock_{qv::locks::Rank::kFilter, "filter"};

 private:
  // What put_Text works out before it takes the lock: the bindings it
  // reads with, and each column condition of the text converted, in the
  // order of the text (up to the first that fails).
  struct TextReading {
    std::shared_ptr<IFilterFields> fields;
    CBstr tableName;
    std::vector<std::pair<HRESULT, CFilterRec>> conversions;
    std::size_t next = 0;
  };
  // One record of the text; S_FALSE when reading stops at it, having
  // handed the whole text to a cross filter.
  HRESULT ReadOneRecord(const CFrec& record, const CBstr& wholeText, TextReading& reading);
  HRESULT ReadFieldRecord(const CFrec& record, TextReading& reading);

  CBstr prefix_;
  CBstr tableName_;
  bool historyBound_ = false;
  std::shared_ptr<IFilterFields> fields_;
  NameMap<RefPtr<CFilterRec>> records_;
  NameMap<CrossFilter> crossFilters_;
  NameMap<CBstr> uFilters_;
  CBstr fetchLimit_;
  CBstr dataLimit_;
  bool forceRefresh_ = true;
};
