// A test set of 10,000 test instances (and 1,000, to see the cost per
// instance stay flat) listed with grouping by the test-instance factory:
// its grouping manager groups by status, the server answers the four
// groups and then the instances, the answer's records are read into the
// data cache and each instance's test and number entered in the project's
// map of composite keys; then every instance is found again by its test and
// number ([test, number]) through that map, with no request. The server
// answers from memory; the counters give the requests it saw.
//
// Beside it, in alternating batches of one run, the baseline reads the same
// answer text with the record reader, fills hash maps with each instance's
// fields and its composite key, and finds every instance by its test and
// number there. Both sides are timed by the thread's CPU time; the ratio is
// ours over the baseline.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <unordered_map>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/safearray.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr LONG kTestSet = 7;
// Instances per planning test: test = id / 4, number = id % 4 + 1.
constexpr long kPerTest = 4;

constexpr const char16_t* kStatuses[] = {u"Blocked", u"Failed", u"No Run", u"Passed"};
constexpr long kStatusCount = 4;

// The status of an instance: the instances come in four blocks of ids,
// one per status, so that the list sorted by status is the list by id.
const char16_t* StatusOf(long id, long instances) { return kStatuses[(id - 1) * kStatusCount / instances]; }

struct InstanceServer {
  long instances = 0;
  long lists = 0;
  long grouped = 0;
  long others = 0;
  CBstr lastAnswer;

  HRESULT Answer(BSTR request, BSTR* answer) {
    CFrec asked{CBstr(qv::BstrView(request))};
    asked.ReadRecord();
    CFrec out;
    if (asked.Exists(u"NEW") || asked.Exists(u"TESTID")) {
      ++others;
    } else {
      ++lists;
      if (asked.Exists(u"GROUPING")) {
        ++grouped;
        for (long status = 0; status < kStatusCount; ++status) {
          long count = 0;
          for (long id = 1; id <= instances; ++id) count += StatusOf(id, instances) == kStatuses[status] ? 1 : 0;
          out.Add(u"TC_STATUS", kStatuses[status]);
          out.AddLong(u"COUNT", static_cast<LONG>(count));
          out.EndRecord();
        }
      }
      for (long id = 1; id <= instances; ++id) {
        CFrec fields;
        fields.AddLong(u"TC_CYCLE_ID", kTestSet);
        fields.AddLong(u"TC_TEST_ID", static_cast<LONG>(id / kPerTest + 1));
        fields.AddLong(u"TC_TEST_INSTANCE", static_cast<LONG>(id % kPerTest + 1));
        fields.Add(u"TC_STATUS", StatusOf(id, instances));
        out.AddLong(u"ID", static_cast<LONG>(id));
        out.Add(u"FIELDS", fields.WriteText());
        if (id == 1) out.AddLong(u"TOTAL_RESULTS_COUNT", static_cast<LONG>(instances));
        out.EndRecord();
      }
    }
    lastAnswer = out.GetText();
    *answer = lastAnswer.AllocSysString();
    return S_OK;
  }
};

