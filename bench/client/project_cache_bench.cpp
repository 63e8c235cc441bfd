// Filling a project's caches from a large list answer: every record of the
// answer goes into the data cache under its id, and an entity object for it
// goes into the table's object cache, which is full and so evicts on every
// insert. One entity in 16 stays held by the caller, as open forms would
// hold them, so eviction has to pass over them. The time per record must
// not grow with the object cache's capacity.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/core/project/data_cache.h"
#include "client/core/project/disp_cache.h"
#include "client/core/records/frec.h"

namespace {

struct Entity {
  bool IsAnyFieldModified() const { return false; }
};

CBstr ListAnswer(int records) {
  CFrec answer;
  for (int i = 0; i < records; ++i) {
    answer.AddLong(u"BG_BUG_ID", i);
    answer.Add(u"BG_SUMMARY", u"Summary of a defect found while testing");
    answer.Add(u"BG_STATUS", u"Open");
    answer.Add(u"BG_PRIORITY", u"3-High");
    answer.EndRecord();
  }
  return answer.GetText();
}

void FillCachesFromListAnswer(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const auto capacity = static_cast<std::size_t>(state.range(1));
  const CBstr text = ListAnswer(records);
  const CBstr table(u"BUG");
  for (auto _ : state) {
    state.PauseTiming();
    CDataCache data;
    CDispCacheOf<Entity> objects;
    objects.SetCapacity(capacity);
    objects.SetLimit(true);
    objects.SetTouch(true);
    std::vector<RefPtr<Entity>> held;
    CFrec answer(text);
    state.ResumeTiming();
    LONGLONG now = 1'000'000;
    int index = 0;
    while (answer.ReadRecord() == 1) {
      const CBstr& id = answer.Get(u"BG_BUG_ID");
      data.Put(table, id, answer.WriteText(), now);
      RefPtr<Entity> entity(new Entity());
      objects.Insert(id, entity);
      // One in 16 stays open in the caller for the whole fill: thousands
      // of entities the eviction must not walk again and again.
      if (index % 16 == 0) held.push_back(entity);
      ++index;
      if (index % 1000 == 0) ++now;
    }
    benchmark::DoNotOptimize(data.Count());
  }
  state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK(FillCachesFromListAnswer)
    ->ArgsProduct({{100000}, {200, 2000, 20000, 100000}})
    ->ArgNames({"records", "capacity"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
