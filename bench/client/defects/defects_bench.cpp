// The defect factory's two bulk answers: NewList of defects with four
// fields (10,000 and 100,000, to see the cost per defect stay flat), and
// FindSimilarBugs of a text whose answer names 1,000 and 10,000 similar
// defects with their ratios. The server answers from memory, made once per
// size; the counters give the client's work per record.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/support/alternation.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/bugs/bug_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/defects.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

// The answer of a list of defects, each with its four fields.
CBstr ListAnswer(long defects) {
  CFrec out;
  for (long id = 1; id <= defects; ++id) {
    CFrec fields;
    fields.Add(u"BG_STATUS", id % 3 ? u"Open" : u"Fixed");
    fields.Add(u"BG_SUMMARY", u"Login page rejects a valid password " + CBstr(static_cast<LONG>(id)).Str());
    fields.Add(u"BG_PRIORITY", u"2-Medium");
    fields.Add(u"BG_RESPONSIBLE", u"alice");
    out.AddLong(u"ID", static_cast<LONG>(id));
    out.Add(u"FIELDS", fields.WriteText());
    out.EndRecord();
  }
  return out.GetText();
}

// The answer of a similar-defects search: an id and a ratio per record.
CBstr SimilarAnswer(long records) {
  CFrec out;
  for (long id = 1; id <= records; ++id) {
    out.AddLong(u"BG_BUG_ID", static_cast<LONG>(id));
    out.AddLong(u"Ratio", static_cast<LONG>(100 - id % 90));
    out.EndRecord();
  }
  return out.GetText();
}

struct Bench {
  qv::testing::FieldsSession session;
  qv::testing::FakeServerApi fake;
  IObjectTypeTable* previous = nullptr;
  CComPtr<IUnknown> made;
  CComPtr<IBugFactory2> factory;
  CBstr answer;
  long calls = 0;

  bool Open() {
    auto customization = std::make_shared<qv::testing::FactoryCustomization>();
    customization->rows = qv::testing::BugFieldRows();
    for (const char16_t* column : {u"BG_PRIORITY", u"BG_RESPONSIBLE"}) {
      customization->rows.push_back(qv::testing::Field(
          column, u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    }
    session.maker->customization = customization;
    previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
    const auto answering = [this](BSTR, BSTR* out) {
      ++calls;
      *out = answer.AllocSysString();
      return S_OK;
    };
    QV_FAKE_SERVER_ON(fake, GetBugValue, answering);
    QV_FAKE_SERVER_ON(fake, GetSimilarBugsByText, [this](BSTR, LONG, BSTR* out) {
      ++calls;
      *out = answer.AllocSysString();
      return S_OK;
    });
    session.link.SetServer(&fake);
    qv::defects::RegisterBugFactory();
    CComPtr<IFactoryTemplate> object;
    return CreateFactoryObjectOfClass(*FindFactoryClass(u"CBugFactory"), &made) == S_OK &&
           made->QueryInterface(IBugFactory2::kIid, reinterpret_cast<void**>(&factory)) == S_OK &&
           made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) == S_OK &&
           object->Core().InitializeFactory(-1, qv::testing::Key(-1), false, session.link) == S_OK;
  }
  ~Bench() {
    factory.Release();
    made.Release();
    qv::defects::UnregisterBugFactory();
    SetObjectTypeTable(previous);
  }
};

// Both sizes of each case alternate within one run; the counters give
// the cost per record at each size and its growth from the smaller.
void NewListOfDefects(benchmark::State& state) {
  const long sizes[] = {10000, 100000};
  Bench bench;
  if (!bench.Open()) {
    state.SkipWithError("the defect factory cannot be bound");
    return;
  }
  const CBstr answers[] = {ListAnswer(sizes[0]), ListAnswer(sizes[1])};
  // Let go untimed, with the caches.
  CComPtr<IList> list;
  qv::bench::AlternateSizes(
      state, {static_cast<double>(sizes[0]), static_cast<double>(sizes[1])}, "defect",
      [&](std::size_t i) {
        list.Release();
        bench.session.project->ClearCaches(bench.session.link.LinkId(), u"BUG", 7);
        bench.answer = answers[i];
      },
      [&](std::size_t i) {
        LONG count = 0;
        if (bench.factory->NewList(CBstr(u"[force_refresh]"), &list) != S_OK || list->get_Count(&count) != S_OK ||
            count != sizes[i]) {
          throw std::runtime_error("the list was not made");
        }
      });
  state.counters["list_requests"] = static_cast<double>(bench.calls);
}

void FindSimilarBugs(benchmark::State& state) {
  const long sizes[] = {1000, 10000};
  Bench bench;
  if (!bench.Open()) {
    state.SkipWithError("the defect factory cannot be bound");
    return;
  }
  const CBstr answers[] = {SimilarAnswer(sizes[0]), SimilarAnswer(sizes[1])};
  BSTR pattern = SysAllocString(u"login password");
  qv::bench::AlternateSizes(
      state, {static_cast<double>(sizes[0]), static_cast<double>(sizes[1])}, "record",
      [&](std::size_t i) { bench.answer = answers[i]; },
      [&](std::size_t i) {
        CComPtr<IList> list;
        LONG count = 0;
        if (bench.factory->FindSimilarBugs(pattern, 10, &list) != S_OK || list->get_Count(&count) != S_OK ||
            count != sizes[i]) {
          throw std::runtime_error("the similar defects were not listed");
        }
      });
  SysFreeString(pattern);
  state.counters["search_requests"] = static_cast<double>(bench.calls);
}

BENCHMARK(NewListOfDefects)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(FindSimilarBugs)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
