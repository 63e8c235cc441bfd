// The check made before every change of a field: 1,000,000 calls of
// CheckCanModifyField spread over the fields of 200 tables (10 fields
// each), for a user whose groups hold the fields' modify grant. The check
// runs before every put of every entity, so it must cost about the same
// whatever the number of tables and allocate nothing: the allocations are
// counted around the calls, and the time per call is compared between 20
// and 200 tables. Beside it, in alternating batches of one run, the
// baseline: the least any such check does, one lookup of the field's name
// (letter case ignored) in a hash map of the same fields' grant masks and
// the grant's intersection with the user's groups.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/permissions/customization_permissions.h"
#include "platform/text/case.h"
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

// The baseline's fields: each name's grant mask, found with letter case
// ignored without making a string per lookup.
using GrantsByName = std::unordered_map<std::u16string, CBstr, qv::text::NoCaseHash, qv::text::NoCaseEqual>;

GrantsByName BaselineGrants(const std::vector<CBstr>& fields) {
  GrantsByName grants;
  for (const CBstr& field : fields) grants.emplace(std::u16string(field.View()), CBstr(u"04"));
  return grants;
}

// One batch of the calls, each side; the refusals are counted so that
// neither side's work can be left out.
long long OursBatch(qv::customization::CCustomizationPermissions& permissions, const std::vector<CBstr>& fields,
                    const CBstr& table, const CBstr& from, const CBstr& to, long long calls) {
  long long refused = 0;
  for (long long i = 0; i < calls; ++i) {
    const CBstr& field = fields[static_cast<std::size_t>(i * 7919) % fields.size()];
    refused += permissions.CheckCanModifyField(nullptr, table, field, from, to, false) == S_OK ? 0 : 1;
  }
  return refused;
}

long long BaselineBatch(const GrantsByName& grants, const std::vector<CBstr>& fields, const CBstr& groups,
                        long long calls) {
  long long refused = 0;
  for (long long i = 0; i < calls; ++i) {
    const CBstr& field = fields[static_cast<std::size_t>(i * 7919) % fields.size()];
    const auto found = grants.find(field.View());
    refused += found != grants.end() && PermissionMasksIntersect(groups, found->second) ? 0 : 1;
  }
  return refused;
}

void BM_CheckCanModifyField(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  Session session;
  qv::customization::CCustomizationPermissions permissions;
  permissions.Bind(session.link);
  const std::vector<CBstr> fields = Load(permissions, tables);
  const GrantsByName grants = BaselineGrants(fields);
  const CBstr groups(u"14");
  const CBstr table(u"T0");
  const CBstr from(u"Open");
  const CBstr to(u"Fixed");
  // Ten batches a side per iteration, the side that goes first taking
  // turns, so that what the shared machine does meanwhile falls on both.
  constexpr int kBatches = 10;
  constexpr long long kBatchCalls = kCalls / kBatches;
  long long refused = 0;
  long long baselineRefused = 0;
  long long allocated = 0;
  double ours = 0;
  double baseline = 0;
  for (auto _ : state) {
    for (int batch = 0; batch < kBatches; ++batch) {
      const auto runOurs = [&] {
        const long long before = allocations.load();
        const double start = qv::bench::ThreadSeconds();
        refused += OursBatch(permissions, fields, table, from, to, kBatchCalls);
        ours += qv::bench::ThreadSecondsSince(start);
        allocated += allocations.load() - before;
      };
      const auto runBaseline = [&] {
        const double start = qv::bench::ThreadSeconds();
        baselineRefused += BaselineBatch(grants, fields, groups, kBatchCalls);
        baseline += qv::bench::ThreadSecondsSince(start);
      };
      if (batch % 2 == 0) {
        runOurs();
        runBaseline();
      } else {
        runBaseline();
        runOurs();
      }
    }
  }
  const double calls = static_cast<double>(kCalls) * static_cast<double>(state.iterations());
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["baseline_refused"] = static_cast<double>(baselineRefused);
  state.counters["allocations_per_call"] = static_cast<double>(allocated) / calls;
  state.counters["ns_per_call"] = ours / calls * 1e9;
  state.counters["baseline_ns_per_call"] = baseline / calls * 1e9;
  state.counters["ratio"] = ours / baseline;
}
BENCHMARK(BM_CheckCanModifyField)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
