// The field history of one defect whose status changed 100,000 times, read
// page by page (the FetchAllRange setting, 1,000 changes a page). The
// server answers each page from memory, made for the page asked; the
// counters give the requests, the client's work per change and the
// largest answer the client held at once, which stays one page's size
// however long the history grows (10,000 changes are listed beside it to
// show it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/alternation.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/audit/history.h"
#include "client/idl/audit.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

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

// 10,000 and 100,000 changes alternating within one run; "growth" is the
// cost per change at 100,000 over that at 10,000.
void HistoryOfManyChanges(benchmark::State& state) {
  const std::vector<double> sizes = {10000, 100000};
  long changes = 0;
  qv::testing::FieldsSession session;
  qv::testing::FakeServerApi fake;
  long calls = 0;
  std::vector<std::size_t> largest(sizes.size());
  std::vector<long> requests(sizes.size());
  std::size_t current = 0;
  QV_FAKE_SERVER_ON(fake, GetAuditPropertyInfo, [&](BSTR request, BSTR* out) {
    ++calls;
    CFrec asked{CBstr(request)};
    asked.ReadRecord();
    const CBstr answer = PageAnswer(changes, asked.GetLong(u"OFFSET"), asked.GetLong(u"LIMIT"));
    largest[current] = std::max(largest[current], static_cast<std::size_t>(answer.GetLength()));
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
  // Let go untimed.
  CComPtr<IList> list;
  qv::bench::AlternateSizes(
      state, sizes, "change",
      [&](std::size_t i) {
        list.Release();
        changes = static_cast<long>(sizes[i]);
        current = i;
      },
      [&](std::size_t i) {
        const long before = calls;
        LONG count = 0;
        if (history->NewList(CBstr(u""), &list) != S_OK || list->get_Count(&count) != S_OK || count != changes) {
          throw std::runtime_error("the history was not listed");
        }
        requests[i] = calls - before;
      });
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string size = std::to_string(static_cast<long>(sizes[i]));
    state.counters["requests_" + size] = static_cast<double>(requests[i]);
    state.counters["largest_answer_kb_" + size] = static_cast<double>(largest[i] * sizeof(char16_t)) / 1024.0;
  }
}

BENCHMARK(HistoryOfManyChanges)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
