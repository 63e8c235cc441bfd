// A run of 5,000 steps (and 500, to see the cost per step stay flat)
// listed by its step factory (NewList) and then each step given a status
// and posted: the run-step factory and entity (the run key on the list
// request, the status that stamps the server's date and time, the post
// with the run's key and mode) beside the factory template's own class of
// the same table (its generic entity: the same list and posts without the
// steps' rules) in one run. The server answers from memory; the counters
// give the requests it saw and the client's work per step, and the
// "ratio" counter of the run-step rows our time over the template's.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/run_steps/step_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr LONG kRun = 70;

struct StepServer {
  long steps = 0;
  long lists = 0;
  long posts = 0;
  long others = 0;

  HRESULT List(BSTR request, BSTR* answer) {
    CFrec asked{CBstr(qv::BstrView(request))};
    asked.ReadRecord();
    CFrec out;
    if (asked.Exists(u"NEW")) {
      ++others;
    } else {
      ++lists;
      for (long id = 1; id <= steps; ++id) {
        CFrec fields;
        fields.AddLong(u"ST_RUN_ID", kRun);
        fields.Add(u"ST_STEP_NAME", u"Step");
        fields.Add(u"ST_STATUS", u"No Run");
        fields.Add(u"ST_EXECUTION_DATE", u"");
        fields.Add(u"ST_EXECUTION_TIME", u"");
        out.AddLong(u"ID", static_cast<LONG>(id));
        out.Add(u"FIELDS", fields.WriteText());
        out.EndRecord();
      }
    }
    *answer = out.GetText().AllocSysString();
    return S_OK;
  }
  HRESULT Post(BSTR, BSTR* answer) {
    ++posts;
    *answer = SysAllocString(u"");
    return S_OK;
  }
};

std::vector<std::vector<CBstr>> StepFieldRows() {
  std::vector<std::vector<CBstr>> rows = qv::testing::BugFieldRows();
  for (const char16_t* column : {u"ST_ID", u"ST_RUN_ID", u"ST_STEP_NAME", u"ST_STATUS", u"ST_EXECUTION_DATE",
                                 u"ST_EXECUTION_TIME", u"ST_PATH", u"ST_LINE_NO", u"ST_DESCRIPTION"}) {
    rows.push_back(qv::testing::Field(column, u"STEP",
                                      {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
  }
  return rows;
}

// Seconds per step of each class and size, for the ratio.
std::map<std::pair<bool, long>, double>& PerStep() {
  static std::map<std::pair<bool, long>, double> kept;
  return kept;
}

void ListAndPostRunSteps(benchmark::State& state, bool runSteps) {
  const long steps = static_cast<long>(state.range(0));
  qv::testing::FieldsSession session;
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  customization->rows = StepFieldRows();
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  qv::testing::FakeServerApi fake;
  StepServer server;
  QV_FAKE_SERVER_ON(fake, GetStepValue, [&server](BSTR request, BSTR* answer) { return server.List(request, answer); });
  QV_FAKE_SERVER_ON(fake, PostStep, [&server](BSTR request, BSTR* answer) { return server.Post(request, answer); });
  session.link.SetServer(&fake);
  if (runSteps) RegisterStepFactories();

  VARIANT status;
  VariantInit(&status);
  status.vt = VT_BSTR;
  status.bstrVal = SysAllocString(u"Passed");
  BSTR column = SysAllocString(u"ST_STATUS");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server = StepServer{steps};
    CComPtr<IUnknown> made;
    CComPtr<IBaseFactory> factory;
    CComPtr<IFactoryTemplate> object;
    if (CreateFactoryObjectOfClass(*FindFactoryClass(u"CStepFactory"), &made) != S_OK ||
        made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)) != S_OK ||
        made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) != S_OK ||
        object->Core().InitializeFactory(8, qv::testing::Key(kRun), false, session.link) != S_OK) {
      state.SkipWithError("the step factory cannot be bound");
      break;
    }
    state.ResumeTiming();
    const double start = ThreadSeconds();
    CComPtr<IList> list;
    LONG count = 0;
    if (factory->NewList(CBstr(u"[force_refresh]"), &list) != S_OK || list->get_Count(&count) != S_OK ||
        count != steps) {
      state.SkipWithError("the list was not made");
      break;
    }
    HRESULT failed = S_OK;
    for (long id = 1; id <= steps && SUCCEEDED(failed); ++id) {
      CComPtr<IDispatch> item;
      CComPtr<IBaseField> field;
      failed = factory->get_Item(qv::testing::Key(static_cast<LONG>(id)), &item);
      if (SUCCEEDED(failed)) failed = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
      if (SUCCEEDED(failed)) failed = field->put_Field(column, status);
      if (SUCCEEDED(failed)) failed = field->Post();
    }
    if (FAILED(failed)) {
      state.SkipWithError(("a step was not changed and posted: " + std::to_string(static_cast<unsigned long>(failed))).c_str());
      break;
    }
    const double run = ThreadSeconds() - start;
    seconds += run;
    state.SetIterationTime(run);
    state.PauseTiming();
    list.Release();
    factory.Release();
    object.Release();
    made.Release();
    session.project->ClearCaches(session.link.LinkId(), u"STEP", 7);
    state.ResumeTiming();
  }
  SysFreeString(column);
  VariantClear(&status);
  if (runSteps) UnregisterStepFactories();
  SetObjectTypeTable(previous);
  const double runs = static_cast<double>(state.iterations());
  const double perStep = seconds / runs / static_cast<double>(steps);
  PerStep()[{runSteps, steps}] = perStep;
  state.counters["list_requests"] = static_cast<double>(server.lists);
  state.counters["post_requests"] = static_cast<double>(server.posts);
  state.counters["other_requests"] = static_cast<double>(server.others);
  state.counters["us_per_step"] = perStep * 1e6;
  // The template's rows run first: our rows give the ratio to them.
  const auto baseline = PerStep().find({false, steps});
  if (runSteps && baseline != PerStep().end() && baseline->second > 0) {
    state.counters["ratio"] = perStep / baseline->second;
  }
}

void TemplateStepClass(benchmark::State& state) { ListAndPostRunSteps(state, false); }
void RunStepFactory(benchmark::State& state) { ListAndPostRunSteps(state, true); }

BENCHMARK(TemplateStepClass)->Arg(500)->Arg(5000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RunStepFactory)->Arg(500)->Arg(5000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
