// The check made before every change of a field: 1,000,000 calls of
// CheckCanModifyField spread over the fields of 200 tables (10 fields
// each), for a user whose groups hold the fields' modify grant. The check
// runs before every put of every entity, so it must cost about the same
// whatever the number of tables and allocate nothing: the allocations are
// counted around the calls, and the time per call is compared between 20
// and 200 tables.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/permissions/customization_permissions.h"
#include "tests/gateway/customization/permission_sections.h"

namespace {

std::atomic<long long> allocations{0};

}  // namespace

// The process's allocations, counted: the replacements hand malloc's
// blocks out and back.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using qv::gateway::PermissionRow;

constexpr int kFieldsPerTable = 10;
constexpr long long kCalls = 1000000;

std::u16string Text(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The user of the checks: groups 3 and 5, not an administrator.
struct Session {
  Session() {
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"bench"), CBstr(), 0, 0,
                                                             CBstr(), CBstr(), CBstr(), CBstr());
    link.Context()->userSession = std::make_unique<CQvUserSession>(
        link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"BENCH"), CBstr(), CBstr(u"14"),
        CBstr(), 0, CBstr());
  }
  CRemApiLinkXPtr link;
};

// Tables T0..Tn-1, each with fields Tk_F0..Tk_F9 whose modify grant is
// group 5; the fields' names, for the calls.
std::vector<CBstr> Load(qv::customization::CCustomizationPermissions& permissions, int tables) {
  std::vector<PermissionRow> tableRows;
  std::vector<PermissionRow> fieldRows;
  std::vector<CBstr> fields;
  for (int t = 0; t < tables; ++t) {
    const std::u16string table = Text("T" + std::to_string(t));
    tableRows.push_back({{u"TB_TABLE_NAME", table}, {u"TB_GRANT_ADD", u"08"}, {u"TB_GRANT_MODIFY", u"04"}});
    for (int f = 0; f < kFieldsPerTable; ++f) {
      const std::u16string field = table + Text("_FIELD_" + std::to_string(f));
      fieldRows.push_back({{u"SF_COLUMN_NAME", field}, {u"SF_TABLE_NAME", table}, {u"SF_GRANT_MODIFY", u"04"},
                           {u"SF_OWNER_SENSIBLE", u"8"}});
      fields.emplace_back(field);
    }
  }
  CFrec answer;
  answer.Add(u"Tables", qv::customization::WriteSectionText(CBstr(u"t"), CBstr(qv::gateway::TablesData(tableRows))));
  answer.Add(u"Fields", qv::customization::WriteSectionText(CBstr(u"f"), CBstr(qv::gateway::PermissionFieldsData(fieldRows))));
  permissions.RefreshFromAnswer(answer.WriteText());
  return fields;
}

void BM_CheckCanModifyField(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  Session session;
  qv::customization::CCustomizationPermissions permissions;
  permissions.Bind(session.link);
  const std::vector<CBstr> fields = Load(permissions, tables);
  const CBstr table(u"T0");
  const CBstr from(u"Open");
  const CBstr to(u"Fixed");
  long long refused = 0;
  long long allocated = 0;
  for (auto _ : state) {
    const long long before = allocations.load();
    for (long long i = 0; i < kCalls; ++i) {
      const CBstr& field = fields[static_cast<std::size_t>(i * 7919) % fields.size()];
      refused += permissions.CheckCanModifyField(nullptr, table, field, from, to, false) == S_OK ? 0 : 1;
    }
    allocated += allocations.load() - before;
  }
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["allocations_per_call"] =
      static_cast<double>(allocated) / static_cast<double>(kCalls * static_cast<long long>(state.iterations()));
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kCalls) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckCanModifyField)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
