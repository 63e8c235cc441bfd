// A requirement tree of N nodes (10,000 and the goal's 50,000): every node
// listed and opened, then every leaf moved in batches of 1,000 with
// MoveRequirements, while all N stay open and hear what the moves tell
// them. For each batch the server's answer names, per moved requirement,
// its old father and one sibling whose order changed; so a batch tells
// 3,000 open requirements (new father, old father, sibling), whatever N.
//
// Ours: MoveRequirements of the batch (the request, the answer read, the
// events made and delivered). Baseline, in alternating batches in the same
// run: the same 3,000 events delivered straight to the project's
// subscribers with their key texts made beforehand, the floor of any
// client that tells open objects. The work per batch must not grow with
// N; reported: "us_per_batch" and "ratio" (ours over baseline) per N, and
// the time per listed node ("us_per_listed_node").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/requirement_faces.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr long kBatch = 1000;
constexpr long kFatherCount = 50;

// Folders 1..50 below the root, the other nodes leaves spread over them.
struct ReqTree {
  long nodes = 0;
  std::vector<long> fatherOf;  // by id; 0 for the folders
  long FatherCount() const { return kFatherCount; }
};

std::vector<std::vector<CBstr>> ReqRows() {
  std::vector<std::vector<CBstr>> rows;
  for (const char16_t* column : {u"RQ_REQ_ID", u"RQ_FATHER_ID", u"RQ_ORDER_ID", u"RQ_NO_OF_SONS", u"RQ_REQ_NAME",
                                 u"RQ_TYPE_ID"}) {
    rows.push_back(qv::testing::Field(column, u"REQ",
                                      {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
  }
  return rows;
}

// The list names every node with its fields; a move answers each record
// with its old father and the sibling that took its place.
struct TreeServer {
  ReqTree* tree = nullptr;
  long lists = 0;
  long moves = 0;

  HRESULT List(BSTR, BSTR* answer) {
    ++lists;
    CFrec out;
    for (long id = 1; id <= tree->nodes; ++id) {
      CFrec fields;
      fields.AddLong(u"RQ_REQ_ID", static_cast<LONG>(id));
      fields.AddLong(u"RQ_FATHER_ID", static_cast<LONG>(tree->fatherOf[id]));
      fields.AddLong(u"RQ_ORDER_ID", static_cast<LONG>(id));
      fields.AddLong(u"RQ_NO_OF_SONS", id <= kFatherCount ? 1000 : 0);
      fields.Add(u"RQ_REQ_NAME", CBstr(u"Requirement ") + CBstr(static_cast<LONG>(id)));
      fields.Add(u"RQ_TYPE_ID", u"3");
      out.AddLong(u"ID", static_cast<LONG>(id));
      if (id == 1) out.AddLong(u"TOTAL_RESULTS_COUNT", static_cast<LONG>(tree->nodes));
      out.Add(u"FIELDS", fields.WriteText());
      out.EndRecord();
    }
    *answer = out.GetText().AllocSysString();
    return S_OK;
  }

  HRESULT Move(BSTR request, BSTR* answer) {
    ++moves;
    CFrec asked{CBstr(qv::BstrView(request))};
    CFrec out;
    while (asked.ReadRecord() == 1) {
      const long id = asked.GetLong(u"ID");
      const long father = asked.GetLong(u"NEW_FATHER");
      CFrec moved;
      moved.AddLong(CBstr(static_cast<LONG>(id == tree->nodes ? id - 1 : id + 1)), 7);
      out.AddLong(u"ID", static_cast<LONG>(id));
      out.AddLong(u"OLD_FATHER", static_cast<LONG>(tree->fatherOf[id]));
      out.Add(u"MOVED_REQ", moved.WriteText());
      out.EndRecord();
      tree->fatherOf[id] = father;
    }
    *answer = out.GetText().AllocSysString();
    return S_OK;
  }
};

struct Delivery {
  CBstr key;
  LONG event = 0;
  CBstr text;
};

void ListAndMoveTheTree(benchmark::State& state) {
  const long nodes = static_cast<long>(state.range(0));
  qv::testing::FieldsSession session(u"8", [] { return std::make_unique<CSubscriptionRegistry>(); });
  // The factories' customization: names no table as hiding data.
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  customization->rows = ReqRows();
  session.maker->customization = customization;
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  const EntityTypeInfo* type = CObjectTypeManager::Instance().FindByTable(CBstr(u"REQ"));
  qv::testing::FakeServerApi fake;
  ReqTree tree;
  TreeServer server;
  server.tree = &tree;
  QV_FAKE_SERVER_ON(fake, GetReqValue, [&server](BSTR request, BSTR* answer) { return server.List(request, answer); });
  QV_FAKE_SERVER_ON(fake, PostReq, [&server](BSTR request, BSTR* answer) { return server.Move(request, answer); });
  session.link.SetServer(&fake);
  qv::requirements::RegisterReqFactory();

  double listSeconds = 0;
  double oursSeconds = 0;
  double baseSeconds = 0;
  long batches = 0;
  for (auto _ : state) {
    tree.nodes = nodes;
    tree.fatherOf.assign(static_cast<std::size_t>(nodes) + 1, 0);
    for (long id = kFatherCount + 1; id <= nodes; ++id) tree.fatherOf[id] = 1 + id % kFatherCount;
    CComPtr<IUnknown> made;
    CComPtr<IReqFactory6> factory;
    CComPtr<IFactoryTemplate> object;
    if (!type || CreateFactoryObjectOfClass(*FindFactoryClass(u"CReqFactory"), &made) != S_OK ||
        made->QueryInterface(IReqFactory6::kIid, reinterpret_cast<void**>(&factory)) != S_OK ||
        made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)) != S_OK ||
        object->Core().InitializeFactory(-1, qv::testing::Key(-1), false, session.link) != S_OK) {
      state.SkipWithError("the requirement factory cannot be bound");
      break;
    }
    // Listed and every node opened (and kept open).
    double start = ThreadSeconds();
    CComPtr<IList> list;
    LONG count = 0;
    if (factory->NewList(CBstr(u"[force_refresh]"), &list) != S_OK || list->get_Count(&count) != S_OK ||
        count != nodes) {
      state.SkipWithError("the tree was not listed");
      break;
    }
    std::vector<CComPtr<IDispatch>> open;
    open.reserve(static_cast<std::size_t>(nodes));
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      if (item.vt == VT_DISPATCH && item.pdispVal) open.emplace_back(item.pdispVal);
      VariantClear(&item);
    }
    listSeconds += ThreadSeconds() - start;
    if (static_cast<long>(open.size()) != nodes) {
      state.SkipWithError("a node was not opened");
      break;
    }
    // The key texts the baseline tells, made before its clock runs.
    auto keyOf = [&](long id) {
      VARIANT number;
      VariantInit(&number);
      number.vt = VT_I4;
      number.lVal = static_cast<LONG>(id);
      std::unique_ptr<CExtensibleID> key;
      VARIANT keyId;
      VariantInit(&keyId);
      MakeEntityKey(number, *type, CBstr(u"D"), CBstr(u"FIELDS"), key, &keyId);
      VariantClear(&keyId);
      return key ? key->ToString() : CBstr();
    };
    // Every leaf moves once, a batch at a time, to the next folder.
    long batch = 0;
    for (long first = kFatherCount + 1; first + kBatch - 1 <= nodes; first += kBatch, ++batch) {
      const long target = 1 + batch % kFatherCount;
      std::vector<CBstr> ids;
      std::vector<CBstr> positions;
      std::vector<Delivery> deliveries;
      for (long id = first; id < first + kBatch; ++id) {
        ids.emplace_back(static_cast<LONG>(id));
        positions.emplace_back(static_cast<LONG>(id));
        deliveries.push_back({keyOf(tree.fatherOf[id]), 2, CBstr(u"1")});
        deliveries.push_back({keyOf(target), 1, CBstr(u"1")});
        deliveries.push_back({keyOf(id == nodes ? id - 1 : id + 1), 10, CBstr(u"7")});
      }
      const CBstr idText = CBstr::JoinList(ids, u',');
      const CBstr positionText = CBstr::JoinList(positions, u',');
      start = ThreadSeconds();
      if (factory->MoveRequirements(idText, positionText, static_cast<LONG>(target)) != S_OK) {
        state.SkipWithError("a batch was not moved");
        break;
      }
      oursSeconds += ThreadSeconds() - start;
      start = ThreadSeconds();
      for (Delivery& d : deliveries) {
        LONG event = d.event;
        CBstr text = d.text;
        session.project->QuerySubscriber(7, d.key, event, text, nullptr);
      }
      baseSeconds += ThreadSeconds() - start;
    }
    batches += batch;
    open.clear();
    list = CComPtr<IList>();
    session.project->ClearCaches(session.link.LinkId(), u"REQ", 7);
  }
  qv::requirements::UnregisterReqFactory();
  SetObjectTypeTable(previous);
  const double runs = static_cast<double>(state.iterations());
  state.counters["us_per_listed_node"] = listSeconds / runs / static_cast<double>(nodes) * 1e6;
  state.counters["us_per_batch"] = batches ? oursSeconds / static_cast<double>(batches) * 1e6 : 0;
  state.counters["baseline_us_per_batch"] = batches ? baseSeconds / static_cast<double>(batches) * 1e6 : 0;
  state.counters["ratio"] = baseSeconds > 0 ? oursSeconds / baseSeconds : 0;
  state.counters["move_requests"] = static_cast<double>(server.moves);
}
BENCHMARK(ListAndMoveTheTree)->Arg(10000)->Arg(50000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
