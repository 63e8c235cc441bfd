// A sweep of a cache of 200,000 files: 2,000 test folders of 100 files
// each below one project's "Test" folder, under the limit, so the sweep
// measures, lists and sorts every entry and removes nothing (what a sweep
// that finds nothing to do costs, every period). Beside it the baseline:
// a bare walk of the same tree that asks the file system for each entry
// (std::filesystem's recursive iterator and a symlink_status per entry).
// The third case runs the sweep with the client's trace on (every record
// taken): the trace keeps only what the sweep decided and changed, so it
// costs next to nothing. The fourth runs it while the debugger output
// channel is wanted, which makes the lines about single files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "bench/support/thread_clock.h"
#include "client/core/errors/log_queue.h"
#include "client/core/module/cache_folder.h"
#include "client/entities/defects/cache_manager/cache_sweep.h"
#include "platform/system/debug_output.h"
#include "platform/text/utf.h"

namespace {

constexpr int kTests = 2000;
constexpr int kFilesPerTest = 100;

// Built once per run, removed at exit.
class BigCache {
 public:
  BigCache() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-cache-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    root_ = pattern;
    folder_ = root_ + "/cache";
    qv::core::MarkCacheFolder(qv::text::Utf8ToUtf16(folder_));
    for (int test = 0; test < kTests; ++test) {
      const std::string testFolder = folder_ + "/proj/Test/T" + std::to_string(test);
      std::filesystem::create_directories(testFolder);
      for (int file = 0; file < kFilesPerTest; ++file) {
        const std::string path = testFolder + "/f" + std::to_string(file);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd >= 0) ::close(fd);
      }
    }
  }
  ~BigCache() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string root_;
  std::string folder_;
};

const BigCache& Cache() {
  static BigCache cache;
  return cache;
}

qv::defects::SweepRequest Request() {
  qv::defects::SweepRequest request;
  request.folder = Cache().folder();
  request.limit = std::numeric_limits<LONGLONG>::max();
  request.nowSeconds = 1800000000;
  return request;
}

void RunSweep(benchmark::State& state) {
  const qv::defects::SweepRequest request = Request();
  double cpu = 0;
  for (auto _ : state) {
    const double start = qv::bench::ThreadSeconds();
    const qv::defects::SweepOutcome outcome = qv::defects::SweepCacheFolder(request);
    cpu += qv::bench::ThreadSecondsSince(start);
    if (outcome.state != qv::defects::SweepState::kSwept || outcome.tests != kTests) {
      state.SkipWithError("the sweep did not see the whole cache");
    }
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kTests * (kFilesPerTest + 1));
}

void BM_SweepWithNothingToRemove(benchmark::State& state) { RunSweep(state); }

void BM_SweepWithTraceOn(benchmark::State& state) {
  CLogMQ queue(2);
  CLogMQ* previous = g_pLogMQ.exchange(&queue);
  RunSweep(state);
  g_pLogMQ.store(previous);
  std::u16string records;
  const auto taken = static_cast<double>(queue.TakeBatch(records, 1 << 20));
  state.counters["trace_records_per_sweep"] = benchmark::Counter(taken / static_cast<double>(state.iterations()));
}

void BM_SweepWithDebugOutputWanted(benchmark::State& state) {
  // A sink that drops the lines: the cost is the sweep's formatting.
  const auto previous = qv::sys::SetDebugOutputSink([](std::string_view) {});
  RunSweep(state);
  qv::sys::SetDebugOutputSink(previous);
}

void BM_BareWalkBaseline(benchmark::State& state) {
  const std::filesystem::path folder = Cache().folder();
  double cpu = 0;
  for (auto _ : state) {
    const double start = qv::bench::ThreadSeconds();
    std::size_t entries = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      benchmark::DoNotOptimize(it->symlink_status(error).type());
      ++entries;
    }
    cpu += qv::bench::ThreadSecondsSince(start);
    benchmark::DoNotOptimize(entries);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kTests * (kFilesPerTest + 1));
}

BENCHMARK(BM_SweepWithNothingToRemove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWalkBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SweepWithTraceOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SweepWithDebugOutputWanted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
