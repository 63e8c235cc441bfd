// A trend graph of ten years by day with 20 groups: the server sends the
// days that changed (here every fifth) and the client fills the others,
// then totals the graph. Parse and total grow with the days charted:
// the complexity fit should read O(N).
//
// Ours: the graph read from the answer record as the builder reads it
// (names, types and every row checked, the filler days named and filled)
// and totalled. Baseline, in alternating batches of the same run: the
// same record's nested values read with the record reader, each row's
// counts split into integers and the day table filled with zero rows,
// with no names kept and nothing checked: the floor of any reader that
// hands out the filled table. Both sides are timed by the thread's CPU
// time; reported: "ms_ours", "ms_baseline" (per graph) and "ratio" (ours
// over the baseline). The benchmark's own time is ours (manual time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/releases/graphs/graph_result.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr int kGroups = 20;
constexpr int kBatch = 5;  // graphs read per side and iteration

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

long long Ours(const CBstr& text, bool& refused) {
  CFrec answer(text);
  answer.ReadRecord();
  CQvBaseGraph graph(CRemApiLinkXPtr(), 3, 0, CBstr(u"{ChartGroup:3}"));
  refused = FAILED(graph.Parse(answer)) || refused;
  long long total = 0;
  for (const auto& row : graph.Data()) {
    for (const int32_t count : row) total += count;
  }
  return total;
}

// The values of a nested record, read as they come.
CFrec NestedOf(const CFrec& answer, const char16_t* name) {
  CFrec nested;
  answer.GetRecord(name, nested);
  nested.ReadRecord();
  return nested;
}

long long Baseline(const CBstr& text) {
  CFrec answer(text);
  answer.ReadRecord();
  const CFrec rows = NestedOf(answer, u"RowNames");
  const CFrec values = NestedOf(answer, u"RowValues");
  std::vector<std::vector<int32_t>> table;
  long long last = -1;
  for (int i = 0; i < values.GetCount(); ++i) {
    const CBstr dayText = rows.GetValueAt(i);
    const CBstr countsText = values.GetValueAt(i);
    long long day = 0;
    for (const char16_t c : dayText.View()) day = day * 10 + (c - u'0');
    std::vector<int32_t> counts;
    int32_t number = 0;
    for (const char16_t c : countsText.View()) {
      if (c == u',') {
        counts.push_back(number);
        number = 0;
      } else {
        number = number * 10 + (c - u'0');
      }
    }
    counts.push_back(number);
    for (long long j = last + 1; j < day; ++j) table.emplace_back(counts.size(), 0);
    table.push_back(std::move(counts));
    last = day;
  }
  long long total = 0;
  for (const auto& row : table) {
    for (const int32_t count : row) total += count;
  }
  return total;
}

void BM_TrendParsedAndTotalled(benchmark::State& state) {
  const CBstr text = TrendAnswer(static_cast<int>(state.range(0)));
  double ours = 0, baseline = 0;
  bool refused = false;
  bool oursFirst = true;
  for (auto _ : state) {
    long long oursTotal = 0, baseTotal = 0;
    double oursRun = 0;
    for (int side = 0; side < 2; ++side) {
      const double start = ThreadSeconds();
      if ((side == 0) == oursFirst) {
        for (int i = 0; i < kBatch; ++i) oursTotal += Ours(text, refused);
        oursRun = ThreadSeconds() - start;
      } else {
        for (int i = 0; i < kBatch; ++i) baseTotal += Baseline(text);
        baseline += ThreadSeconds() - start;
      }
    }
    ours += oursRun;
    oursFirst = !oursFirst;
    if (oursTotal != baseTotal) state.SkipWithError("the two sides totalled differently");
    state.SetIterationTime(oursRun / kBatch);
  }
  if (refused) state.SkipWithError("the answer was refused");
  const double graphs = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ms_ours"] = graphs > 0 ? ours / graphs * 1e3 : 0;
  state.counters["ms_baseline"] = graphs > 0 ? baseline / graphs * 1e3 : 0;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TrendParsedAndTotalled)
    ->Arg(365)
    ->Arg(730)
    ->Arg(1825)
    ->Arg(3650)
    ->Arg(7300)
    ->UseManualTime()
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
