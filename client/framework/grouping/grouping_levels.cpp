/*
 * Turns grouping columns into text and back. ReadGroupingText parses a saved text into a column
 * map and has NormaliseGroupOrders close gaps and ties before handing it over; WriteGroupingText
 * is the way back. GroupedRequestText nests the active columns, sorted, inside a request record.
 * The grouping manager also uses that request as a cache key, so equal input must give equal text.
 */
#include "client/framework/grouping/grouping_levels.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// The columns that take part, by ascending order (name order among equals).
std::vector<std::pair<CBstr, LONG>> ActiveLevelsByOrder(const GroupingLevels& levels) {
  std::vector<std::pair<CBstr, LONG>> active;
  for (const auto& [name, order] : levels) {
    if (order >= 1) active.emplace_back(name, order);
  }
  // The map is walked in name order and a stable sort keeps that among equal orders; otherwise the
  // same grouping could give different request texts.
  std::stable_sort(active.begin(), active.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  return active;
}

}  // namespace

HRESULT ReadGroupingText(const CBstr& text, GroupingLevels& levels) {
  levels.clear();
  if (text.IsEmpty()) return S_FALSE;
  const auto at = text.View().find(std::u16string_view(kGroupingMarker));
  if (at == std::u16string_view::npos) return E_INVALIDARG;
  CFrec reader(CBstr(text.View().substr(at + std::u16string_view(kGroupingMarker).size())));
  GroupingLevels read;
  int result = 0;
  while ((result = reader.ReadRecord()) == 1) {
    if (reader.GetCount() == 0) continue;
    const std::u16string_view name = TrimBlanks(reader.Get(u"ColumnName").View());
    const LONG order = reader.GetLong(u"GroupOrder");
    if (name.empty() || order < 1) continue;
    // A name repeated in another letter case lands on the same entry: the later order wins, the
    // first spelling stays.
    read[CBstr(name)] = order;
  }
  // A text cut short or garbled after the marker is refused whole rather
  // than taken as the columns that happened to read before the fault.
  if (result < 0) return E_INVALIDARG;
  NormaliseGroupOrders(read);
  levels = std::move(read);
  return S_OK;
}

// Example: A=2, B=2, C=5. Order 2 has two columns and base 1, order 5 has one and base 3, so A
// becomes 1+2-1=2, B 1+1-1=1 and C 3. An order below 1 would be given a place too;
// ReadGroupingText filters those out first.
void NormaliseGroupOrders(GroupingLevels& levels) {
  // Columns per order value, ascending.
  std::map<LONG, LONG> counts;
  for (const auto& [name, order] : levels) ++counts[order];
  std::map<LONG, LONG> bases;
  bool changed = false;
  LONG base = 1;
  for (const auto& [order, count] : counts) {
    bases[order] = base;
    if (base != order || count > 1) changed = true;
    base += count;
  }
  if (!changed) return;
  for (auto& [name, order] : levels) {
    // Looked up before order is overwritten, because the old order is the key.
    LONG& remaining = counts[order];
    const LONG value = order;
    order = bases[value] + remaining - 1;
    --remaining;
  }
}

CBstr WriteGroupingText(const GroupingLevels& levels) {
  CFrec writer;
  for (const auto& [name, order] : levels) {
    if (order < 1) continue;
    writer.Add(u"ColumnName", name);
    writer.AddLong(u"GroupOrder", order);
    writer.EndRecord();
  }
  CBstr text(kGroupingMarker);
  text += writer.GetText();
  return text;
}

CBstr GroupedRequestText(const CBstr& filterText, const GroupingLevels& levels) {
  CFrec columns;
  for (const auto& [name, order] : ActiveLevelsByOrder(levels)) {
    columns.Add(u"FIELD", name);
    columns.AddLong(u"ORDER", order);
    columns.AddLong(u"DIRECTION", 0);
    columns.EndRecord();
  }
  CFrec request;
  request.Add(u"FILTER", filterText);
  request.Add(u"GROUPING", columns.GetText());
  CBstr text(u"GROUPING");
  text += request.WriteText();
  return text;
}
