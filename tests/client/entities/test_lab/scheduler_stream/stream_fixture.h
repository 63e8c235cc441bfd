/*
 * Follows a Run from the started scheduler to the text the in-process controller received, and
 * parses that text back into records a test can search. SetUp must come first, since it installs
 * the road, the gateway answers and the builder that Start and Run use; TearDown takes back the
 * process-wide registrations made here. A test then usually goes through Started, RunStream,
 * OfType and ValueOf. The fakes are shared between fixture and builder, and the settings maps are
 * read at each request, so a test can change either between two runs.
 */
#pragma once
// The record stream built for Run at the loopback gateway: test set 7
// ("Smoke") of the test-instance fixture started through a fake road, the
// builder installed with a fake answer to whether a configuration holds
// data and fake clocks, the hosts' and groups' factories, a test-set tree
// whose every folder is "Root\Lab", the server's tokens and settings.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/core/module/module_settings.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/entities/test_lab/hosts/host_factories.h"
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"
#include "platform/automation/oledate.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/scheduler/scheduler_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

// Fixed gateway replies, named so that a test can compare an item of the stream with what the
// server gave out.
inline constexpr char16_t kRunToken[] = u"run-token-5f3a9c";
inline constexpr char16_t kApproval[] = u"approval-77";

// Answers by the configuration id alone: an id in withData holds data, any other does not, so by
// default none does. asked counts the calls, which lets a test prove that the fake was bypassed.
class FakeConfigData final : public qv::test_lab::ITestConfigData {
 public:
  bool HasData(const CRemApiLinkXPtr&, const CBstr& configId, const CBstr&) override {
    ++asked;
    return withData.count(configId.Str()) != 0;
  }
  std::set<std::u16string> withData;
  int asked = 0;
};

// The local and the server time are separate fields so that a test can set them apart and see
// which one an item was taken from. They start out equal.
class FakeClocks final : public qv::test_lab::IStreamClocks {
 public:
  HRESULT LocalNow(DATE* now) override {
    *now = local;
    return S_OK;
  }
  HRESULT ServerNow(const CRemApiLinkXPtr&, DATE* now) override {
    *now = server;
    return S_OK;
  }
  DATE local = 46005.3958333333;  // 2026-12-14 09:30
  DATE server = 46005.3958333333;
};

// One record of the stream: its items in order.
using StreamRecord = std::vector<std::pair<std::u16string, std::u16string>>;