// The baseline: the same answer read with the record reader into hash maps
// of each instance's fields (by the key text the factory would give it)
// and of its composite key, then every instance found by its test and
// number. Returns the thread's CPU seconds; found counts the hits.
double Baseline(const CBstr& answer, const CBstr& keyBase, long instances, long& found) {
  const double start = ThreadSeconds();
  std::unordered_map<std::u16string, std::u16string> values;
  std::unordered_map<std::u16string, std::u16string> composite;
  long groups = 0;
  CFrec reader(answer);
  while (reader.ReadRecord() == 1) {
    if (!reader.Exists(u"ID")) {
      ++groups;
      continue;
    }
    const std::u16string key = keyBase.Str() + reader.Get(u"ID").Str();
    const CBstr text = reader.Get(u"FIELDS");
    CFrec fields(text);
    fields.ReadRecord();
    composite[CBstr(kTestSet).Str() + u"~" + fields.Get(u"TC_TEST_ID").Str() + u"~" +
              fields.Get(u"TC_TEST_INSTANCE").Str()] = key;
    values[key] = text.Str();
  }
  found = 0;
  for (long id = 1; id <= instances; ++id) {
    const std::u16string asked = CBstr(kTestSet).Str() + u"~" + CBstr(static_cast<LONG>(id / kPerTest + 1)).Str() +
                                 u"~" + CBstr(static_cast<LONG>(id % kPerTest + 1)).Str();
    const auto mapped = composite.find(asked);
    if (mapped != composite.end() && values.count(mapped->second) != 0) ++found;
  }
  benchmark::DoNotOptimize(groups);
  return ThreadSeconds() - start;
}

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
  for (const char16_t* column : {u"TC_TESTCYCL_ID", u"TC_CYCLE_ID", u"TC_TEST_ID", u"TC_TEST_INSTANCE", u"TC_STATUS"}) {
    customization->rows.push_back(
        qv::testing::Field(column, u"TESTCYCL", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
  }
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  qv::testing::FakeServerApi fake;
  InstanceServer server;
  QV_FAKE_SERVER_ON(fake, GetTSTestValue,
                    [&server](BSTR request, BSTR* answer) { return server.Answer(request, answer); });
  session.link.SetServer(&fake);
  RegisterTSTestFactory();

  double ours = 0;
  double baseline = 0;
  bool oursFirst = true;
  CBstr answer;
  const CBstr keyBase(u"TESTCYCL:");
  for (auto _ : state) {
    state.PauseTiming();
    server = InstanceServer{};
    server.instances = instances;
    CComPtr<IUnknown> made;
    CComPtr<IBaseFactory> factory;
    CComPtr<IFactoryTemplate> object;
    CComPtr<IDispatch> grouping;
    if (CreateFactoryObjectOfClass(*FindFactoryClass(u"CTSTestFactory"), &made) != S_OK ||
        made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)) != S_OK ||
        made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) != S_OK ||
        object->Core().InitializeFactory(11, qv::testing::Key(kTestSet), false, session.link) != S_OK) {
      state.SkipWithError("the test-instance factory cannot be bound");
      break;
    }
    CComPtr<IBaseFactory2> grouped;
    if (made->QueryInterface(IBaseFactory2::kIid, reinterpret_cast<void**>(&grouped)) != S_OK ||
        grouped->get_GroupingManager(&grouping) != S_OK || !grouping) {
      state.SkipWithError("the factory has no grouping manager");
      break;
    }
    VARIANT column;
    VariantInit(&column);
    column.vt = VT_BSTR;
    column.bstrVal = SysAllocString(u"TC_STATUS");
    VARIANT order;
    VariantInit(&order);
    order.vt = VT_I4;
    order.lVal = 1;
    const HRESULT put = qv::com::PutProperty(grouping.get(), u"Group", order, std::span<const VARIANT>(&column, 1));
    VariantClear(&column);
    if (put != S_OK) {
      state.SkipWithError("the grouping column cannot be set");
      break;
    }
    state.ResumeTiming();
    // Ours and the baseline take turns to go first (the first iteration has
    // no answer for the baseline yet, so ours goes first there).
    long baselineFound = 0;
    if (!oursFirst && !answer.IsEmpty()) baseline += Baseline(answer, keyBase, instances, baselineFound);
    const double start = ThreadSeconds();
    VARIANT listed;
    VariantInit(&listed);
    CComPtr<IList> list;
    LONG count = 0;
    if (qv::com::CallMethod(grouping.get(), u"ItemList", {}, &listed) != S_OK || listed.vt != VT_DISPATCH ||
        listed.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)) != S_OK ||
        list->get_Count(&count) != S_OK || count != instances) {
      VariantClear(&listed);
      state.SkipWithError("the grouped list was not made");
      break;
    }
    VariantClear(&listed);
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
    ours += run;
    answer = server.lastAnswer;
    if (oursFirst) baseline += Baseline(answer, keyBase, instances, baselineFound);
    if (baselineFound != instances) {
      state.SkipWithError("the baseline did not find every instance");
      break;
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(run);
    state.PauseTiming();
    session.project->ClearCaches(session.link.LinkId(), u"TESTCYCL", 7);
    state.ResumeTiming();
  }
  UnregisterTSTestFactory();
  SetObjectTypeTable(previous);
  const double runs = static_cast<double>(state.iterations());
  state.counters["list_requests"] = static_cast<double>(server.lists);
  state.counters["grouped_requests"] = static_cast<double>(server.grouped);
  state.counters["other_requests"] = static_cast<double>(server.others);
  state.counters["us_per_instance"] = ours / runs / static_cast<double>(instances) * 1e6;
  state.counters["baseline_us_per_instance"] = baseline / runs / static_cast<double>(instances) * 1e6;
  state.counters["ratio"] = ours / baseline;
}
BENCHMARK(ListATestSetAndFindEachInstanceByItsTest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
