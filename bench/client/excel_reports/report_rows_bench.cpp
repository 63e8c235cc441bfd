// A report query's result file of N rows of five columns (up to 200,000)
// read as a query reads it: the file read and parsed (ReadResultFile),
// then its columns and rows loaded into a record set's table, and one
// field of every row read back. The cost per row should stay flat.
//
// Reported per file: "heap_per_file_byte_<rows>" (the heap the loaded
// table keeps, over the file's size: a constant when memory grows with the
// data alone; blocks the allocator maps on their own count too). The
// benchmark's time is the thread's CPU time for the read and load.
//
// The allocator is told to keep what it was given (no block of its own
// mapping, no trimming): by default it maps large blocks afresh or hands
// them back depending on the sizes it saw before, so some sizes paid for
// first touching their pages on every iteration and others only once, and
// the fit read the allocator's history instead of the read's cost.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/alternation.h"
#include "client/core/records/frec.h"
#include "client/framework/command/result_file.h"
#include "client/framework/command/sql_table.h"
#include "platform/text/utf.h"

namespace {


constexpr int kColumns = 5;

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The file the server writes: FIELDS of NAME, TYPE, SIZE per column, DATA
// of one record per row.
std::string ResultFileText(long long rows) {
  CFrec fields;
  for (int c = 0; c < kColumns; ++c) {
    CFrec column;
    column.Add(u"NAME", u"COL" + Decimal(c));
    column.Add(u"TYPE", c == 0 ? u"3" : u"8");
    column.Add(u"SIZE", c == 0 ? u"4" : u"255");
    fields.Add(u"C" + Decimal(c), column.WriteText());
  }
  CFrec data;
  for (long long r = 0; r < rows; ++r) {
    data.Add(u"V0", Decimal(r));
    data.Add(u"V1", u"Defect summary " + Decimal(r % 977));
    data.Add(u"V2", r % 3 ? u"Open" : u"Closed");
    data.Add(u"V3", u"alice");
    data.Add(u"V4", u"2026-12-" + Decimal(10 + r % 20));
    data.EndRecord();
  }
  CFrec file;
  file.Add(u"FIELDS", fields.WriteText());
  file.Add(u"DATA", data.GetText());
  file.AddLong(u"EXEC_QUERY_STATUS", 0);
  return qv::text::Utf16ToUtf8(file.WriteText().View());
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

bool KeepAllocatedMemory() {
  static const bool kept = mallopt(M_MMAP_MAX, 0) == 1 && mallopt(M_TRIM_THRESHOLD, INT_MAX) == 1;
  return kept;
}

// Files of 25,000 to 200,000 rows alternating within one run; "growth" is
// the cost per row at 200,000 over that at 25,000, "heap_per_file_byte_<rows>"
// what the table holds over the file's size.
void ReadReportRows(benchmark::State& state) {
  if (!KeepAllocatedMemory()) {
    state.SkipWithError("the allocator cannot be told to keep its memory");
    return;
  }
  const std::vector<double> sizes = {25000, 50000, 100000, 200000};
  std::vector<std::filesystem::path> paths;
  std::vector<std::size_t> fileBytes;
  for (double rows : sizes) {
    paths.push_back(std::filesystem::temp_directory_path() /
                    ("qv_report_rows_" + std::to_string(static_cast<long long>(rows)) + ".frec"));
    const std::string text = ResultFileText(static_cast<long long>(rows));
    fileBytes.push_back(text.size());
    std::ofstream(paths.back(), std::ios::binary | std::ios::trunc) << text;
  }
  std::vector<double> heapRatio(sizes.size());
  // Let go untimed.
  std::unique_ptr<CSqlTable> table;
  qv::bench::AlternateSizes(state, sizes, "row", [&](std::size_t) { table.reset(); }, [&](std::size_t i) {
    const std::size_t before = HeapInUse();
    ResultFileAnswer answer;
    ResultFileFailure failure;
    if (!ReadResultFile(CBstr(qv::text::Utf8ToUtf16(paths[i].string())), answer, failure))
      throw std::runtime_error("the file did not read");
    table = std::make_unique<CSqlTable>();
    table->Load(answer.Fields, answer.Data);
    answer = ResultFileAnswer();
    long long sum = 0;
    for (LONG r = 0; r < table->RowCount(); ++r) sum += table->Row(r).Text.GetLength();
    benchmark::DoNotOptimize(sum);
    heapRatio[i] = static_cast<double>(HeapInUse() - before) / static_cast<double>(fileBytes[i]);
    if (table->RowCount() != static_cast<LONG>(sizes[i])) throw std::runtime_error("rows lost");
  });
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::filesystem::remove(paths[i]);
    state.counters["heap_per_file_byte_" + std::to_string(static_cast<long long>(sizes[i]))] = heapRatio[i];
  }
}

BENCHMARK(ReadReportRows)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
