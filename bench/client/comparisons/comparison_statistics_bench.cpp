// A comparison of two large libraries answers a tree entry per compared
// folder type and node; a client reads many counters of it (one per
// folder type and change type shown). The answer is read once however
// many counters are asked for: 100 counters of a 50,000-entry answer cost
// one parse and 100 look-ups.
#include <benchmark/benchmark.h>

#include <string>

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

void BM_HundredCountersOfALargeAnswer(benchmark::State& state) {
  const CBstr answer = LargeAnswer(static_cast<int>(state.range(0)));
  const LONG changes[] = {1, 2, 4, 8, 20};
  for (auto _ : state) {
    CComparisonStatistics statistics(answer);
    LONG total = 0;
    for (int i = 0; i < 100; ++i) {
      total += statistics.Count(i % 2 == 0, CBstr(u"NODE_" + Decimal(i * 397 % state.range(0))), changes[i % 5]);
    }
    benchmark::DoNotOptimize(total);
    if (statistics.Parses() != 1) state.SkipWithError("the answer was parsed more than once");
  }
}
BENCHMARK(BM_HundredCountersOfALargeAnswer)->Arg(50000)->Unit(benchmark::kMillisecond);

// The baseline: the same answer read for a single counter. The hundred
// counters above should cost about as much (a ratio near 1); a reader that
// parsed per counter would cost about a hundred times this.
void BM_OneCounterOfALargeAnswer(benchmark::State& state) {
  const CBstr answer = LargeAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CComparisonStatistics statistics(answer);
    benchmark::DoNotOptimize(statistics.Count(true, CBstr(u"NODE_0"), 1));
  }
}
BENCHMARK(BM_OneCounterOfALargeAnswer)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
