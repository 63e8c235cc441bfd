// The cost of one late-bound call by name (GetIDsOfNames + Invoke) against
// the same call made through the virtual table, and of the name lookup
// alone for the first and the last member (names of equal length: a hash
// lookup costs the same for both, a scan would not).
#include <benchmark/benchmark.h>

#include "bench/com/bench.h"

// Made in another translation unit, so that early-bound calls here go
// through the virtual table as a client's calls do.
IAdder* NewAdder();

namespace {

struct Adder {
  Adder() : itf(NewAdder()) {}
  ~Adder() { itf->Release(); }
  IAdder* itf = nullptr;
};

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

void BM_LateBoundByName(benchmark::State& state, const char16_t* name) {
  Adder adder;
  IDispatch* d = adder.itf;
  VARIANT result;
  VariantInit(&result);
  LONG i = 0;
  for (auto _ : state) {
    CallByName(d, name, ++i, &result);
    benchmark::DoNotOptimize(result.lVal);
  }
}
BENCHMARK_CAPTURE(BM_LateBoundByName, first_member, u"Add");
BENCHMARK_CAPTURE(BM_LateBoundByName, last_member, u"sub");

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
