// The cost of a late-bound call by name (GetIDsOfNames + Invoke) beside
// its baseline, a std::unordered_map<std::string, int> lookup of the same
// name plus a virtual call, measured in alternating batches within one
// run; and, for orientation, the same call through the virtual table, the
// name lookup alone and Invoke alone. The first and the last member are
// called (names of equal length: a hash lookup costs the same for both, a
// scan would not).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "bench/com/bench.h"
#include "bench/support/thread_clock.h"

// Made in another translation unit, so that early-bound and baseline calls
// here go through the virtual table as a client's calls do.
IAdder* NewAdder();
struct BaselineCallee {
  virtual ~BaselineCallee() = default;
  virtual HRESULT Call(int id, LONG a, LONG b, LONG* result) = 0;
};
BaselineCallee* NewBaselineCallee();

namespace {

using qv::bench::ThreadSeconds;
using qv::bench::ThreadSecondsSince;

struct Adder {
  Adder() : itf(NewAdder()) {}
  ~Adder() { itf->Release(); }
  IAdder* itf = nullptr;
};

HRESULT CallByName(IDispatch* d, const char16_t* name, LONG a, VARIANT* result) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  const HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;  // rgvarg is reversed: b first
  args[0].lVal = 1;
  args[1].vt = VT_I4;
  args[1].lVal = a;
  DISPPARAMS params{args, nullptr, 2, 0};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

const std::unordered_map<std::string, int>& BaselineNames() {
  static const std::unordered_map<std::string, int> names = {
      {"Add", 1},       {"Member02", 2},  {"Member03", 3},  {"Member04", 4},  {"Member05", 5},
      {"Member06", 6},  {"Member07", 7},  {"Member08", 8},  {"Member09", 9},  {"Member10", 10},
      {"Member11", 11}, {"Member12", 12}, {"Label", 13},    {"Sub", 14}};
  return names;
}

std::map<std::string, double>& Ratios() {
  static std::map<std::string, double> ratios;
  return ratios;
}


// name: the member's name in the case the caller writes it.
void BM_LateBoundVsBaseline(benchmark::State& state, const char16_t* name, const char* baselineName) {
  const std::string label = std::string("late-bound ") + baselineName;
  constexpr int kBatch = 1000;
  Adder adder;
  IDispatch* d = adder.itf;
  BaselineCallee* callee = NewBaselineCallee();
  const std::string key(baselineName);
  const auto& names = BaselineNames();
  VARIANT result;
  VariantInit(&result);
  LONG sum = 0;
  LONG i = 0;
  double ours = 0;
  double baseline = 0;
  for (auto _ : state) {
    auto start = ThreadSeconds();
    for (int n = 0; n < kBatch; ++n) {
      CallByName(d, name, ++i, &result);
      benchmark::DoNotOptimize(result.lVal);
    }
    const double spent = ThreadSecondsSince(start);
    start = ThreadSeconds();
    for (int n = 0; n < kBatch; ++n) {
      const auto found = names.find(key);
      callee->Call(found->second, ++i, 1, &sum);
      benchmark::DoNotOptimize(sum);
    }
    baseline += ThreadSecondsSince(start);
    ours += spent;
    state.SetIterationTime(spent);
  }
  delete callee;
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ours_ns"] = ours * 1e9 / calls;
  state.counters["baseline_ns"] = baseline * 1e9 / calls;
  state.counters["ratio"] = ours / baseline;
  Ratios()[label] = ours / baseline;
}
BENCHMARK_CAPTURE(BM_LateBoundVsBaseline, first_member, u"Add", "Add")->UseManualTime();
BENCHMARK_CAPTURE(BM_LateBoundVsBaseline, last_member, u"sub", "Sub")->UseManualTime();

void BM_EarlyBound(benchmark::State& state) {
  Adder adder;
  LONG sum = 0;
  LONG i = 0;
  for (auto _ : state) {
    adder.itf->Add(++i, 1, &sum);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_EarlyBound);

void BM_InvokeOnly(benchmark::State& state) {
  Adder adder;
  IDispatch* d = adder.itf;
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = 1;
  args[1].vt = VT_I4;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  for (auto _ : state) {
    ++args[1].lVal;
    d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
}
BENCHMARK(BM_InvokeOnly);

void BM_NameLookup(benchmark::State& state, const char16_t* name) {
  Adder adder;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  for (auto _ : state) {
    adder.itf->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK_CAPTURE(BM_NameLookup, first_member, u"Add");
BENCHMARK_CAPTURE(BM_NameLookup, last_member, u"Sub");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nlate-bound call by name over map lookup + virtual call:\n");
  for (const auto& [name, ratio] : Ratios()) std::printf("  %-50s %.2fx\n", name.c_str(), ratio);
  return 0;
}
