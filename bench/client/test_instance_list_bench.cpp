// A test set of 10,000 test instances (and 1,000, to see the cost per
// instance stay flat) listed by the test-instance factory (NewList): the
// answer's records read into the data cache and each instance's test and
// number entered in the project's map of composite keys, then every
// instance found again by its test and number ([test, number]) through
// that map, with no request. The server answers from memory; the counters
// give the requests it saw and the client's work per instance.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/safearray.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr LONG kTestSet = 7;
// Instances per planning test: test = id / 4, number = id % 4 + 1.
constexpr long kPerTest = 4;

struct InstanceServer {
  long instances = 0;
  long lists = 0;
  long others = 0;

  HRESULT Answer(BSTR request, BSTR* answer) {
    CFrec asked{CBstr(qv::BstrView(request))};
    asked.ReadRecord();
    CFrec out;
    if (asked.Exists(u"NEW") || asked.Exists(u"TESTID")) {
      ++others;
    } else {
      ++lists;
      for (long id = 1; id <= instances; ++id) {
        CFrec fields;
        fields.AddLong(u"TC_CYCLE_ID", kTestSet);
        fields.AddLong(u"TC_TEST_ID", static_cast<LONG>(id / kPerTest + 1));
        fields.AddLong(u"TC_TEST_INSTANCE", static_cast<LONG>(id % kPerTest + 1));
        fields.Add(u"TC_STATUS", u"No Run");
        out.AddLong(u"ID", static_cast<LONG>(id));
        out.Add(u"FIELDS", fields.WriteText());
        if (id == 1) out.AddLong(u"TOTAL_RESULTS_COUNT", static_cast<LONG>(instances));
        out.EndRecord();
      }
    }
    *answer = out.GetText().AllocSysString();
    return S_OK;
  }
};

VARIANT PairOf(LONG test, LONG number) {
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  const LONG parts[] = {test, number};
  for (LONG i = 0; i < 2; ++i) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = parts[i];
    SafeArrayPutElement(array.parray, &i, &value);
  }
  return array;
}

void ListATestSetAndFindEachInstanceByItsTest(benchmark::State& state) {
  const long instances = static_cast<long>(state.range(0));
  qv::testing::FieldsSession session;
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  customization->rows = qv::testing::BugFieldRows();
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  qv::testing::FakeServerApi fake;
  InstanceServer server;
  QV_FAKE_SERVER_ON(fake, GetTSTestValue,
                    [&server](BSTR request, BSTR* answer) { return server.Answer(request, answer); });
  session.link.SetServer(&fake);
  RegisterTSTestFactory();

  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server = InstanceServer{instances};
    CComPtr<IUnknown> made;
    CComPtr<IBaseFactory> factory;
    CComPtr<IFactoryTemplate> object;
    if (CreateFactoryObjectOfClass(*FindFactoryClass(u"CTSTestFactory"), &made) != S_OK ||
        made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)) != S_OK ||
        made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) != S_OK ||
        object->Core().InitializeFactory(11, qv::testing::Key(kTestSet), false, session.link) != S_OK) {
      state.SkipWithError("the test-instance factory cannot be bound");
      break;
    }
    state.ResumeTiming();
    const double start = ThreadSeconds();
    CComPtr<IList> list;
    LONG count = 0;
    if (factory->NewList(CBstr(u"[force_refresh]"), &list) != S_OK || list->get_Count(&count) != S_OK ||
        count != instances) {
      state.SkipWithError("the list was not made");
      break;
    }
    for (long id = 1; id <= instances; ++id) {
      VARIANT key = PairOf(static_cast<LONG>(id / kPerTest + 1), static_cast<LONG>(id % kPerTest + 1));
      CComPtr<IDispatch> item;
      const HRESULT hr = factory->get_Item(key, &item);
      VariantClear(&key);
      if (hr != S_OK || !item) {
        state.SkipWithError("an instance was not found by its test and number");
        break;
      }
    }
    const double run = ThreadSeconds() - start;
    seconds += run;
    state.SetIterationTime(run);
    state.PauseTiming();
    session.project->ClearCaches(session.link.LinkId(), u"TESTCYCL", 7);
    state.ResumeTiming();
  }
  UnregisterTSTestFactory();
  SetObjectTypeTable(previous);
  const double runs = static_cast<double>(state.iterations());
  state.counters["list_requests"] = static_cast<double>(server.lists);
  state.counters["other_requests"] = static_cast<double>(server.others);
  state.counters["us_per_instance"] = seconds / runs / static_cast<double>(instances) * 1e6;
}
BENCHMARK(ListATestSetAndFindEachInstanceByItsTest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
