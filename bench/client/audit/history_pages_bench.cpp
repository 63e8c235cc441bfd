// The field history of one defect whose status changed 100,000 times, read
// page by page (the FetchAllRange setting, 1,000 changes a page). The
// server answers each page from memory, made for the page asked; the
// counters give the requests, the client's work per change and the
// largest answer the client held at once, which stays one page's size
// however long the history grows (10,000 changes are listed beside it to
// show it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/audit/history.h"
#include "client/idl/audit.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

// One page of the changes, newest first: records offset to offset+limit.
CBstr PageAnswer(long total, long offset, long limit) {
  CFrec out;
  const long end = std::min(total, offset + limit);
  for (long i = offset; i < end; ++i) {
    const long change = total - i;
    CFrec fields;
    fields.AddLong(u"AP_PROPERTY_ID", change);
    fields.Add(u"AU_TIME", u"2026-01-01 00:00:00");
    fields.Add(u"AU_USER", u"alice");
    fields.Add(u"AP_FIELD_NAME", u"BG_STATUS");
    fields.Add(u"AP_OLD_VALUE", change % 2 ? u"Open" : u"Fixed");
    fields.Add(u"AP_NEW_VALUE", change % 2 ? u"Fixed" : u"Open");
    fields.AddLong(u"AU_ENTITY_ID", 12);
    out.AddLong(u"ID", change);
    out.Add(u"FIELDS", fields.WriteText());
    out.EndRecord();
  }
  return out.GetText();
}

void HistoryOfManyChanges(benchmark::State& state) {
  const long changes = static_cast<long>(state.range(0));
  qv::testing::FieldsSession session;
  qv::testing::FakeServerApi fake;
  long calls = 0;
  std::size_t largest = 0;
  QV_FAKE_SERVER_ON(fake, GetAuditPropertyInfo, [&](BSTR request, BSTR* out) {
    ++calls;
    CFrec asked{CBstr(request)};
    asked.ReadRecord();
    const CBstr answer = PageAnswer(changes, asked.GetLong(u"OFFSET"), asked.GetLong(u"LIMIT"));
    largest = std::max(largest, static_cast<std::size_t>(answer.GetLength()));
    *out = answer.AllocSysString();
    return S_OK;
  });
  session.link.SetServer(&fake);
  CComPtr<IDispatch> made;
  if (CHistory::Create(CBstr(u"BUG"), CBstr(u"12"), CBstr(), session.link, &made) != S_OK) {
    state.SkipWithError("the history cannot be made");
    return;
  }
  CComPtr<IHistory2> history;
  made->QueryInterface(IHistory2::kIid, reinterpret_cast<void**>(&history));
  double seconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    CComPtr<IList> list;
    LONG count = 0;
    if (history->NewList(CBstr(u""), &list) != S_OK || list->get_Count(&count) != S_OK || count != changes) {
      state.SkipWithError("the history was not listed");
      break;
    }
    const double run = ThreadSeconds() - start;
    seconds += run;
    state.SetIterationTime(run);
    state.PauseTiming();
    list.Release();
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["us_per_change"] = seconds / static_cast<double>(state.iterations()) / changes * 1e6;
  state.counters["largest_answer_kb"] = static_cast<double>(largest * sizeof(char16_t)) / 1024.0;
}

BENCHMARK(HistoryOfManyChanges)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