class StreamAtTheGateway : public SchedulerAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SchedulerAtTheGateway::SetUp());
    qv::test_lab::SetControllerRoad(&road_);
    // The module folder is a process-wide setting, so the old value is kept here and put back in
    // TearDown.
    folder_ = qv::core::Settings().moduleFolder;
    qv::core::Settings().moduleFolder = u"/opt/qv/client";
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::HostSchema());
      store.AddTable(gateway::HostGroupSchema());
      store.AddTable(gateway::HostInGroupSchema());
      store.Insert(u"CYCLE", 0, {{u"CY_CYCLE", u"default"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    });
    requests_->ServeHosts(gateway_);
    RegisterHostFactories();
    gateway_.Serve(u"CreateKembricToken", gateway::Answer().Text(kRunToken));
    gateway_.Serve(u"GetApprovalId", gateway::Answer().Text(kApproval));
    // A handler instead of a fixed answer, because the reply depends on the request and on the
    // settings maps as they stand at that moment.
    gateway_.Handle(u"GetCommonSetting", [this](const gateway::GatewayRequest& request) { return Settings(request); });
    RegisterTreeManagerCreator(u"CTestSetTreeManager", [](IDispatch*, const CRemApiLinkXPtr&, IDispatch** made) {
      auto* folder = new ScriptedObject();
      folder->members[u"Path"] = [](const std::vector<VARIANT>&, VARIANT* result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(u"Root\\Lab");
        return S_OK;
      };
      CComPtr<IDispatch> node(folder);
      auto* manager = new ScriptedObject();
      // The argument is ignored, so every folder id leads to the same node. The captured pointer
      // keeps that node alive as long as the manager's member exists.
      manager->members[u"NodeById"] = [node](const std::vector<VARIANT>&, VARIANT* result) {
        result->vt = VT_DISPATCH;
        result->pdispVal = node.get();
        // The result carries a reference of its own for whoever clears the variant; without it the
        // shared node would be released too often.
        node->AddRef();
        return S_OK;
      };
      // This reference belongs to the caller that receives the manager through made.
      manager->AddRef();
      *made = manager;
      return S_OK;
    });
    qv::test_lab::StreamServices services;
    services.configData = configData_;
    services.clocks = clocks_;
    SetSchedulerStreamBuilder(std::make_shared<qv::test_lab::CSchedulerStreamBuilder>(services));
  }
  void TearDown() override {
    // An empty creator replaces the one from SetUp.
    RegisterTreeManagerCreator(u"CTestSetTreeManager", {});
    UnregisterHostFactories();
    qv::core::Settings().moduleFolder = folder_;
    SchedulerAtTheGateway::TearDown();
  }
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = SchedulerAtTheGateway::FieldRows();
    const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    rows.push_back(Field(u"CY_DESCRIPTION", u"CYCLE", system));
    // The cleanup road filters test sets by name and instances by test.
    Properties filtered = system;
    // Added to a copy, so that the columns described with system below stay without the filter
    // flag.
    filtered.emplace(u"SF_IS_CANFILTER", u"Y");
    for (const auto& [column, table] : {std::pair{u"CY_CYCLE", u"CYCLE"}, std::pair{u"TC_TEST_ID", u"TESTCYCL"}}) {
      // The base rows for these two columns are dropped first, so that the filterable row replaces
      // them and does not stand beside them. A row matches when it holds both the column and the
      // table name in any position; other columns of the same table stay.
      std::erase_if(rows, [&](const std::vector<CBstr>& row) {
        return std::find(row.begin(), row.end(), CBstr(column)) != row.end() &&
               std::find(row.begin(), row.end(), CBstr(table)) != row.end();
      });
      rows.push_back(Field(column, table, filtered));
    }
    for (const char16_t* column : {u"HO_ID", u"HO_NAME", u"HO_DESCRIPTION", u"HO_REX_SERVER"}) {
      rows.push_back(Field(column, u"HOSTS", system));
    }
    for (const char16_t* column : {u"GH_ID", u"GH_NAME", u"GH_DESCRIPTION"}) {
      rows.push_back(Field(column, u"HOST_GROUP", system));
    }
    return rows;
  }

  // The server's settings: the user's runner mode, the project's test-type
  // configurations.
  gateway::Reply Settings(const gateway::GatewayRequest& request) {
    CFrec asked{CBstr(request.call->TextInput(0))};
    asked.ReadRecord();
    // Private "Y" selects the user's settings; any other value selects the test-type settings.
    const bool isPrivate = asked.Get(u"Private") == u"Y";
    CFrec settings;
    for (const auto& [name, value] : isPrivate ? userSettings_ : typeSettings_) {
      settings.Add(u"Name", name);
      settings.Add(u"Value", value);
      settings.EndRecord();
    }
    CFrec category;
    category.Add(u"Category", isPrivate ? u"CS_configuration" : u"TestTypes");
    // The settings are records nested as text inside one outer record. With the default maps a
    // private request gets the category CS_configuration holding one record,
    // CS_configuration_run_mode with the value parallel, while the other category holds no
    // records.
    category.Add(u"Settings", settings.GetText());
    return gateway::Answer().Text(category.WriteText().Str());
  }

  void Update(const char16_t* table, long long id, const char16_t* column, const std::u16string& value) {
    requests_->Update([&](gateway::ProjectStore& store) { store.Update(table, id, column, value); });
  }

  // Runs Smoke's scheduler and reads back what the controller was given.
  std::vector<StreamRecord> RunStream(ITSScheduler3* scheduler, const VARIANT& testData, HRESULT expected = S_OK) {
    // Cleared first, so that a Run that sends nothing gives an empty result and not the stream of
    // the run before.
    road_.controller.data.clear();
    EXPECT_EQ(scheduler->Run(testData), expected) << text::Utf16ToUtf8(Description());
    std::vector<StreamRecord> records;
    CFrec stream{CBstr(road_.controller.data)};
    while (stream.ReadRecord() == 1) {
      records.emplace_back();
      for (int i = 0; i < stream.GetCount(); ++i) {
        // Items are kept as pairs in stream order and not in a map, because a name may occur more
        // than once in a record; ValuesOf relies on this.
        records.back().emplace_back(stream.GetNameAt(i).Str(), stream.GetValueAt(i).Str());
      }
    }
    return records;
  }
  std::vector<StreamRecord> RunStream(ITSScheduler3* scheduler) {
    VARIANT all;
    VariantInit(&all);
    // An empty variant asks for all the tests.
    return RunStream(scheduler, all);
  }
  static std::vector<StreamRecord> OfType(const std::vector<StreamRecord>& records, std::u16string_view type) {
    std::vector<StreamRecord> found;
    for (const StreamRecord& record : records) {
      // The type is taken from the first item's value, whatever that item is called, so this
      // depends on the type leading each record. Empty records are skipped.
      if (!record.empty() && record.front().second == type) found.push_back(record);
    }
    return found;
  }
  static std::vector<std::u16string> Names(const StreamRecord& record) {
    std::vector<std::u16string> names;
    for (const auto& item : record) names.push_back(item.first);
    return names;
  }
  // The first value of a name; "(none)" without one.
  static std::u16string ValueOf(const StreamRecord& record, std::u16string_view name) {
    for (const auto& item : record) {
      if (item.first == name) return item.second;
    }
    // The marker tells a missing item from one whose value is empty.
    return u"(none)";
  }
  static std::vector<std::u16string> ValuesOf(const StreamRecord& record, std::u16string_view name) {
    std::vector<std::u16string> values;
    for (const auto& item : record) {
      if (item.first == name) values.push_back(item.second);
    }
    return values;
  }
  static std::vector<std::u16string> Types(const std::vector<StreamRecord>& records) {
    std::vector<std::u16string> types;
    // An empty record gives an empty text, so that position i here is still record i of the
    // stream.
    for (const StreamRecord& record : records) types.push_back(record.empty() ? u"" : record.front().second);
    return types;
  }
  CComPtr<ITSScheduler3> Started(LONG executionId = -1, bool ex = false) {
    CComPtr<ITSScheduler3> scheduler;
    // ASSERT cannot be used in a function that returns a value, so a failed start is only recorded
    // and the pointer may be null. Callers check it before use.
    EXPECT_EQ(Start(u"", scheduler, executionId, ex), S_OK);
    return scheduler;
  }
  static std::u16string QvHostNameOf(ITSScheduler3* scheduler) {
    BSTR name = nullptr;
    scheduler->get_QvHostName(&name);
    // The text is copied before the BSTR is freed.
    std::u16string text(qv::BstrView(name));
    SysFreeString(name);
    return text;
  }

  FakeRoad road_;
  std::u16string folder_;
  std::shared_ptr<FakeConfigData> configData_ = std::make_shared<FakeConfigData>();
  std::shared_ptr<FakeClocks> clocks_ = std::make_shared<FakeClocks>();
  std::map<std::u16string, std::u16string> userSettings_{{u"CS_configuration_run_mode", u"parallel"}};
  std::map<std::u16string, std::u16string> typeSettings_;
};

}  // namespace qv::testing
