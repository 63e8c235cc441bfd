// A flow of 2,000 rows with 10 iterations each, listed and reordered. The
// flow's rows and all their iterations are each one list; the reorder is
// one MoveList of every row, whose answer names each row's new order. The
// baseline moves the same rows one MoveList each. The counters give the
// requests each way: per level, not per row.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/business_components/bp_params/bp_param_factories.h"
#include "client/entities/business_components/flows/flow_row_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/flows.h"
#include "platform/automation/safearray.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

// Used both to build the iterations answer and to check the listed count in ListFlow, so the two
// agree when it changes.
constexpr LONG kIterationsPerRow = 10;

// Row ids run from 1 and each row's order equals its id, so the list starts in ascending order.
// Every row carries parent 5 of type TEST, the same parent the MoveList calls name.
CBstr RowsAnswer(LONG rows) {
  CFrec out;
  for (LONG id = 1; id <= rows; ++id) {
    CFrec fields;
    fields.AddLong(u"BC_ORDER", id);
    fields.AddLong(u"BC_PARENT_ID", 5);
    fields.Add(u"BC_PARENT_TYPE", u"TEST");
    fields.AddLong(u"BC_FLC_ID", 5);
    out.AddLong(u"ID", id);
    out.Add(u"FIELDS", fields.WriteText());
    out.EndRecord();
  }
  return out.GetText();
}

CBstr IterationsAnswer(LONG rows) {
  CFrec out;
  for (LONG id = 1; id <= rows * kIterationsPerRow; ++id) {
    CFrec fields;
    // Ids count from 1, so one is subtracted before dividing: with 10 per row, ids 1 to 10 belong
    // to row 1 with orders 0 to 9, and id 11 starts row 2 at order 0.
    fields.AddLong(u"BPI_BPC_ID", (id - 1) / kIterationsPerRow + 1);
    fields.AddLong(u"BPI_ORDER", (id - 1) % kIterationsPerRow);
    out.AddLong(u"ID", id);
    out.Add(u"FIELDS", fields.WriteText());
    out.EndRecord();
  }
  return out.GetText();
}

// Every row moves to the reverse order.
CBstr MovedAnswer(LONG rows) {
  CFrec moved;
  // With 2,000 rows, row 1 gets order 2000 and row 2000 gets order 1. The item name is the row id
  // as text.
  for (LONG id = 1; id <= rows; ++id) moved.AddLong(CBstr(id), rows + 1 - id);
  CFrec out;
  out.Add(u"MOVED_BPCOMPS", moved.WriteText());
  return out.WriteText();
}

// Holds the session, the fake server and both factories for one benchmark run. The server callback
// captures this object's address, so a Bench must stay where it was built.
struct Bench {
  qv::testing::FieldsSession session;
  qv::testing::FakeServerApi fake;
  IObjectTypeTable* previous = nullptr;
  CComPtr<IUnknown> rowsObject;
  CComPtr<IUnknown> iterationsObject;
  CComPtr<IBPComponentFactory> rows;
  CComPtr<IBaseFactory> iterations;
  CBstr rowsAnswer;
  CBstr iterationsAnswer;
  CBstr movedAnswer;
  long requests = 0;

