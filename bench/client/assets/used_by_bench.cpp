// UsedBy of a test that 5,000 relations point at: the list of relations
// the asset services build page by page ("GetAssetRelations", the fetch
// range a page), each relation's values kept in the project's data cache
// from the page's answer, and one field read from every item; so the
// server sees one request per page and no fetch of a single relation.
//
// Ours: the test's UsedBy (the requests, the answers read, the items made)
// and ASR_OWNER_ID read from each item. Baseline, in alternating batches of
// the same run: the same pages asked of the same server by the benchmark
// itself, each relation's values put into the data cache and its item
// taken from the connection's relation factory, and the same field read
// from each; the floor of any client that lists these relations. Reported: "ms_ours",
// "ms_baseline", "ratio" (ours over baseline), "pages" (requests of one
// UsedBy) and "item_fetches" (fetches of relations after a UsedBy, which
// must stay 0).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/entities/entity_key.h"
#include "client/core/module/module_settings.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/assets/asset_service.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/test_plan.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr long kTestId = 1;

std::vector<std::vector<CBstr>> FieldRows() {
  std::vector<std::vector<CBstr>> rows = qv::testing::BugFieldRows();
  const qv::testing::Properties plain = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  rows.push_back(qv::testing::Field(u"TS_HAS_DEPENDENCIES", u"TEST", plain));
  for (const char16_t* column : {u"ASR_ID", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE", u"ASR_RELATED_ID",
                                 u"ASR_RELATED_TYPE", u"ASR_CONDITION", u"ASR_IS_BROKEN"}) {
    rows.push_back(qv::testing::Field(column, u"ASSET_RELATIONS", plain));
  }
  return rows;
}

// Relation n: test 1000 + n uses test 1.
struct RelationServer {
  long relations = 0;
  long pages = 0;
  long lists = 0;
  long fetches = 0;

  static void AddRelation(CFrec& out, long id) {
    CFrec fields;
    fields.AddLong(u"ASR_ID", static_cast<LONG>(id));
    fields.AddLong(u"ASR_OWNER_ID", static_cast<LONG>(1000 + id));
    fields.Add(u"ASR_OWNER_TYPE", u"TEST");
    fields.AddLong(u"ASR_RELATED_ID", static_cast<LONG>(kTestId));
    fields.Add(u"ASR_RELATED_TYPE", u"TEST");
    fields.Add(u"ASR_CONDITION", u"NONE");
    fields.Add(u"ASR_IS_BROKEN", u"N");
    out.AddLong(u"ID", static_cast<LONG>(id));
    out.Add(u"FIELDS", fields.WriteText());
    out.EndRecord();
  }

  HRESULT Generic(std::u16string_view name, BSTR request, BSTR* answer) {
    CFrec asked{CBstr(qv::BstrView(request))};
    asked.ReadRecord();
    CFrec out;
    if (name == u"GetAssetRelations") {
      ++pages;
      const long offset = asked.Exists(u"OFFSET") ? asked.GetLong(u"OFFSET") : 0;
      const long limit = asked.GetLong(u"LIMIT");
      for (long id = offset + 1; id <= relations && id <= offset + limit; ++id) AddRelation(out, id);
    } else if (name == u"GetSimpleKeyEntity" && asked.Exists(u"IDS")) {
      ++fetches;
      std::vector<CBstr> ids;
      asked.Get(u"IDS").SplitByChar(u',', ids);
      for (const CBstr& id : ids) AddRelation(out, std::stol(std::string(id.Str().begin(), id.Str().end())));
    } else if (name == u"GetSimpleKeyEntity") {
      ++lists;
      for (long id = 1; id <= relations; ++id) {
        if (id == 1) out.AddLong(u"TOTAL_RESULTS_COUNT", static_cast<LONG>(relations));
        AddRelation(out, id);
      }
    } else {
      return E_NOTIMPL;
    }
    *answer = out.GetText().AllocSysString();
    return S_OK;
  }

  // The test: its name and its indicator (used by others), whatever is
  // asked.
  static HRESULT Test(BSTR, BSTR* answer) {
    CFrec fields;
    fields.Add(u"TS_NAME", u"Login");
    fields.AddLong(u"TS_HAS_DEPENDENCIES", DEPENDENCIES_TYPE_USED_BY);
    CFrec out;
    out.AddLong(u"ID", static_cast<LONG>(kTestId));
    out.AddLong(u"TOTAL_RESULTS_COUNT", 1);
    out.Add(u"FIELDS", fields.WriteText());
    out.EndRecord();
    *answer = out.GetText().AllocSysString();
    return S_OK;
  }
};

// The key text a relation of the test is cached under.
CBstr RelationKey(LONG id) {
  CExtensibleID key(CBstr(u"D"), CBstr(u"FIELDS"), id, CBstr(u"ASSET_RELATIONS"));
  return key.ToString();
}

// ASR_OWNER_ID of every item; false when one cannot be read.
bool ReadEveryOwner(IList* list, LONG expected) {
  LONG count = 0;
  if (!list || list->get_Count(&count) != S_OK || count != expected) return false;
  const CBstr column(u"ASR_OWNER_ID");
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<IBaseField> relation;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&relation));
    }
    VariantClear(&item);
    VARIANT value;
    VariantInit(&value);
    const bool read = relation && relation->get_Field(column, &value) == S_OK && value.vt != VT_EMPTY;
    VariantClear(&value);
    if (!read) return false;
  }
  return true;
}

