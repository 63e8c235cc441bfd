#pragma once
// CQvBaseGraph: one graph as the server answered it: named columns (the
// group-by values) with their types, named rows (x-axis values, or days
// of a dated graph) and a count per cell, the start date, the server's
// warnings and the graph's metadata attributes. Filled once by the
// builder (Parse) and read-only afterwards, so its readers take no lock.
//
// The answer is outside input: Parse checks it once (as many types as
// names, every row as wide as the column names), and a dated answer's day
// indexes must rise and stay below kMaxDays, and its rows (filler rows
// included) times its columns stay within kMaxCells, so that a hostile
// answer can neither index past a row nor make millions of filler cells.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "client/core/values/ref_ptr.h"

class CQvBaseGraph {
 public:
  // About thirty years of days: more than any dated graph charts.
  static constexpr long kMaxDays = 11000;
  // The counts one dated graph may hold, filler rows included: 16 MB of
  // cells, far more than a chart shows (thirty years of days by 380
  // columns).
  static constexpr long long kMaxCells = 1LL << 22;

  CQvBaseGraph(const CRemApiLinkXPtr& link, LONG graphType, LONG module, const CBstr& definitionText);

  // Fills the graph from the answer's record (its fields read). The parse
  // the graph type asks for; E_INVALIDARG for an answer that does not
  // hold together; "Empty graph data." for a record without fields.
  HRESULT Parse(const CFrec& answer);

  const std::vector<std::u16string>& ColumnNames() const { return columns_; }
  const std::vector<std::u16string>& RowNames() const { return rows_; }
  const std::vector<short>& ColumnTypes() const { return types_; }
  const std::vector<std::vector<int32_t>>& Data() const { return data_; }
  double StartDate() const { return startDate_; }
  int StartYear() const { return year_; }
  int StartMonth() const { return month_; }
  int StartDay() const { return day_; }
  IList* Warnings() const { return warnings_.get(); }
  const std::map<std::u16string, std::u16string>& Attributes() const { return attributes_; }
  const CRemApiLinkXPtr& Link() const { return link_; }
  LONG Module() const { return module_; }
  const CBstr& DefinitionText() const { return definitionText_; }

 private:
  HRESULT ParsePlain(const CFrec& answer);
  HRESULT ParseDated(const CFrec& answer, bool carry);
  HRESULT ReadColumns(const CFrec& answer);
  HRESULT ReadWarningsAndAttributes(const CFrec& answer);
  void SetStartDate(double date);

  CRemApiLinkXPtr link_;
  LONG type_;
  LONG module_;
  CBstr definitionText_;
  std::vector<std::u16string> columns_;
  std::vector<std::u16string> rows_;
  std::vector<short> types_;
  std::vector<std::vector<int32_t>> data_;
  double startDate_ = 0;
  int year_ = 0;
  int month_ = 0;
  int day_ = 0;
  CComPtr<IList> warnings_;
  std::map<std::u16string, std::u16string> attributes_;
};

// The failure of a read of an empty graph: 1700 "Empty graph data.".
HRESULT EmptyGraphError();
