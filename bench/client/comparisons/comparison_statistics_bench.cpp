// A comparison of two large libraries answers a tree entry per compared
// folder type and node; a client reads many counters of it (one per
// folder type and change type shown). The answer is read once however
// many counters are asked for: 100 counters of a 50,000-entry answer cost
// one parse and 100 look-ups.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/alternation.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/comparisons/comparison_statistics.h"

namespace {

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

CBstr LargeAnswer(int entries) {
  CFrec tree;
  for (int i = 0; i < entries; ++i) {
    CFrec counters;
    counters.Add(u"ELEMENTSADDED", Decimal(i % 7));
    counters.Add(u"ELEMENTSMODIFIED", Decimal(i % 11));
    counters.Add(u"ELEMENTSACTUALLYMOVED", Decimal(i % 13));
    counters.Add(u"ELEMENTSREMOVED", Decimal(i % 17));
    tree.Add(u"NODE_" + Decimal(i), counters.WriteText());
  }
  const CBstr treeText = tree.WriteText();
  CFrec answer;
  answer.Add(u"LEFTTREE", treeText);
  answer.Add(u"RIGHTTREE", treeText);
  return answer.WriteText();
}

// The same answer read for a hundred counters and, alternating with it in
// one run, for one counter of each tree (the baseline: one parse of both
// trees and two look-ups). The hundred should cost about as much as the
// two (a ratio near 1); a reader that parsed per counter would cost about
// fifty times the baseline.
void BM_HundredCountersOfALargeAnswer(benchmark::State& state) {
  const CBstr answer = LargeAnswer(static_cast<int>(state.range(0)));
  const LONG changes[] = {1, 2, 4, 8, 20};
  const auto hundred = [&] {
    CComparisonStatistics statistics(answer);
    LONG total = 0;
    for (int i = 0; i < 100; ++i) {
      total += statistics.Count(i % 2 == 0, CBstr(u"NODE_" + Decimal(i * 397 % state.range(0))), changes[i % 5]);
    }
    benchmark::DoNotOptimize(total);
    if (statistics.Parses() != 1) state.SkipWithError("the answer was parsed more than once");
  };
  const auto one = [&] {
    CComparisonStatistics statistics(answer);
    benchmark::DoNotOptimize(statistics.Count(true, CBstr(u"NODE_0"), 1) +
                             statistics.Count(false, CBstr(u"NODE_0"), 1));
  };
  qv::bench::Alternation sides(2);
  for (auto _ : state) {
    state.SetIterationTime(sides.Round([&](std::size_t i) { i == 0 ? hundred() : one(); }));
  }
  state.counters["hundred_ms"] = sides.Median(0) * 1e3;
  state.counters["baseline_ms"] = sides.Median(1) * 1e3;
  state.counters["ratio"] = sides.Ratio(0, 1);
}
BENCHMARK(BM_HundredCountersOfALargeAnswer)->Arg(50000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
