// An entity list as a client reads one: the defect factory of a connection
// opened at the loopback gateway lists the defects of an id range, the
// fields of every one in the list's answer (the filter's LIMIT record asks
// for all of them, as a client that reads every record does), and the
// summary is read from each item. The project store holds 20,000 defects;
// the lists of the first 1,000 and of all 20,000 (the sizes the per-record
// goal spans) alternate within one run, each list made afresh (the
// project's caches of the table emptied between lists), so the load of
// the machine falls on both sizes alike. Times are the process's CPU time:
// the server answers on the gateway's threads and the transport receives
// on its own, and the benchmark runs beside other work at low priority,
// where the wall clock would mostly measure its waits for a core.
// Counters: the cost per defect at each size and their ratio ("growth",
// goal at most 1.5), and the list requests of one list of each size.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/alternation.h"
#include "bench/transport/loaded_transport.h"
#include "client/core/connection/connection.h"
#include "client/core/module/module_settings.h"
#include "client/core/project/project_map.h"
#include "client/entities/defects/bugs/bug_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/defects.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/project_store/store_fixture.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace {

using qv::testing::Arg;

constexpr long kSizes[] = {1000, 20000};

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The gateway's project: the sample project's session, and a defect table
// of 20,000 rows with four fields filled served to the factory's requests.
struct Server {
  Server() {
    // The server's whole defect table, as the sample project holds it.
    store.AddTable(qv::gateway::BugSchema());
    for (long id = 1; id <= kSizes[1]; ++id) {
      const std::u16string n = qv::text::Utf8ToUtf16(std::to_string(id));
      store.Insert(u"BUG", id,
                   {{u"BG_STATUS", id % 3 ? u"Open" : u"Fixed"},
                    {u"BG_SUMMARY", u"Login page rejects a valid password " + n},
                    {u"BG_PRIORITY", u"2-Medium"},
                    {u"BG_RESPONSIBLE", u"alice"}});
    }
  }
  // The handlers stop before the store they read goes.
  ~Server() { gateway.Stop(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The list requests the gateway saw so far.
  std::size_t ListRequests() {
    std::size_t n = 0;
    for (const qv::gateway::GatewayRequest& request : gateway.Log().Requests()) {
      if (request.call && request.call->function == u"GetBugValue") ++n;
    }
    return n;
  }

  qv::gateway::Gateway gateway;
  qv::gateway::SampleProject project{gateway, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey)};
  qv::gateway::ProjectStore store{{u"alice", u"2026-12-14"}};
  qv::gateway::EntityRequests requests{gateway, store, {{u"GetBugValue", u"BUG"}}, {u"alice", u"alice-pc"}};
};

// A connection logged in to the sample project with the defect factory
// bound to it; the project's field metadata comes from rows the benchmark
// holds (the customization is not what is measured).
class Client {
 public:
  explicit Client(const qv::gateway::Gateway& at) {
    auto customization = std::make_shared<qv::testing::FactoryCustomization>();
    customization->rows = qv::testing::BugFieldRows();
    for (const char16_t* column : {u"BG_PRIORITY", u"BG_RESPONSIBLE"}) {
      customization->rows.push_back(qv::testing::Field(
          column, u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    }
    maker_->customization = customization;
    InstallProjectServiceMaker(maker_);
    InstallSystemFields();
    previous_ = SetObjectTypeTable(&CObjectTypeManager::Instance());

    CComObject<CQvConnection>* made = nullptr;
    Require(CComObject<CQvConnection>::CreateInstance(&made) == S_OK, "no connection");
    object_ = made;
    connection_ = CComPtr<IQvConnection13>(made);
    Require(connection_->InitConnectionEx(Arg(qv::text::Utf8ToUtf16(at.BaseUrl()))) == S_OK,
            "the connection does not bind");
    const qv::gateway::SampleAccount account = qv::gateway::SampleProject::Account();
    Require(connection_->Login(Arg(account.user), Arg(account.password)) == S_OK, "no login");
    Require(connection_->Connect(Arg(std::u16string(qv::gateway::SampleProject::kDomain)),
                                 Arg(std::u16string(qv::gateway::SampleProject::kProject))) == S_OK,
            "the project does not open");

    qv::defects::RegisterBugFactory();
    CComPtr<IFactoryTemplate> template_;
    Require(CreateFactoryObjectOfClass(*FindFactoryClass(u"CBugFactory"), &factoryObject_) == S_OK &&
                factoryObject_->QueryInterface(IBugFactory2::kIid, reinterpret_cast<void**>(&factory_)) == S_OK &&
                factoryObject_->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&template_)) ==
                    S_OK &&
                template_->Core().InitializeFactory(-1, qv::testing::Key(-1), false, object_->Link()) == S_OK,
            "the defect factory cannot be bound");
    const auto session = object_->Link().Context()->userSession.Get();
    Require(FindProjectData(session->ProjectKey(), CBstr(account.user), project_) == S_OK, "no project data");
  }
  ~Client() {
    list_.Release();
    factory_.Release();
    factoryObject_.Release();
    qv::defects::UnregisterBugFactory();
    project_ = RefPtr<CProjectData>();
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
    SetObjectTypeTable(previous_);
    InstallProjectServiceMaker(nullptr);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The defects 1..`defects` listed afresh and each one's summary read;
  // the list is kept until Forget.
  void ListAndRead(long defects) {
    const std::u16string last = qv::text::Utf8ToUtf16(std::to_string(defects));
    list_.Release();
    LONG count = 0;
    const std::u16string filter = u"[force_refresh]" +
                                  qv::gateway::testing::FilterOf(u"BG_BUG_ID", u"<= " + last, false,
                                                                 u"{\r\nLIMIT:" + last + u"\r\n}\r\n");
    const HRESULT made = factory_->NewList(Arg(filter), &list_);
    if (made == S_OK) list_->get_Count(&count);
    Require(made == S_OK && count == defects, "the list was not made");
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list_->get_Item(i, &item);
      CComPtr<IBug> bug;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBug::kIid, reinterpret_cast<void**>(&bug));
      }
      VariantClear(&item);
      BSTR summary = nullptr;
      Require(bug && bug->get_Summary(&summary) == S_OK && SysStringLen(summary) > 0, "a summary was not read");
      SysFreeString(summary);
    }
  }
  // The project's objects, lists and records of the table let go, so that
  // the next list is made from the answer alone.
  void Forget() {
    list_.Release();
    project_->ClearCaches(object_->Link().LinkId(), u"BUG", 7);
  }

 private:
  std::shared_ptr<qv::testing::FakeServiceMaker> maker_ = std::make_shared<qv::testing::FakeServiceMaker>();
  IObjectTypeTable* previous_ = nullptr;
  CComPtr<IQvConnection13> connection_;
  CQvConnection* object_ = nullptr;
  CComPtr<IUnknown> factoryObject_;
  CComPtr<IBugFactory2> factory_;
  RefPtr<CProjectData> project_;
  // The last list, let go by Forget (untimed).
  CComPtr<IList> list_;
};

void ListOfDefectsAtTheGateway(benchmark::State& state) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  qv::bench::LoadTransport("qv_bench_entity_list");
  try {
    Server server;
    Client client(server.gateway);
    // Once each before timing: the first list reads the field metadata.
    std::size_t requests[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
      const std::size_t before = server.ListRequests();
      client.ListAndRead(kSizes[i]);
      requests[i] = server.ListRequests() - before;
      client.Forget();
    }
    qv::bench::Alternation sizes(2, qv::bench::Charge::kProcessTime);
    for (auto _ : state) {
      state.SetIterationTime(
          sizes.Round([&](std::size_t) { client.Forget(); }, [&](std::size_t i) { client.ListAndRead(kSizes[i]); }));
    }
    sizes.ReportGrowth(state, "defect", {static_cast<double>(kSizes[0]), static_cast<double>(kSizes[1])});
    state.counters["list_requests_1000"] = static_cast<double>(requests[0]);
    state.counters["list_requests_20000"] = static_cast<double>(requests[1]);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());

  }
  CoUninitialize();
}
BENCHMARK(ListOfDefectsAtTheGateway)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
