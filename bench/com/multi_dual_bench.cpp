// The cost of a late-bound call by name (GetIDsOfNames + Invoke) on an
// object with a factory's full list of dual faces (a defect factory's six),
// beside two others, measured in alternating batches within one run:
// - the baseline: a std::unordered_map<std::string, int> lookup of the
//   same name plus a virtual call that does nothing;
// - the early-bound call: the same map lookup plus the same member called
//   through its own face, so that the difference is what late binding adds
//   to the member's own work.
// One member of each of the first five faces is called, with one text
// argument or none; for orientation, the fourth face's member is also
// called through that face's own IDispatch, without the other faces.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "bench/com/factory_faces.h"
#include "bench/support/thread_clock.h"
#include "client/idl/factory_faces.h"
#include "platform/automation/bstr.h"

namespace {

using qv::bench::ThreadSeconds;
using qv::bench::ThreadSecondsSince;

struct Faces;

struct Member {
  const char16_t* name;
  const char* baselineName;
  bool takesText;
  WORD flags;
  // The member called through its face.
  HRESULT (*early)(const Faces& faces, BSTR text);
};

const std::unordered_map<std::string, int>& BaselineNames() {
  // The names of the defect factory's six faces.
  static const std::unordered_map<std::string, int> names = {
      {"Item", 0},          {"NewList", 1},           {"Fields", 2},
      {"AddItem", 3},       {"RemoveItem", 4},        {"Filter", 5},
      {"History", 6},       {"FetchLevel", 7},        {"Mail", 8},
      {"GroupingManager", 9}, {"GroupingSupported", 10}, {"InitializeFactoryEx", 11},
      {"Subtypes", 12},     {"GetSubtype", 13},       {"PasteFromClipBoard", 14},
      {"CopyToClipBoard", 15}, {"PasteToCurrentProject", 16}, {"PasteFromClipBoardEx", 17},
      {"CreateSearchOptions", 18}, {"Search", 19},    {"IsSearchable", 20},
      {"MailEx", 21}};
  return names;
}

struct Ratios {
  double toBaseline = 0;
  double toEarly = 0;
};
std::map<std::string, Ratios>& AllRatios() {
  static std::map<std::string, Ratios> ratios;
  return ratios;
}

HRESULT CallByName(IDispatch* d, const Member& m, VARIANT* argument, VARIANT* result) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(m.name)};
  DISPID id = 0;
  const HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{argument, nullptr, m.takesText ? 1u : 0u, 0};
  const HRESULT call = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, m.flags, &params, result, nullptr, nullptr);
  VariantClear(result);
  return call;
}

// The factory's faces whose members are called early-bound.
struct Faces {
  explicit Faces(IDispatch* factory) {
    factory->QueryInterface(IID_IBaseFactoryEx, reinterpret_cast<void**>(&own));
    factory->QueryInterface(IID_IBaseFactory3, reinterpret_cast<void**>(&grouping));
    // A class without subtypes does not hand this face out, but its names
    // are among the late-bound ones all the same; its member is reached
    // through the object's own base.
    if (FAILED(factory->QueryInterface(IID_ISupportEntitySubtypes, reinterpret_cast<void**>(&subtypes)))) {
      subtypes = dynamic_cast<ISupportEntitySubtypes*>(factory);
      if (subtypes) subtypes->AddRef();
    }
    factory->QueryInterface(IID_ISupportCopyPaste4, reinterpret_cast<void**>(&clipboard));
    factory->QueryInterface(IID_ISearchableFactory, reinterpret_cast<void**>(&search));
    if (!own || !grouping || !subtypes || !clipboard || !search) {
      std::fprintf(stderr, "the factory lacks a face: %d%d%d%d%d\n", !own, !grouping, !subtypes, !clipboard, !search);
      std::abort();
    }
  }
  ~Faces() {
    own->Release();
    grouping->Release();
    subtypes->Release();
    clipboard->Release();
    search->Release();
  }
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;
  IBaseFactoryEx* own = nullptr;
  IBaseFactory3* grouping = nullptr;
  ISupportEntitySubtypes* subtypes = nullptr;
  ISupportCopyPaste4* clipboard = nullptr;
  ISearchableFactory* search = nullptr;
};

HRESULT EarlyFetchLevel(const Faces& f, BSTR text) {
  SHORT level = 0;
  const HRESULT hr = f.own->get_FetchLevel(text, &level);
  benchmark::DoNotOptimize(level);
  return hr;
}
HRESULT EarlyGroupingSupported(const Faces& f, BSTR) {
  VARIANT_BOOL supported = VARIANT_FALSE;
  const HRESULT hr = f.grouping->get_GroupingSupported(&supported);
  benchmark::DoNotOptimize(supported);
  return hr;
}
HRESULT EarlyGetSubtype(const Faces& f, BSTR text) {
  IDispatch* subtype = nullptr;
  const HRESULT hr = f.subtypes->GetSubtype(text, &subtype);
  if (subtype) subtype->Release();
  return hr;
}
HRESULT EarlyPasteToCurrentProject(const Faces& f, BSTR text) {
  VARIANT_BOOL same = VARIANT_FALSE;
  const HRESULT hr = f.clipboard->get_PasteToCurrentProject(text, &same);
  benchmark::DoNotOptimize(same);
  return hr;
}
HRESULT EarlyIsSearchable(const Faces& f, BSTR) {
  VARIANT_BOOL searchable = VARIANT_FALSE;
  const HRESULT hr = f.search->get_IsSearchable(&searchable);
  benchmark::DoNotOptimize(searchable);
  return hr;
}