  // Must succeed before ListFlow or any MoveList call; false means a factory could not be made,
  // initialized or queried. The row count given here fixes the answers, so later calls have to use
  // the same count.
  bool Open(LONG count) {
    auto customization = std::make_shared<qv::testing::FactoryCustomization>();
    const qv::testing::Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"BC_ID", u"BC_ORDER", u"BC_PARENT_ID", u"BC_PARENT_TYPE", u"BC_FLC_ID"}) {
      customization->rows.push_back(qv::testing::Field(column, u"BPTEST_TO_COMPONENTS", plain));
    }
    for (const char16_t* column : {u"BPI_ID", u"BPI_BPC_ID", u"BPI_ORDER"}) {
      customization->rows.push_back(qv::testing::Field(column, u"BP_ITERATION", plain));
    }
    session.maker->customization = customization;
    previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
    // The large answers are built once, ahead of the timed loop, so the callback only copies
    // finished text.
    rowsAnswer = RowsAnswer(count);
    iterationsAnswer = IterationsAnswer(count);
    movedAnswer = MovedAnswer(count);
    QV_FAKE_SERVER_ON(fake, GenericFRecCall, [this](BSTR function, BSTR request, BSTR* out) {
      ++requests;
      const CBstr name(function);
      CFrec asked{CBstr(request)};
      asked.ReadRecord();
      // An IDS value without a comma is a single row. This case has to be tested before the
      // general one, otherwise each single move would be answered with the new orders of the whole
      // flow.
      if (name == u"MoveBpToComponents" && asked.Get(u"IDS").Find(u',') < 0) {
        // One row moved: the answer names that row alone.
        CFrec moved;
        // The requested order is echoed back: moving row 3 of 2,000 asks for order 1998, and the
        // answer pairs 3 with 1998.
        moved.Add(asked.Get(u"IDS"), asked.Get(u"STARTING_ORDER"));
        CFrec one;
        one.Add(u"MOVED_BPCOMPS", moved.WriteText());
        *out = one.WriteText().AllocSysString();
      } else if (name == u"MoveBpToComponents") {
        *out = movedAnswer.AllocSysString();
      } else if (name == u"PostSimpleKeyEntity") {
        *out = CBstr(u"{\r\n}\r\n").AllocSysString();
      } else if (asked.Get(u"TABLE_NAME") == u"BP_ITERATION") {
        *out = iterationsAnswer.AllocSysString();
      } else {
        *out = rowsAnswer.AllocSysString();
      }
      return S_OK;
    });
    session.link.SetServer(&fake);
    // Both registrations come before Make, which dereferences what FindFactoryClass returns for
    // the class name.
    RegisterBPComponentFactory();
    RegisterBPParamFactories();
    return Make(u"CBPComponentFactory", rowsObject) && Make(u"CBPIterationFactory", iterationsObject) &&
           rowsObject->QueryInterface(IBPComponentFactory::kIid, reinterpret_cast<void**>(&rows)) == S_OK &&
           iterationsObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&iterations)) == S_OK;
  }
  // The caller's pointer keeps the object alive; the template interface is held only long enough
  // to initialize the factory on the session's link.
  bool Make(const char16_t* factoryClass, CComPtr<IUnknown>& made) {
    CComPtr<IFactoryTemplate> object;
    return CreateFactoryObjectOfClass(*FindFactoryClass(factoryClass), &made) == S_OK &&
           made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) == S_OK &&
           object->Core().InitializeFactory(-1, qv::testing::Key(-1), false, session.link) == S_OK;
  }
  // The flow's rows and all their iterations, one list each.
  bool ListFlow(LONG count, CComPtr<IList>& rowList) {
    // Released on return, while the row list goes to the caller and stays alive through the
    // reorder.
    CComPtr<IList> iterationList;
    LONG listed = 0;
    LONG listedIterations = 0;
    // The counts prove that the whole answer was read: 2,000 rows must come with 20,000
    // iterations. The chain stops at the first failure, so no later request is sent.
    return rows->NewList(CBstr(u"[force_refresh]"), &rowList) == S_OK && rowList->get_Count(&listed) == S_OK &&
           listed == count && iterations->NewList(CBstr(u"[force_refresh]"), &iterationList) == S_OK &&
           iterationList->get_Count(&listedIterations) == S_OK && listedIterations == count * kIterationsPerRow;
  }
  // Also runs when Open failed halfway; releasing an empty pointer does nothing. The factories'
  // references go before their classes are unregistered, and the former type table is put back
  // last.
  ~Bench() {
    rows.Release();
    iterations.Release();
    rowsObject.Release();
    iterationsObject.Release();
    UnregisterBPParamFactories();
    UnregisterBPComponentFactory();
    SetObjectTypeTable(previous);
  }
};

