// A test that covers N requirements (2,000 at the goal's size) asked for
// its cover list: the list is always read afresh, and it must cost one
// request to the server whatever N, not one per requirement. Reported:
// "requests" per list (must stay 1) and "us_per_requirement".
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "client/core/records/frec.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/test_plan.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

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
  session.link.SetServer(&fake);
  RegisterTestFactory();
  qv::requirements::RegisterReqFactory();
  CComPtr<IDispatch> testsObject;
  CComPtr<IBaseFactory> tests;
  CComPtr<IDispatch> item;
  CComPtr<ITest3> test;
  if (session.link.GetFactoryByType(10, &testsObject) != S_OK || !testsObject ||
      testsObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&tests)) != S_OK ||
      tests->get_Item(qv::testing::Key(1), &item) != S_OK || !item ||
      item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)) != S_OK) {
    state.SkipWithError("no test to ask");
  }
  long lists = 0;
  for (auto _ : state) {
    if (!test) break;
    CComPtr<IList> list;
    LONG count = 0;
    if (test->GetCoverList(&list) != S_OK || !list || list->get_Count(&count) != S_OK || count != covered) {
      state.SkipWithError("the cover list was not read");
      break;
    }
    ++lists;
  }
  state.counters["requests"] = lists ? static_cast<double>(requests) / static_cast<double>(lists) : 0.0;
  state.counters["us_per_requirement"] = benchmark::Counter(
      static_cast<double>(covered) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  test = CComPtr<ITest3>();
  item = CComPtr<IDispatch>();
  tests = CComPtr<IBaseFactory>();
  testsObject = CComPtr<IDispatch>();
  qv::requirements::UnregisterReqFactory();
  UnregisterTestFactory();
  SetObjectTypeTable(previous);
}
BENCHMARK(CoverList)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
