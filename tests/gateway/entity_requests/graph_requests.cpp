// The server's side of the graphs: a summary counted from the project
// store, other graph types from a dated fixture.
#include <map>
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// A nested record of the values, named by their positions.
CBstr NestedValues(const std::vector<std::u16string>& values) {
  // Positions count from 0, so {"Open", "Closed"} is written as 0=Open and 1=Closed. The order of
  // the vector therefore carries over to the record.
  CFrec record;
  for (std::size_t i = 0; i < values.size(); ++i) record.Add(Decimal(static_cast<long long>(i)), values[i]);
  return record.WriteText();
}

// A fixed answer of two columns and two rows. Row "2" has the values "1,2", which is 1 for Open
// and 2 for Closed; row "5" has "3,4" in the same order. Unlike the counted answer, it carries
// GraphFirstDate.
std::u16string DatedFixture() {
  CFrec first;
  first.Add(u"Year", u"2026");
  first.Add(u"Month", u"1");
  first.Add(u"Day", u"1");
  CFrec answer;
  answer.Add(u"groupbynames", NestedValues({u"Open", u"Closed"}));
  answer.Add(u"groupbytypes", NestedValues({u"0", u"0"}));
  answer.Add(u"RowNames", NestedValues({u"2", u"5"}));
  answer.Add(u"RowValues", NestedValues({u"1,2", u"3,4"}));
  answer.Add(u"GraphFirstDate", first.WriteText());
  answer.EndRecord();
  return answer.GetText().Str();
}

}  // namespace

void EntityRequests::ServeGraphs(Gateway& gateway) {
  gateway.Handle(u"BuildGraph", [this](const GatewayRequest& r) { return GraphBuild(r); });
}

Reply EntityRequests::GraphBuild(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    CFrec spec{asked.Get(u"Spec")};
    if (spec.ReadRecord() != 1) throw BadRequest("no spec");
    // A ChartGroup other than "0" is answered here, before the table and field checks, so such a
    // spec needs no valid TableName or GroupByField.
    if (spec.Get(u"ChartGroup").Str() != u"0") return Answer().Text(DatedFixture());
    const std::u16string table = spec.Get(u"TableName").Str();
    const std::u16string groupBy = spec.Get(u"GroupByField").Str();
    const std::u16string xAxis = spec.Get(u"XAxisField").Str();
    if (groupBy.empty() || !store_.HasColumn(table, groupBy)) throw BadRequest("no group-by field");
    if (!xAxis.empty() && !store_.HasColumn(table, xAxis)) throw BadRequest("no x-axis field");
    // Keyed by row name, then by column name. Both maps sort by text, which fixes the order of the
    // answer: "10" comes before "2".
    std::map<std::u16string, std::map<std::u16string, long long>> counts;
    // The column names seen in the whole table, since a single row of the graph may lack some of
    // them.
    std::map<std::u16string, bool> columns;
    const std::u16string fields = xAxis.empty() ? groupBy : groupBy + u"," + xAxis;
    for (const ListRow& row : AllRows(store_, table, fields)) {
      const std::u16string column = ValueOf(row, groupBy);
      columns[column] = true;
      // Without an x-axis field the table's own name is the single row. A pair seen for the first
      // time starts from zero.
      ++counts[xAxis.empty() ? table : ValueOf(row, xAxis)][column];
    }
    std::vector<std::u16string> names, types, rowNames, rowValues;
    for (const auto& [name, unused] : columns) {
      names.push_back(name);
      types.push_back(u"0");
    }
    for (const auto& [rowName, row] : counts) {
      std::u16string values;
      for (const std::u16string& name : names) {
        const auto found = row.find(name);
        // A column the row never met is written as 0, so that the numbers stay in step with
        // groupbynames. With columns Closed and Open, a row of three Open entries gives "0,3".
        values += (values.empty() ? u"" : u",") + Decimal(found == row.end() ? 0 : found->second);
      }
      rowNames.push_back(rowName);
      rowValues.push_back(values);
    }
    CFrec answer;
    answer.Add(u"groupbynames", NestedValues(names));
    answer.Add(u"groupbytypes", NestedValues(types));
    answer.Add(u"RowNames", NestedValues(rowNames));
    answer.Add(u"RowValues", NestedValues(rowValues));
    answer.EndRecord();
    return Answer().Text(answer.GetText().Str());
  });
}

}  // namespace qv::gateway
