// A test that covers N requirements (2,000 at the goal's size) asked for
// its cover list: the list is always read afresh, and it must cost one
// request to the server whatever N, not one per requirement. The server
// answers from memory.
//
// Beside it, in alternating batches of one run, the baseline asks the
// requirement factory itself for a list of the same N requirements (the
// same answer, also past the list cache): what any list of N requirements
// costs. Both sides are timed by the thread's CPU time. Reported:
// "requests" per cover list (must stay 1), "baseline_requests" per list,
// "us_per_requirement", "baseline_us_per_requirement" and "ratio" (ours
// over the baseline).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/test_plan.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

std::vector<std::vector<CBstr>> Rows() {
  std::vector<std::vector<CBstr>> rows;
  const qv::testing::Properties system = {
      {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}};
  for (const char16_t* column : {u"RQ_REQ_ID", u"RQ_FATHER_ID", u"RQ_REQ_NAME", u"RQ_TYPE_ID", u"RQ_REQ_COMMENT"}) {
    rows.push_back(qv::testing::Field(column, u"REQ", system));
  }
  for (const char16_t* column : {u"TS_TEST_ID", u"TS_NAME", u"TS_TYPE", u"TS_SUBJECT"}) {
    rows.push_back(qv::testing::Field(column, u"TEST", system));
  }
  return rows;
}

// The covered requirements, one record each with its fields.
CBstr CoveredRequirements(long count) {
  CFrec out;
  for (long id = 1; id <= count; ++id) {
    CFrec fields;
    fields.AddLong(u"RQ_REQ_ID", static_cast<LONG>(id));
    fields.AddLong(u"RQ_FATHER_ID", 0);
    fields.Add(u"RQ_REQ_NAME", CBstr(u"Requirement ") + CBstr(static_cast<LONG>(id)));
    fields.Add(u"RQ_TYPE_ID", u"3");
    out.AddLong(u"ID", static_cast<LONG>(id));
    if (id == 1) out.AddLong(u"TOTAL_RESULTS_COUNT", static_cast<LONG>(count));
    out.Add(u"FIELDS", fields.WriteText());
    out.EndRecord();
  }
  return out.GetText();
}

void CoverList(benchmark::State& state) {
  const long covered = static_cast<long>(state.range(0));
  qv::testing::FieldsSession session;
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  customization->rows = Rows();
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  const CBstr answer = CoveredRequirements(covered);
  long requests = 0;
  qv::testing::FakeServerApi fake;
  QV_FAKE_SERVER_ON(fake, GetReqValue, [&](BSTR, BSTR* out) {
    ++requests;
    *out = answer.AllocSysString();
    return S_OK;
  });
  // The test itself, read once when it is first asked for.
  QV_FAKE_SERVER_ON(fake, GetTestValue, [](BSTR request, BSTR* out) {
    CFrec asked{CBstr(qv::BstrView(request))};
    asked.ReadRecord();
    std::vector<CBstr> names;
    asked.Get(u"FIELDS").SplitByChar(u',', names);
    CFrec fields;
    for (const CBstr& name : names) fields.Add(name, name == u"TS_NAME" ? CBstr(u"Sign in") : CBstr());
    CFrec answer;
    answer.AddLong(u"ID", 1);
    answer.Add(u"FIELDS", fields.WriteText());
    answer.EndRecord();
    *out = answer.GetText().AllocSysString();
    return S_OK;
  });
  session.link.SetServer(&fake);
  // The project the session's user opened, as the connection's factories
  // find it; the link makes those factories by their classes.
  session.link.Context()->projectUser = CBstr(u"ann");
  RegisterFactoryClasses();
  RegisterTestFactory();
  qv::requirements::RegisterReqFactory();
  CComPtr<IDispatch> testsObject;
  CComPtr<IBaseFactory> tests;
  CComPtr<IDispatch> item;
  CComPtr<ITest3> test;
  if (session.link.GetFactoryByType(10, &testsObject) != S_OK || !testsObject ||
      testsObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&tests)) != S_OK) {
    state.SkipWithError("no test factory");
  } else if (tests->get_Item(qv::testing::Key(1), &item) != S_OK || !item ||
             item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)) != S_OK) {
    state.SkipWithError("no test to ask");
  }
  CComPtr<IDispatch> requirementsObject;
  CComPtr<IBaseFactory> requirements;
  if (session.link.GetFactoryByType(7, &requirementsObject) != S_OK || !requirementsObject ||
      requirementsObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&requirements)) != S_OK) {
    state.SkipWithError("no requirement factory");
  }
  long lists = 0;
  long coverRequests = 0;
  long baselineRequests = 0;
  double ours = 0;
  double baseline = 0;
  bool oursFirst = true;
  // The baseline's list: the factory's own, of every requirement the
  // server has, read afresh as the cover list is.
  const auto baselineList = [&]() {
    const long before = requests;
    const double start = ThreadSeconds();
    CComPtr<IList> list;
    LONG count = 0;
    BSTR filter = SysAllocString(u"[force_refresh]");
    const HRESULT hr = requirements->NewList(filter, &list);
    SysFreeString(filter);
    const bool read = hr == S_OK && list && list->get_Count(&count) == S_OK && count == covered;
    baseline += ThreadSeconds() - start;
    baselineRequests += requests - before;
    return read;
  };
  for (auto _ : state) {
    if (!test || !requirements) break;
    if (!oursFirst && !baselineList()) {
      state.SkipWithError("the baseline's list was not read");
      break;
    }
    const long before = requests;
    const double start = ThreadSeconds();
    CComPtr<IList> list;
    LONG count = 0;
    if (test->GetCoverList(&list) != S_OK || !list || list->get_Count(&count) != S_OK || count != covered) {
      state.SkipWithError("the cover list was not read");
      break;
    }
    const double run = ThreadSeconds() - start;
    ours += run;
    coverRequests += requests - before;
    ++lists;
    if (oursFirst && !baselineList()) {
      state.SkipWithError("the baseline's list was not read");
      break;
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(run);
  }
  const double runs = lists ? static_cast<double>(lists) : 1.0;
  state.counters["requests"] = static_cast<double>(coverRequests) / runs;
  state.counters["baseline_requests"] = static_cast<double>(baselineRequests) / runs;
  state.counters["us_per_requirement"] = ours / runs / static_cast<double>(covered) * 1e6;
  state.counters["baseline_us_per_requirement"] = baseline / runs / static_cast<double>(covered) * 1e6;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0.0;
  requirements = CComPtr<IBaseFactory>();
  requirementsObject = CComPtr<IDispatch>();
  test = CComPtr<ITest3>();
  item = CComPtr<IDispatch>();
  tests = CComPtr<IBaseFactory>();
  testsObject = CComPtr<IDispatch>();
  qv::requirements::UnregisterReqFactory();
  UnregisterTestFactory();
  UnregisterFactoryClasses();
  SetObjectTypeTable(previous);
}
BENCHMARK(CoverList)->Arg(200)->Arg(2000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