// The caller owns the returned array and frees it with VariantClear. Indexes start at 0 and ids at
// 1, so element 0 holds id 1.
VARIANT AllIds(LONG count) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (LONG at = 0; at < count; ++at) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = at + 1;
    SafeArrayPutElement(array, &at, &id);
  }
  VARIANT ids;
  VariantInit(&ids);
  ids.vt = VT_ARRAY | VT_VARIANT;
  ids.parray = array;
  return ids;
}

// The reorder callable gets the bench, the row count and the live row list, and returns false to
// stop the run. Listing and reordering are timed together.
template <class Reorder>
void RunFlow(benchmark::State& state, Reorder reorder) {
  const LONG count = static_cast<LONG>(state.range(0));
  // The rows in memory hear their new orders through the project's
  // subscriptions, made with the session's project.
  InstallSubscriptionRegistry();
  Bench bench;
  if (!bench.Open(count)) {
    state.SkipWithError("the flow factories cannot be bound");
    return;
  }
  double seconds = 0;
  long requests = 0;
  for (auto _ : state) {
    // Reset for each iteration, so the reported counter is the requests of one pass, the last, and
    // not a sum.
    bench.requests = 0;
    const double start = ThreadSeconds();
    CComPtr<IList> rowList;
    if (!bench.ListFlow(count, rowList)) {
      state.SkipWithError("the flow was not listed");
      break;
    }
    if (!reorder(bench, count, rowList.get())) {
      state.SkipWithError("the flow was not reordered");
      break;
    }
    const double run = ThreadSeconds() - start;
    seconds += run;
    requests = bench.requests;
    state.SetIterationTime(run);
    // Dropping the list and clearing both tables' caches stays outside the measured time and keeps
    // one pass's cached data from serving the next.
    state.PauseTiming();
    rowList.Release();
    bench.session.project->ClearCaches(bench.session.link.LinkId(), u"BPTEST_TO_COMPONENTS", 7);
    bench.session.project->ClearCaches(bench.session.link.LinkId(), u"BP_ITERATION", 7);
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(requests);
  // Averaged over iterations, then rows: 0.3 s in total over 3 iterations of 2,000 rows gives 50
  // us per row.
  state.counters["us_per_row"] = seconds / static_cast<double>(state.iterations()) / count * 1e6;
}

// One MoveList for the whole flow.
void ListAndMoveFlow(benchmark::State& state) {
  // The call names 1 as the starting order, but the prepared answer decides the result, which is
  // the reversed flow.
  RunFlow(state, [](Bench& bench, LONG count, IList*) {
    VARIANT ids = AllIds(count);
    BSTR parentType = SysAllocString(u"TEST");
    const HRESULT hr = bench.rows->MoveList(ids, 1, 5, parentType, 0);
    SysFreeString(parentType);
    VariantClear(&ids);
    return hr == S_OK;
  });
}

// The baseline: every row moved by a MoveList of its own.
void ListAndMoveRowByRow(benchmark::State& state) {
  RunFlow(state, [](Bench& bench, LONG count, IList*) {
    BSTR parentType = SysAllocString(u"TEST");
    bool ok = true;
    // Row 1 goes to order 2000, row 2 to 1999 and so on, ending in the same orders as the single
    // MoveList. The first failure ends the loop. An integer VARIANT owns no memory, so only the
    // shared parent type string needs freeing.
    for (LONG id = 1; ok && id <= count; ++id) {
      VARIANT one;
      VariantInit(&one);
      one.vt = VT_I4;
      one.lVal = id;
      ok = bench.rows->MoveList(one, count + 1 - id, 5, parentType, 0) == S_OK;
    }
    SysFreeString(parentType);
    return ok;
  });
}

BENCHMARK(ListAndMoveFlow)->Arg(2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ListAndMoveRowByRow)->Arg(2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
