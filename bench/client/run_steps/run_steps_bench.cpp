// A run of 5,000 steps (and 500, to see the cost per step stay flat)
// listed by its step factory (NewList) and then each step given a status
// and posted: the run-step factory and entity (the run key on the list
// request, the status that stamps the server's date and time, the post
// with the run's key and mode) beside the factory template's own class of
// the same table (its generic entity: the same list and posts without the
// steps' rules), the four cases alternating within one run. The server
// answers from memory; the counters give the requests it saw, the client's
// work per step of each case, our time over the template's at each size
// ("ratio_<size>") and the growth of the cost per step from 500 to 5,000.
#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>
#include <string>

#include "bench/support/alternation.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/run_steps/step_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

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

constexpr long kSizes[] = {500, 5000};

// Case i: the run-step factory (i >= 2) or the template's class, of
// kSizes[i % 2] steps; all four alternate within one run.
void ListAndPostRunSteps(benchmark::State& state) {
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
  bool registered = false;

  VARIANT status;
  VariantInit(&status);
  status.vt = VT_BSTR;
  status.bstrVal = SysAllocString(u"Passed");
  BSTR column = SysAllocString(u"ST_STATUS");
  StepServer requests[4];
  CComPtr<IUnknown> made;
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> list;
  // The last list let go and the factory of the case's class made afresh,
  // untimed.
  const auto prepare = [&](std::size_t i) {
    list.Release();
    factory.Release();
    made.Release();
    session.project->ClearCaches(session.link.LinkId(), u"STEP", 7);
    const bool runSteps = i >= 2;
    if (runSteps != registered) {
      if (runSteps) RegisterStepFactories();
      else UnregisterStepFactories();
      registered = runSteps;
    }
    server = StepServer{kSizes[i % 2]};
    CComPtr<IFactoryTemplate> object;
    if (CreateFactoryObjectOfClass(*FindFactoryClass(u"CStepFactory"), &made) != S_OK ||
        made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)) != S_OK ||
        made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) != S_OK ||
        object->Core().InitializeFactory(8, qv::testing::Key(kRun), false, session.link) != S_OK) {
      throw std::runtime_error("the step factory cannot be bound");
    }
  };
  const auto run = [&](std::size_t i) {
    const long steps = kSizes[i % 2];
    LONG count = 0;
    if (factory->NewList(CBstr(u"[force_refresh]"), &list) != S_OK || list->get_Count(&count) != S_OK ||
        count != steps) {
      throw std::runtime_error("the list was not made");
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
      throw std::runtime_error("a step was not changed and posted: " +
                               std::to_string(static_cast<unsigned long>(failed)));
    }
    requests[i] = server;
  };
  qv::bench::Alternation cases(4);
  try {
    for (auto _ : state) state.SetIterationTime(cases.Round(prepare, run));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  list.Release();
  factory.Release();
  made.Release();
  SysFreeString(column);
  VariantClear(&status);
  if (registered) UnregisterStepFactories();
  SetObjectTypeTable(previous);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string name = std::string(i >= 2 ? "steps_" : "template_") + std::to_string(kSizes[i % 2]);
    state.counters["us_per_step_" + name] = cases.Median(i) / static_cast<double>(kSizes[i % 2]) * 1e6;
  }
  // One list and one post per step, per case.
  state.counters["list_requests_steps_5000"] = static_cast<double>(requests[3].lists);
  state.counters["post_requests_steps_5000"] = static_cast<double>(requests[3].posts);
  state.counters["other_requests_steps_5000"] = static_cast<double>(requests[3].others);
  // Ours over the template's at each size, and the growth per step of each.
  state.counters["ratio_500"] = cases.Ratio(2, 0);
  state.counters["ratio_5000"] = cases.Ratio(3, 1);
  state.counters["growth_steps"] = cases.UnitRatio(3, kSizes[1], 2, kSizes[0]);
  state.counters["growth_template"] = cases.UnitRatio(1, kSizes[1], 0, kSizes[0]);
}
BENCHMARK(ListAndPostRunSteps)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
