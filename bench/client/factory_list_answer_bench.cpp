// Reading a list answer into the project's data cache: the per-record cost
// of a factory's ReadListAnswer (keys, in-filter flags, the record's key
// text and its fields stored in the project's data cache) at 1,000, 10,000
// and 100,000 records, beside the baseline of reading the same answer with
// the record reader and filling a hash map with the same key texts and
// fields. The cost per record should stay flat as the answer grows.
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>
#include <unordered_map>

#include "bench/support/thread_clock.h"
#include "client/framework/types/object_type_manager.h"
#include "tests/client/framework/factory/factory_fixture.h"

namespace {

using qv::testing::TableFactory;

using qv::bench::ThreadSeconds;

// An answer of n defects, as a server sends a list of them.
CBstr Answer(long records) {
  CFrec answer;
  for (long id = 1; id <= records; ++id) {
    const CBstr number(static_cast<LONG>(id));
    CFrec fields;
    fields.Add(u"BG_BUG_ID", number);
    fields.Add(u"BG_STATUS", u"Open");
    fields.Add(u"BG_SUMMARY", CBstr(u"Summary of defect ") + number);
    fields.Add(u"BG_USER_01", u"3-High");
    answer.Add(u"ID", number);
    answer.Add(u"FIELDS", fields.WriteText());
    if (id == 1) answer.AddLong(u"TOTAL_RESULTS_COUNT", static_cast<LONG>(records));
    answer.EndRecord();
  }
  return answer.GetText();
}

// The same reading with a plain hash map for a data cache.
double Baseline(const CBstr& answer, const CBstr& keyBase) {
  const double start = ThreadSeconds();
  std::unordered_map<CBstr, CBstr, cbstr_key_hash, cbstr_is_equal> cache;
  std::vector<VARIANT> keys;
  std::vector<bool> inFilter;
  CFrec reader(answer);
  while (reader.ReadRecord() == 1) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = reader.GetLong(u"ID");
    keys.push_back(key);
    inFilter.push_back(!reader.Exists(u"NOT_IN_FILTER"));
    cache[keyBase + reader.Get(u"ID")] = reader.Get(u"FIELDS");
  }
  benchmark::DoNotOptimize(cache.size());
  return ThreadSeconds() - start;
}

void ReadListAnswerIntoTheDataCache(benchmark::State& state) {
  const long records = static_cast<long>(state.range(0));
  qv::testing::FieldsSession session;
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  customization->rows = qv::testing::BugFieldRows();
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  TableFactory factory(2, u"BUG");
  VARIANT owner = qv::testing::Key(-1);
  if (factory.InitializeFactory(2, owner, false, session.link) != S_OK) {
    state.SkipWithError("the factory cannot be bound");
    return;
  }
  const CBstr answer = Answer(records);
  const CBstr keyBase(u"DOMAIN:D~PROJECT:FIELDS~TYPE:BUG~ID:");

  double ours = 0;
  double baseline = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    session.project->ClearCaches(session.link.LinkId(), u"BUG", 4);
    factory.answers.push_back(answer.Str());
    FetchListParams params{CBstr(), factory.GetDefaultFieldsText()};
    state.ResumeTiming();
    // Alternating order, so that what the machine does meanwhile falls on
    // both sides alike.
    if (!oursFirst) baseline += Baseline(answer, keyBase);
    const double start = ThreadSeconds();
    const HRESULT hr = factory.FetchList(params);
    const double run = ThreadSeconds() - start;
    if (oursFirst) baseline += Baseline(answer, keyBase);
    if (hr != S_OK || static_cast<long>(params.keys.size()) != records) {
      state.SkipWithError("the answer was not read");
      break;
    }
    ours += run;
    oursFirst = !oursFirst;
    state.SetIterationTime(run);
  }
  session.project->ClearCaches(session.link.LinkId(), u"BUG", 4);
  SetObjectTypeTable(previous);
  const double runs = static_cast<double>(state.iterations());
  state.counters["us_per_record"] = ours / runs / static_cast<double>(records) * 1e6;
  state.counters["baseline_us_per_record"] = baseline / runs / static_cast<double>(records) * 1e6;
  state.counters["ratio"] = ours / baseline;
}
BENCHMARK(ReadListAnswerIntoTheDataCache)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
