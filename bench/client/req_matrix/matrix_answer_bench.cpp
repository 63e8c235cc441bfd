// The traceability matrix's answer read into its result objects: an answer
// of N core requirements with 5 relations each (2,000 at the goal's size)
// and the 5 statistics, read into rows, relation results and statistics
// as CalculateTraceabilityMatrix reads it. Time and memory must grow
// linearly with N: reported as "us_per_row" and "heap_bytes_per_row" (the
// heap the result objects hold once read, from mallinfo2) beside the time.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/requirements/traceability/matrix_records.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr int kRelations = 5;

std::u16string Decimal(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

CBstr MatrixAnswer(long rows) {
  CFrec matrix;
  for (long id = 1; id <= rows; ++id) {
    CFrec results;
    for (int r = 0; r < kRelations; ++r) {
      results.Add(u"RELATION_NAME", u"RELATION_" + Decimal(r));
      results.Add(u"FIELD_VALUE", Decimal((id * 7 + r) % 13));
      results.EndRecord();
    }
    matrix.Add(u"ID", Decimal(id));
    matrix.Add(u"RELATIONS", results.GetText());
    matrix.EndRecord();
  }
  CFrec statistics;
  for (int r = 0; r < kRelations; ++r) {
    statistics.Add(u"RELATION_NAME", u"RELATION_" + Decimal(r));
    statistics.Add(u"STATISTIC_VALUE", Decimal(rows / 2));
    statistics.EndRecord();
  }
  CFrec answer;
  answer.Add(u"MATRIX_RESULTS", matrix.GetText());
  answer.Add(u"STATISTICS", statistics.GetText());
  return answer.WriteText();
}

void ReadMatrix(benchmark::State& state) {
  const long rows = static_cast<long>(state.range(0));
  const CBstr answer = MatrixAnswer(rows);
  double heldBytes = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    CComPtr<IList> read, statistics;
    CVariantList::CreateList(&read);
    CVariantList::CreateList(&statistics);
    std::vector<LONG> ids;
    if (FAILED(ReadMatrixAnswer(answer, read.get(), statistics.get(), ids))) state.SkipWithError("unread");
    heldBytes = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["answer_chars"] = static_cast<double>(answer.View().size());
  state.counters["heap_bytes_per_row"] = heldBytes / static_cast<double>(rows);
  state.counters["us_per_row"] = benchmark::Counter(
      static_cast<double>(rows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(rows);
}
BENCHMARK(ReadMatrix)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