void UsedByOfAnAssetWithManyRelations(benchmark::State& state) {
  const long relations = static_cast<long>(state.range(0));
  qv::testing::FieldsSession session;
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  customization->rows = FieldRows();
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  qv::testing::FakeServerApi fake;
  RelationServer server;
  server.relations = relations;
  QV_FAKE_SERVER_ON(fake, GenericFRecCall, [&server](BSTR name, BSTR request, BSTR* answer) {
    return server.Generic(qv::BstrView(name), request, answer);
  });
  QV_FAKE_SERVER_ON(fake, GetTestValue, [](BSTR request, BSTR* answer) { return RelationServer::Test(request, answer); });
  session.link.SetServer(&fake);
  // The project the session's user opened, as the connection's factories
  // find it.
  session.link.Context()->projectUser = CBstr(u"ann");
  // The connection's relation factory is made by its class's name.
  RegisterFactoryClasses();
  RegisterTestFactory();
  InstallAssetServices();

  double ours = 0;
  double baseline = 0;
  long pagesPerUsedBy = 0;
  long itemFetches = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    CComPtr<IUnknown> made;
    CComPtr<ITestFactory2> tests;
    CComPtr<IFactoryTemplate> object;
    if (CreateFactoryObjectOfClass(*FindFactoryClass(u"CTestFactory"), &made) != S_OK ||
        made->QueryInterface(ITestFactory2::kIid, reinterpret_cast<void**>(&tests)) != S_OK ||
        made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) != S_OK ||
        object->Core().InitializeFactory(-1, qv::testing::Key(-1), false, session.link) != S_OK) {
      state.SkipWithError("the test factory cannot be bound");
      break;
    }
    CComPtr<IDispatch> test;
    CComPtr<ISupportAssetRelations> assets;
    if (tests->get_Item(qv::testing::Key(kTestId), &test) != S_OK || !test ||
        test->QueryInterface(ISupportAssetRelations::kIid, reinterpret_cast<void**>(&assets)) != S_OK) {
      state.SkipWithError("the test cannot be had");
      break;
    }
    CComPtr<IDispatch> connectionFactory;
    CComPtr<IBaseFactory> relationFactory;
    if (session.link.GetAssetRelationFactory(&connectionFactory) != S_OK ||
        connectionFactory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&relationFactory)) != S_OK) {
      state.SkipWithError("the relation factory cannot be had");
      break;
    }
    const auto runOurs = [&]() {
      session.project->ClearCaches(session.link.LinkId(), u"ASSET_RELATIONS", 7);
      const long pagesBefore = server.pages;
      const long fetchesBefore = server.fetches;
      const double start = ThreadSeconds();
      CComPtr<IList> list;
      const bool done = assets->get_UsedBy(&list) == S_OK && ReadEveryOwner(list.get(), relations);
      ours += ThreadSeconds() - start;
      pagesPerUsedBy = server.pages - pagesBefore;
      itemFetches += server.fetches - fetchesBefore;
      return done;
    };
    const auto runBaseline = [&]() {
      session.project->ClearCaches(session.link.LinkId(), u"ASSET_RELATIONS", 7);
      const double start = ThreadSeconds();
      // The same pages asked straight of the server, each relation's values
      // put into the data cache under its key and its item taken from the
      // relation factory: the work any client does for these relations.
      CComPtr<IList> list;
      if (FAILED(CVariantList::CreateList(&list))) return false;
      const LONG limit = qv::core::Settings().fetchRange;
      for (LONG offset = 0;; offset += limit) {
        CFrec request;
        request.AddLong(u"ASSET_ID", kTestId);
        request.Add(u"ASSET_TYPE", u"TEST");
        request.AddLong(u"LIMIT", limit);
        request.Add(u"USEDBY", u"Y");
        if (offset > 0) request.AddLong(u"OFFSET", offset);
        BSTR answer = nullptr;
        BSTR asked = request.WriteText().AllocSysString();
        server.Generic(u"GetAssetRelations", asked, &answer);
        SysFreeString(asked);
        CFrec reader{CBstr(qv::BstrView(answer))};
        SysFreeString(answer);
        LONG onPage = 0;
        while (reader.ReadRecord() == 1) {
          ++onPage;
          const LONG id = reader.GetLong(u"ID");
          session.project->PutDataCacheEntry(CBstr(u"ASSET_RELATIONS"), RelationKey(id), reader.Get(u"FIELDS"));
          CComPtr<IDispatch> item;
          if (relationFactory->get_Item(qv::testing::Key(id), &item) != S_OK) return false;
          VARIANT value;
          VariantInit(&value);
          value.vt = VT_DISPATCH;
          value.pdispVal = item.get();
          if (FAILED(list->Add(value))) return false;
        }
        if (onPage < limit) break;
      }
      const bool done = ReadEveryOwner(list.get(), relations);
      baseline += ThreadSeconds() - start;
      return done;
    };
    const bool done = oursFirst ? runOurs() && runBaseline() : runBaseline() && runOurs();
    oursFirst = !oursFirst;
    if (!done) {
      state.SkipWithError("a list was not made or an item not read");
      break;
    }
  }
  RemoveAssetServices();
  UnregisterTestFactory();
  UnregisterFactoryClasses();
  SetObjectTypeTable(previous);
  const double runs = static_cast<double>(state.iterations());
  state.counters["ms_ours"] = ours / runs * 1e3;
  state.counters["ms_baseline"] = baseline / runs * 1e3;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  state.counters["pages"] = static_cast<double>(pagesPerUsedBy);
  state.counters["item_fetches"] = static_cast<double>(itemFetches);
}
BENCHMARK(UsedByOfAnAssetWithManyRelations)->Arg(5000)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
