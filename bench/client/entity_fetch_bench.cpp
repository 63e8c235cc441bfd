// Walking a list of 10,000 entities and reading one field of each: the
// entities of one page share one server request (their neighbourhood),
// against the baseline of entities that each ask for themselves. The
// server answers from rows in memory through the same data cache the
// project keeps, so the figures are the client's work per entity and the
// number of requests a real server would see.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/project/data_cache.h"
#include "client/core/records/frec.h"
#include "client/framework/entity_server/entity_fetch_lock.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"

namespace {

constexpr long kEntities = 10000;

// The server's rows and the project's data cache.
class MemoryServer final : public IEntityServer {
 public:
  bool TakeCachedRecord(const CBstr& table, const CBstr& key, CBstr& record) override {
    const std::lock_guard guard(lock_);
    return cache_.Take(table, key, record) == 0;
  }
  void StoreCachedRecord(const CBstr& table, const CBstr& key, const CBstr& record) override {
    const std::lock_guard guard(lock_);
    cache_.Put(table, key, record, 0);
  }
  void DropCachedRecord(const CBstr& table, const CBstr& key, LONG maxAge) override {
    const std::lock_guard guard(lock_);
    cache_.Invalidate(table, key, maxAge, 0);
  }
  void StoreRelatedData(const CBstr&, const CBstr&) override {}
  // One record per asked id: ID and the asked fields.
  void Fetch(const CBstr& request, CBstr& answer) override {
    ++requests;
    CFrec asked(request);
    asked.ReadRecord();
    std::vector<CBstr> ids;
    asked.Get(u"IDS").SplitByChar(u',', ids);
    CFrec out;
    for (const CBstr& id : ids) {
      CFrec fields;
      fields.Add(u"BG_STATUS", u"Open");
      fields.Add(u"BG_SUMMARY", CBstr(u"Summary of defect ") + id);
      fields.Add(u"BG_PRIORITY", u"3-High");
      out.Add(u"ID", id);
      out.Add(u"FIELDS", fields.WriteText());
      out.EndRecord();
    }
    answer = out.GetText();
  }
  void Lock(LockCall, const CBstr&, CBstr& answer) override { answer = CBstr(); }
  void Post(const CBstr&, CBstr& answer) override { answer = CBstr(); }
  void Mail(const CBstr&, CBstr& answer) override { answer = CBstr(); }
  CBstr UserName() override { return u"alice"; }
  CBstr UserGroup() override { return u"1"; }
  bool AsyncMailEnabled() override { return false; }

  long requests = 0;

 private:
  std::mutex lock_;
  CDataCache cache_;
};

class Services final : public qv::testing::FakeEntityServices {
 public:
  explicit Services(CEntityFetchAndLock& real) : real_(real) {}
  HRESULT LoadFieldGroup(CQvBaseField& entity, int group) override { return real_.LoadFieldGroup(entity, group); }

 private:
  CEntityFetchAndLock& real_;
};

// Reads one field of each entity of the list; the seconds it took.
double Walk(bool pageWise, long& requests) {
  EntityTypeInfo type;
  type.typeNumber = 1;
  type.tableName = u"BUG";
  type.fetchChunkSize = 60;
  const std::vector<CBstr> group0{u"BG_STATUS", u"BG_SUMMARY", u"BG_PRIORITY"};
  std::vector<CBstr> list;
  for (long id = 1; id <= kEntities; ++id) list.emplace_back(CBstr(static_cast<LONG>(id)));
  MemoryServer server;
  CEntityFetchAndLock fetch(server);
  Services services(fetch);

  const auto start = std::chrono::steady_clock::now();
  for (long index = 0; index < kEntities; ++index) {
    CQvBaseField entity(type, services);
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = index + 1;
    entity.InitializeState(false, false, false, id, false);
    entity.SetFieldGroup(&group0, 1, 0);
    if (pageWise) entity.SetNeighborhood(&list, index);
    CBstr status;
    entity.GetFieldString(u"BG_STATUS", status);
    benchmark::DoNotOptimize(status);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  requests = server.requests;
  return seconds;
}

void ReadOneFieldOfEachEntity(benchmark::State& state) {
  double ours = 0;
  double baseline = 0;
  long requests = 0;
  long baselineRequests = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    // Alternating order, so that what the machine does meanwhile falls on
    // both sides alike.
    double run = 0;
    if (oursFirst) {
      run = Walk(true, requests);
      baseline += Walk(false, baselineRequests);
    } else {
      baseline += Walk(false, baselineRequests);
      run = Walk(true, requests);
    }
    ours += run;
    oursFirst = !oursFirst;
    state.SetIterationTime(run);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["baseline_requests"] = static_cast<double>(baselineRequests);
  state.counters["us_per_entity"] = ours / runs / kEntities * 1e6;
  state.counters["baseline_us_per_entity"] = baseline / runs / kEntities * 1e6;
  state.counters["ratio"] = ours / baseline;
}
BENCHMARK(ReadOneFieldOfEachEntity)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
