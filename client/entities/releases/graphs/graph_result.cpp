/*
 * Turns the record of a server answer into a table of 32-bit counts with named columns and rows.
 * Parse picks a plain or a dated reading by the graph type; both begin with ReadColumns, because a
 * row's width is checked against the column names, and end with the warnings and attributes.
 * Numbers arrive as text and go through ReadNumber, which refuses bad text. Rows and counts are
 * only appended, so Parse has to run once per object.
 */
#include "client/entities/releases/graphs/graph_result.h"

#include <cwchar>

#include "client/core/errors/global_errors.h"
#include "client/core/helpers/named_list_value.h"
#include "client/core/values/variant_list.h"
#include "client/entities/releases/graphs/graph_definition.h"
#include "client/idl/graphs.h"
#include "platform/automation/oledate.h"
#include "platform/system/local_time.h"

namespace {

// The values of a nested record, in order.
std::vector<std::u16string> ValuesOf(const CFrec& answer, const char16_t* name) {
  CFrec nested;
  answer.GetRecord(name, nested);
  std::vector<std::u16string> values;
  if (nested.ReadRecord() != 1) return values;
  values.reserve(static_cast<std::size_t>(nested.GetCount()));
  for (int i = 0; i < nested.GetCount(); ++i) values.push_back(nested.GetValueAt(i).Str());
  return values;
}

// A whole decimal number within 32 bits, else false.
bool ReadNumber(std::u16string_view text, long long& number) {
  // Leading spaces and one sign are accepted, then digits alone: " -12" gives -12, while "12 ",
  // "-" and an empty text fail.
  std::size_t at = 0;
  while (at < text.size() && text[at] == u' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  if (at >= text.size()) return false;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return false;
    value = value * 10 + (text[at] - u'0');
    // Tested after each digit, so value cannot overflow however long the text is. The limit lets
    // 2147483648 through because -2147483648 is a valid result; the final range test refuses it
    // without the minus sign.
    if (value > 0x80000000LL) return false;
  }
  number = negative ? -value : value;
  return number >= -0x80000000LL && number <= 0x7FFFFFFFLL;
}

// One row's counts: its comma-separated decimals.
bool ReadCounts(std::u16string_view text, std::vector<int32_t>& counts) {
  counts.clear();
  // No text means no counts, which fits a graph without columns. Otherwise a number is needed on
  // both sides of a comma: "3,0,5" gives three counts, while "3,,5" and "3," fail on the empty
  // piece.
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(u',', start);
    long long number = 0;
    if (!ReadNumber(text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start),
                    number)) {
      return false;
    }
    counts.push_back(static_cast<int32_t>(number));
    if (comma == std::u16string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

HRESULT EmptyGraphError() { return Global::MakeQvError(1700, u"Empty graph data.", CLSID_Graph, IID_IGraph); }

CQvBaseGraph::CQvBaseGraph(const CRemApiLinkXPtr& link, LONG graphType, LONG module, const CBstr& definitionText)
    : link_(link), type_(graphType), module_(module), definitionText_(definitionText) {
  // The start date is the current local time until a dated answer brings its own.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  double date = 0;
  SystemTimeToVariantTime(&now, &date);
  SetStartDate(date);
}

void CQvBaseGraph::SetStartDate(double date) {
  startDate_ = date;
  SYSTEMTIME day{};
  if (VariantTimeToSystemTime(date, &day)) {
    year_ = day.wYear;
    month_ = day.wMonth;
    day_ = day.wDay;
  }
}

HRESULT CQvBaseGraph::Parse(const CFrec& answer) {
  // The two dated groups differ in how skipped days are filled: with zeros for 3 and 13, with the
  // counts of the next row given for 2 and 14.
  switch (type_) {
    case 0:
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
      return ParsePlain(answer);
    case 3:
    case 13:
      return ParseDated(answer, false);
    case 2:
    case 14:
      return ParseDated(answer, true);
    case 5: {
      CFrec first;
      // Type 5 may come in either form; the text of GraphFirstDate decides which.
      answer.GetRecord(u"GraphFirstDate", first);
      return first.GetText().IsEmpty() ? ParsePlain(answer) : ParseDated(answer, true);
    }
    default:
      return S_OK;
  }
}

HRESULT CQvBaseGraph::ReadColumns(const CFrec& answer) {
  if (answer.GetCount() == 0) return EmptyGraphError();
  columns_ = ValuesOf(answer, u"groupbynames");
  const std::vector<std::u16string> types = ValuesOf(answer, u"groupbytypes");
  if (types.size() != columns_.size()) return E_INVALIDARG;
  types_.clear();
  for (const std::u16string& type : types) {
    long long number = 0;
    // Types are kept as short, so a number outside 16 bits is refused before the cast could change
    // it.
    if (!ReadNumber(type, number) || number < -32768 || number > 32767) return E_INVALIDARG;
    types_.push_back(static_cast<short>(number));
  }
  return S_OK;
}

HRESULT CQvBaseGraph::ParsePlain(const CFrec& answer) {
  HRESULT hr = ReadColumns(answer);
  if (FAILED(hr)) return hr;
  const std::vector<std::u16string> names = ValuesOf(answer, u"RowNames");
  const std::vector<std::u16string> values = ValuesOf(answer, u"RowValues");
  if (names.size() != values.size()) return E_INVALIDARG;
  std::vector<int32_t> counts;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A row must have exactly one count per column, so that readers can index it by column
    // position.
    if (!ReadCounts(values[i], counts) || counts.size() != columns_.size()) return E_INVALIDARG;
    rows_.push_back(names[i]);
    data_.push_back(counts);
  }
  return ReadWarningsAndAttributes(answer);
}

HRESULT CQvBaseGraph::ParseDated(const CFrec& answer, bool carry) {
  HRESULT hr = ReadColumns(answer);
  if (FAILED(hr)) return hr;
  CFrec first;
  answer.GetRecord(u"GraphFirstDate", first);
  // Without a usable first date the graph keeps the start date set by the constructor.
  if (first.ReadRecord() == 1 && first.GetCount() == 3) {
    SYSTEMTIME day{};
    day.wYear = static_cast<WORD>(first.GetLong(u"Year"));
    day.wMonth = static_cast<WORD>(first.GetLong(u"Month"));
    day.wDay = static_cast<WORD>(first.GetLong(u"Day"));
    double date = 0;
    if (SystemTimeToVariantTime(&day, &date)) SetStartDate(date);
  }
  const std::vector<std::u16string> names = ValuesOf(answer, u"RowNames");
  const std::vector<std::u16string> values = ValuesOf(answer, u"RowValues");
  if (names.size() != values.size()) return E_INVALIDARG;
  // Starting below day 0 lets a first row of 0 pass and gives a later first day its fillers from 0
  // on. As last is at least -1, the test day <= last also refuses negative days.
  long long last = -1;
  std::vector<int32_t> counts;
  for (std::size_t i = 0; i < values.size(); ++i) {
    long long day = 0;
    if (!ReadNumber(names[i], day) || day <= last || day >= kMaxDays) return E_INVALIDARG;
    if (!ReadCounts(values[i], counts) || counts.size() != columns_.size()) return E_INVALIDARG;
    // Rows 0 to day are all made, each as wide as the columns: a few
    // bytes of answer must not buy millions of filler cells.
    if (static_cast<long long>(day + 1) * static_cast<long long>(columns_.size()) > kMaxCells) return E_INVALIDARG;
    // For days 0 and 3 with counts 5 and 8 the rows become 0, *1, *2 and 3. The two fillers hold 8
    // with carry, taken from the row that ends the gap, and 0 without it. Row positions thus equal
    // day numbers.
    const std::vector<int32_t> filler = carry ? counts : std::vector<int32_t>(counts.size(), 0);
    for (long long j = last + 1; j < day; ++j) {
      rows_.push_back(u"*" + CBstr(static_cast<LONG>(j)).Str());
      data_.push_back(filler);
    }
    rows_.push_back(names[i]);
    data_.push_back(counts);
    last = day;
  }
  return ReadWarningsAndAttributes(answer);
}

HRESULT CQvBaseGraph::ReadWarningsAndAttributes(const CFrec& answer) {
  CComPtr<IList> warnings;
  HRESULT hr = CVariantList::CreateList(&warnings);
  if (FAILED(hr)) return hr;
  CFrec records;
  answer.GetRecord(u"Warnings", records);
  while (records.ReadRecord() == 1) {
    CComPtr<IList> values;
    if (FAILED(hr = CVariantList::CreateList(&values))) return hr;
    for (const char16_t* name : {u"Domain", u"Project", u"ErrorMessage"}) {
      VARIANT text;
      VariantInit(&text);
      records.Get(name).CopyToVariant(&text);
      hr = values->Add(text);
      VariantClear(&text);
      if (FAILED(hr)) return hr;
    }
    CComPtr<INamedListValue> warning;
    if (FAILED(hr = CNamedListValue::CreateNamedListValue(records.Get(u"Code").View(), values.get(), &warning))) {
      return hr;
    }
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // Detach passes the reference to item, and the VariantClear below releases it.
    item.pdispVal = warning.Detach();
    hr = warnings->Add(item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  // Stored once the whole list is built; an earlier failure leaves warnings_ as it was.
  warnings_ = warnings;
  if (answer.Exists(u"ATTRIBUTES")) {
    CFrec attributes;
    answer.GetRecord(u"ATTRIBUTES", attributes);
    if (attributes.ReadRecord() == 1) {
      for (int i = 0; i < attributes.GetCount(); ++i) {
        // A name that comes twice keeps its last value.
        attributes_[attributes.GetNameAt(i).Str()] = attributes.GetValueAt(i).Str();
      }
    }
  }
  return S_OK;
}
