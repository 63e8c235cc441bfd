#pragma once
// The grouping columns of a grouping manager and the two texts made of
// them: the grouping text that saves and restores them ("[Grouping]" and
// one record per column) and the grouped request text the factory sends
// ("GROUPING" and one record with the filter and the columns).
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

// Column name (letter case ignored) -> group order. Columns whose order is
// below 1 are kept but take no part in either text.
using GroupingLevels = std::map<CBstr, LONG, FrecNameLess>;

inline constexpr OLECHAR kGroupingMarker[] = u"[Grouping]";

// Reads a grouping text. S_FALSE and no levels for an empty text (the
// grouping is cleared); E_INVALIDARG without the marker or when the records
// after it do not read. Records without a column name or with an order
// below 1 are skipped; a column given twice keeps its last order. The
// orders are then made consecutive (see NormaliseGroupOrders).
HRESULT ReadGroupingText(const CBstr& text, GroupingLevels& levels);

// Makes the orders run 1, 2, ... when they have gaps or shared values.
// Columns that share an order take consecutive numbers, the first column
// in name order the highest; orders that already run 1, 2, ... stay.
void NormaliseGroupOrders(GroupingLevels& levels);

// "[Grouping]" and a record of ColumnName and GroupOrder per column whose
// order is 1 or more, in column-name order.
CBstr WriteGroupingText(const GroupingLevels& levels);

// "GROUPING" and one record: FILTER (the filter's internal text) and
// GROUPING (a record of FIELD, ORDER, DIRECTION 0 per column whose order is
// 1 or more, by ascending order; equal orders in column-name order).
CBstr GroupedRequestText(const CBstr& filterText, const GroupingLevels& levels);
