// A list of 20,000 tests (and 5,000, to see the cost per test stay flat)
// made by the test factory (NewList), and one field
// (the name) read from each of its items: the list request names the ids,
// and the items of one page share one fetch of their fields (their
// neighbourhood), so a real server sees one request per page and the list
// request. The server answers from memory; the counters give the requests
// it saw for one list of each size and the client's work per test.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/alternation.h"
#include "client/core/records/frec.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/test_plan.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

// The list names every test; a fetch gives the fields it asks of the ids
// it asks.
struct TestServer {
  long tests = 0;
  long lists = 0;
  long fetches = 0;

  HRESULT Answer(BSTR request, BSTR* answer) {
    CFrec asked{CBstr(qv::BstrView(request))};
    asked.ReadRecord();
    CFrec out;
    if (!asked.Exists(u"NEW")) {
      ++lists;
      for (long id = 1; id <= tests; ++id) {
        out.AddLong(u"ID", static_cast<LONG>(id));
        if (id == 1) out.AddLong(u"TOTAL_RESULTS_COUNT", static_cast<LONG>(tests));
        out.EndRecord();
      }
    } else {
      ++fetches;
      std::vector<CBstr> ids;
      asked.Get(u"IDS").SplitByChar(u',', ids);
      std::vector<CBstr> names;
      asked.Get(u"FIELDS").SplitByChar(u',', names);
      for (const CBstr& id : ids) {
        // Every field asked for, as a server sends them: the name filled.
        CFrec fields;
        for (const CBstr& name : names) fields.Add(name, name == u"TS_NAME" ? CBstr(u"Test ") + id : CBstr());
        out.Add(u"ID", id);
        out.Add(u"FIELDS", fields.WriteText());
        out.EndRecord();
      }
    }
    *answer = out.GetText().AllocSysString();
    return S_OK;
  }
};

// 5,000 and 20,000 tests alternating within one run; "growth" is the cost
// per test at 20,000 over that at 5,000.
void ListAndReadOneFieldOfEachTest(benchmark::State& state) {
  const std::vector<double> sizes = {5000, 20000};
  qv::testing::FieldsSession session;
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  customization->rows = qv::testing::BugFieldRows();
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  qv::testing::FakeServerApi fake;
  TestServer server;
  QV_FAKE_SERVER_ON(fake, GetTestValue, [&server](BSTR request, BSTR* answer) { return server.Answer(request, answer); });
  session.link.SetServer(&fake);
  RegisterTestFactory();

  std::vector<TestServer> seen(sizes.size());
  CComPtr<IUnknown> made;
  CComPtr<ITestFactory2> factory;
  CComPtr<IList> list;
  // The last list let go, a factory made afresh and the caches emptied,
  // untimed.
  const auto prepare = [&](std::size_t i) {
    list.Release();
    factory.Release();
    made.Release();
    session.project->ClearCaches(session.link.LinkId(), u"TEST", 7);
    server = TestServer{static_cast<long>(sizes[i])};
    CComPtr<IFactoryTemplate> object;
    if (CreateFactoryObjectOfClass(*FindFactoryClass(u"CTestFactory"), &made) != S_OK ||
        made->QueryInterface(ITestFactory2::kIid, reinterpret_cast<void**>(&factory)) != S_OK ||
        made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) != S_OK ||
        object->Core().InitializeFactory(-1, qv::testing::Key(-1), false, session.link) != S_OK) {
      throw std::runtime_error("the test factory cannot be bound");
    }
  };
  const auto run = [&](std::size_t i) {
    const long tests = static_cast<long>(sizes[i]);
    LONG count = 0;
    if (factory->NewList(CBstr(u"[force_refresh]"), &list) != S_OK || list->get_Count(&count) != S_OK ||
        count != tests) {
      throw std::runtime_error("the list was not made");
    }
    for (LONG k = 1; k <= count; ++k) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(k, &item);
      CComPtr<ITest> test;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(ITest::kIid, reinterpret_cast<void**>(&test));
      }
      VariantClear(&item);
      BSTR name = nullptr;
      if (!test || test->get_Name(&name) != S_OK) throw std::runtime_error("a test's name was not read");
      SysFreeString(name);
    }
    seen[i] = server;
  };
  qv::bench::AlternateSizes(state, sizes, "test", prepare, run);
  list.Release();
  factory.Release();
  made.Release();
  UnregisterTestFactory();
  SetObjectTypeTable(previous);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string size = std::to_string(static_cast<long>(sizes[i]));
    state.counters["list_requests_" + size] = static_cast<double>(seen[i].lists);
    state.counters["fetch_requests_" + size] = static_cast<double>(seen[i].fetches);
  }
}
BENCHMARK(ListAndReadOneFieldOfEachTest)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
