// A trend graph of ten years by day with 20 groups: the server sends the
// days that changed (here every fifth) and the client fills the others,
// then totals the graph. Parse and total grow with the days charted:
// the complexity fit should read O(N).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/releases/graphs/graph_result.h"

namespace {

constexpr int kGroups = 20;

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

CBstr Nested(const std::vector<std::u16string>& items) {
  CFrec record;
  for (std::size_t i = 0; i < items.size(); ++i) record.Add(Decimal(static_cast<long long>(i)), items[i]);
  return record.WriteText();
}

CBstr TrendAnswer(int days) {
  std::vector<std::u16string> names, types, rows, values;
  for (int g = 0; g < kGroups; ++g) {
    names.push_back(u"Group " + Decimal(g));
    types.push_back(u"0");
  }
  for (int day = 0; day < days; day += 5) {
    rows.push_back(Decimal(day));
    std::u16string counts;
    for (int g = 0; g < kGroups; ++g) counts += (g ? u"," : u"") + Decimal((day + g) % 97);
    values.push_back(counts);
  }
  CFrec answer;
  answer.Add(u"groupbynames", Nested(names));
  answer.Add(u"groupbytypes", Nested(types));
  answer.Add(u"RowNames", Nested(rows));
  answer.Add(u"RowValues", Nested(values));
  return answer.WriteText();
}

void BM_TrendParsedAndTotalled(benchmark::State& state) {
  const CBstr text = TrendAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CFrec answer(text);
    answer.ReadRecord();
    CQvBaseGraph graph(CRemApiLinkXPtr(), 3, 0, CBstr(u"{ChartGroup:3}"));
    if (FAILED(graph.Parse(answer))) state.SkipWithError("the answer was refused");
    long long total = 0;
    for (const auto& row : graph.Data()) {
      for (const int32_t count : row) total += count;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TrendParsedAndTotalled)->Arg(365)->Arg(1825)->Arg(3650)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