struct Objects {
  Objects() : factory(NewBenchFactory()), faces(factory), callee(NewFactoryBaselineCallee()) {
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(u"BG_STATUS");
    VariantInit(&result);
  }
  ~Objects() {
    VariantClear(&argument);
    delete callee;
  }
  // Lets the factory go after its faces.
  struct Released {
    ~Released() { factory->Release(); }
    IDispatch* factory;
  };
  IDispatch* factory = nullptr;
  Released factoryRef{factory};
  Faces faces;
  FactoryBaselineCallee* callee = nullptr;
  VARIANT argument;
  VARIANT result;
};

void BM_FacesVsBaseline(benchmark::State& state, Member m) {
  constexpr int kBatch = 1000;
  Objects o;
  const std::string key(m.baselineName);
  const auto& names = BaselineNames();
  VARIANT_BOOL flag = VARIANT_FALSE;
  double ours = 0;
  double baseline = 0;
  double early = 0;
  for (auto _ : state) {
    auto start = ThreadSeconds();
    for (int n = 0; n < kBatch; ++n) {
      CallByName(o.factory, m, &o.argument, &o.result);
      benchmark::DoNotOptimize(o.result.vt);
    }
    const double spent = ThreadSecondsSince(start);
    start = ThreadSeconds();
    for (int n = 0; n < kBatch; ++n) {
      const auto found = names.find(key);
      o.callee->Call(found->second, o.argument.bstrVal, &flag);
      benchmark::DoNotOptimize(flag);
    }
    baseline += ThreadSecondsSince(start);
    start = ThreadSeconds();
    for (int n = 0; n < kBatch; ++n) {
      const auto found = names.find(key);
      benchmark::DoNotOptimize(found->second);
      benchmark::DoNotOptimize(m.early(o.faces, o.argument.bstrVal));
    }
    early += ThreadSecondsSince(start);
    ours += spent;
    state.SetIterationTime(spent);
  }
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ours_ns"] = ours * 1e9 / calls;
  state.counters["baseline_ns"] = baseline * 1e9 / calls;
  state.counters["early_ns"] = early * 1e9 / calls;
  state.counters["ratio"] = ours / baseline;
  state.counters["ratio_early"] = ours / early;
  AllRatios()[m.baselineName] = {ours / baseline, ours / early};
}
BENCHMARK_CAPTURE(BM_FacesVsBaseline, first_face,
                  Member{u"FetchLevel", "FetchLevel", true, DISPATCH_PROPERTYGET, EarlyFetchLevel})
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FacesVsBaseline, second_face,
                  Member{u"GroupingSupported", "GroupingSupported", false, DISPATCH_PROPERTYGET,
                         EarlyGroupingSupported})
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FacesVsBaseline, third_face,
                  Member{u"getsubtype", "GetSubtype", true, DISPATCH_METHOD, EarlyGetSubtype})
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FacesVsBaseline, fourth_face,
                  Member{u"PasteToCurrentProject", "PasteToCurrentProject", true, DISPATCH_PROPERTYGET,
                         EarlyPasteToCurrentProject})
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_FacesVsBaseline, fifth_face,
                  Member{u"IsSearchable", "IsSearchable", false, DISPATCH_PROPERTYGET, EarlyIsSearchable})
    ->UseManualTime();

// The fourth face's member through that face's own IDispatch.
void BM_OneFace(benchmark::State& state) {
  Objects o;
  const Member m{u"PasteToCurrentProject", "PasteToCurrentProject", true, DISPATCH_PROPERTYGET, nullptr};
  for (auto _ : state) {
    CallByName(o.faces.clipboard, m, &o.argument, &o.result);
    benchmark::DoNotOptimize(o.result.vt);
  }
}
BENCHMARK(BM_OneFace);

// The parts of a call: the name lookup alone on the six faces, and
// Invoke alone by the id it gave.
void BM_NameLookup(benchmark::State& state, const char16_t* name) {
  Objects o;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  for (auto _ : state) {
    o.factory->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK_CAPTURE(BM_NameLookup, first_face, u"FetchLevel");
BENCHMARK_CAPTURE(BM_NameLookup, fourth_face, u"PasteToCurrentProject");
BENCHMARK_CAPTURE(BM_NameLookup, last_face, u"MailEx");

void BM_InvokeOnly(benchmark::State& state) {
  Objects o;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"PasteToCurrentProject")};
  DISPID id = 0;
  o.factory->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  DISPPARAMS params{&o.argument, nullptr, 1, 0};
  for (auto _ : state) {
    o.factory->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, &o.result, nullptr, nullptr);
    benchmark::DoNotOptimize(o.result.vt);
  }
}
BENCHMARK(BM_InvokeOnly);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nlate-bound call by name on six faces, over\n"
              "  (a) map lookup + virtual call (the goal: at most 5x)\n"
              "  (b) map lookup + the same member called early-bound through its face\n");
  std::printf("  %-24s %8s %8s\n", "member", "(a)", "(b)");
  for (const auto& [name, r] : AllRatios()) {
    std::printf("  %-24s %7.2fx %7.2fx\n", name.c_str(), r.toBaseline, r.toEarly);
  }
  return 0;
}
