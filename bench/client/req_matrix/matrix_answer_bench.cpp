// The traceability matrix's answer read into its result objects: an answer
// of N core requirements with 5 relations each (2,000 at the goal's size)
// and the 5 statistics, read into rows, relation results and statistics
// as CalculateTraceabilityMatrix reads it. Time and memory must grow
// linearly with N: reported as "us_per_row_<N>" and
// "heap_bytes_per_row_<N>" (the heap the result objects hold once read,
// from mallinfo2).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/alternation.h"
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

// 500, 2,000 and 8,000 rows alternating within one run; "growth" is the
// cost per row at 8,000 over that at 500, "heap_bytes_per_row_<rows>" what
// the read lists hold.
void ReadMatrix(benchmark::State& state) {
  const std::vector<double> sizes = {500, 2000, 8000};
  std::vector<CBstr> answers;
  for (double rows : sizes) answers.push_back(MatrixAnswer(static_cast<long>(rows)));
  std::vector<double> heldBytes(sizes.size());
  // Let go untimed.
  CComPtr<IList> read, statistics;
  qv::bench::AlternateSizes(
      state, sizes, "row",
      [&](std::size_t) {
        read.Release();
        statistics.Release();
      },
      [&](std::size_t i) {
        const std::size_t before = mallinfo2().uordblks;
        CVariantList::CreateList(&read);
        CVariantList::CreateList(&statistics);
        std::vector<LONG> ids;
        if (FAILED(ReadMatrixAnswer(answers[i], read.get(), statistics.get(), ids)))
          throw std::runtime_error("unread");
        heldBytes[i] = static_cast<double>(mallinfo2().uordblks - before);
        benchmark::DoNotOptimize(ids.data());
      });
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    state.counters["heap_bytes_per_row_" + std::to_string(static_cast<long>(sizes[i]))] = heldBytes[i] / sizes[i];
  }
}
BENCHMARK(ReadMatrix)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
