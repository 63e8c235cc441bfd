// The record stream Run hands the controller, built at the loopback
// gateway: the header, the test records of the instances asked for, the
// cleanup records, the test types and the host groups.
#include <gtest/gtest.h>

#include "client/idl/hosts.h"
#include "platform/text/utf.h"
#include "shared/log/log_secrets.h"
#include "shared/log/secret_mask.h"
#include "tests/client/entities/test_lab/scheduler_stream/stream_fixture.h"

namespace qv::testing {
namespace {

// Run goes once against the gateway, and the result is checked at three depths: the calls the
// controller got, the fields of the first record, and the raw text that was sent. Started is given
// 7 and true here, which puts 7 in test_execution_id.
TEST_F(StreamAtTheGateway, TheHeaderSaysWhoRunsWhatAndHow) {
  CComPtr<ITSScheduler3> scheduler = Started(7, true);
  ASSERT_TRUE(scheduler);
  // A negative timeout is accepted, and it reaches the header as "-5", neither clamped nor left
  // out.
  ASSERT_EQ(scheduler->put_HostTimeOut(-5), S_OK);
  ASSERT_EQ(scheduler->put_ChangeDetectEnabled(VARIANT_TRUE), S_OK);
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  ASSERT_FALSE(records.empty());
  // The whole call list is compared, so the data has to be handed over before the run is started,
  // and each call is made once.
  EXPECT_EQ(road_.controller.calls, (std::vector<std::u16string>{u"SetExecutionData", u"RunTests all"}));
  const StreamRecord& header = records.front();
  // The names are compared as one ordered list, so a field that is added, dropped or moved fails
  // here even when its value is right.
  EXPECT_EQ(Names(header),
            (std::vector<std::u16string>{u"Record_Type", u"domain_name", u"database_name", u"user_name", u"password",
                                         u"cash_path", u"test_set_id", u"test_execution_id", u"test_set",
                                         u"test_set_folder_path", u"QvAPI_host_name", u"qv_computer_name",
                                         u"host_connection_timeout", u"create_log", u"change_detect",
                                         u"skip_non_change_detectable_components", u"offline_execution_mode",
                                         u"runner_mode", u"vm_server_dir", u"glenmarch_server", u"Conditions",
                                         u"exec_events_handle"}));
  // Three names from the list above have no value here: cash_path is looked at below, while
  // QvAPI_host_name and vm_server_dir are checked for their presence and place only.
  const StreamRecord expected{{u"Record_Type", u"Header"},
                              {u"domain_name", u"DEMO"},
                              {u"database_name", u"Sample"},
                              {u"user_name", u"alice"},
                              {u"password", kRunToken},
                              {u"test_set_id", u"7"},
                              {u"test_execution_id", u"7"},
                              {u"test_set", u"Smoke"},
                              {u"test_set_folder_path", u"Root\\Lab"},
                              {u"qv_computer_name", QvHostNameOf(scheduler.get())},
                              {u"host_connection_timeout", u"-5"},
                              {u"create_log", u"y"},
                              {u"change_detect", u"y"},
                              {u"skip_non_change_detectable_components", u"n"},
                              {u"offline_execution_mode", u"n"},
                              {u"runner_mode", u"parallel"},
                              {u"glenmarch_server", u""},
                              {u"Conditions", u""},
                              {u"exec_events_handle", u""}};
  for (const auto& [name, value] : expected) EXPECT_EQ(ValueOf(header, name), value) << text::Utf16ToUtf8(name);
  // Only the last folder of the path is measured, and its name must have 8 characters. Without a
  // backslash rfind gives npos, npos + 1 wraps to 0, and the whole text would be measured instead.
  const std::u16string cache = ValueOf(header, u"cash_path");
  EXPECT_EQ(cache.substr(cache.rfind(u'\\') + 1).size(), 8u) << text::Utf16ToUtf8(cache);
  // The controller signs in with a token of this run: never with the
  // password the session logged in with, and never readable in a log.
  const std::u16string& sent = road_.controller.data;
  // The raw text is searched rather than the password field, so the login password would be found
  // in whichever field it turned up.
  EXPECT_EQ(sent.find(gateway::SampleProject::Account().password), std::u16string::npos);
  EXPECT_EQ(qv::shared::MaskSecrets(sent).find(kRunToken), std::u16string::npos);
  // One run asks for exactly one token; a second request would mean that the header was built
  // twice or the token not reused.
  EXPECT_EQ(Sent(u"CreateKembricToken").size(), 1u);
}

// A run's token is masked in the log while its scheduler lives and is
// forgotten with it: kept for the life of the process, every run's token
// would fill the masker's bounded set and push out live ones.
TEST_F(StreamAtTheGateway, ARunsTokenIsMaskedWhileItsSchedulerLives) {
  // The same text is masked twice, once while the scheduler lives and once after it is gone, so
  // only the masker's set can make the difference.
  const std::u16string logged = std::u16string(u"seen ") + kRunToken;
  // The set belongs to the process and may already hold secrets of the login or of other tests, so
  // the test compares with this count and not with zero.
  const std::size_t before = qv::shared::LogSecretCount();
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  ASSERT_FALSE(RunStream(scheduler.get()).empty());
  EXPECT_EQ(qv::shared::MaskSecrets(logged).find(kRunToken), std::u16string::npos);
  // The run adds exactly one secret, its token; nothing else of the header is registered along
  // with it.
  EXPECT_EQ(qv::shared::LogSecretCount(), before + 1);
  // This has to end the scheduler's life: a reference kept elsewhere would leave the count at
  // before + 1, and the token would still be masked below.
  scheduler.Release();
  EXPECT_EQ(qv::shared::LogSecretCount(), before);
  EXPECT_NE(qv::shared::MaskSecrets(logged).find(kRunToken), std::u16string::npos);
}

// The ids lie on both sides of the limit: 0 gives no field at all and 1 is sent as "1". The text
// "(none)" stands for a field that is absent, which is not the same as one that is present and
// empty.
TEST_F(StreamAtTheGateway, OnlyAnExecutionIdFromOneOnIsSent) {
  const struct {
    LONG id;
    bool ex;
    const char16_t* sent;
  } cases[] = {{-1, false, u"(none)"}, {0, true, u"(none)"}, {-3, true, u"(none)"}, {1, true, u"1"}, {7, true, u"7"}};
  // Each case gets a scheduler of its own, so an id from an earlier case cannot reach the next
  // header.
  for (const auto& c : cases) {
    CComPtr<ITSScheduler3> scheduler = Started(c.id, c.ex);
    ASSERT_TRUE(scheduler);
    const std::vector<StreamRecord> records = RunStream(scheduler.get());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(ValueOf(records.front(), u"test_execution_id"), c.sent) << c.id;
  }
}

// Two failures are staged one after the other on the same scheduler, at two different steps of
// building the header. Either must make Run fail before the controller is called.
TEST_F(StreamAtTheGateway, AHeaderThatCannotBeReadSendsNothing) {
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  // The user's runner mode cannot be read, then the run's token.
  gateway_.Serve(u"GetCommonSetting", gateway::Answer::Error(1002, u"Settings are away."));
  // VariantInit leaves the variant VT_EMPTY, so Run is given no test data of its own and no choice
  // of instances can be the cause of the failure.
  VARIANT all;
  VariantInit(&all);
  EXPECT_TRUE(FAILED(scheduler->Run(all)));
  // The fixture's own settings answer is put back first. Otherwise the second Run would stop at
  // the settings again and never get as far as the token.
  gateway_.Handle(u"GetCommonSetting", [this](const gateway::GatewayRequest& request) { return Settings(request); });
  gateway_.Serve(u"CreateKembricToken", gateway::Answer::Error(1002, u"No tokens today."));
  EXPECT_TRUE(FAILED(scheduler->Run(all)));
  // The gateway's message reaches the caller as the error description, so a user can see which
  // step failed.
  EXPECT_EQ(Description(), u"No tokens today.");
  // One check covers both runs: the list is still empty, so not even SetExecutionData was called
  // with half a header.
  EXPECT_TRUE(road_.controller.calls.empty());
}

// Four conditions are stored and three come out. Type 2 is dropped, value 1 becomes "Finished",
// value 2 becomes "Passed", and 3, which has no name, is passed on as the number it was.
TEST_F(StreamAtTheGateway, OnlyRunConditionsAreSentWithTheirOutcomeNamed) {
  CFrec stored;
  const struct {
    const char16_t *type, *source, *target, *value;
  } conditions[] = {{u"1", u"40", u"41", u"1"}, {u"1", u"41", u"40", u"2"}, {u"1", u"40", u"41", u"3"},
                    {u"2", u"40", u"41", u"1"}};
  // EndRecord closes each condition as a record of its own; without it the fields of all four
  // would run together into one record.
  for (const auto& c : conditions) {
    stored.Add(u"CN_TYPE", c.type);
    stored.Add(u"CN_SOURCE", c.source);
    stored.Add(u"CN_TARGET", c.target);
    stored.Add(u"CN_VALUE", c.value);
    stored.EndRecord();
  }
  // The conditions are kept as record text in the description of test set 7, so they must be
  // written before the run that reads them.
  Update(u"CYCLE", 7, u"CY_DESCRIPTION", stored.GetText().Str());
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  ASSERT_FALSE(records.empty());
  CFrec sent{CBstr(ValueOf(records.front(), u"Conditions"))};
  std::vector<std::u16string> read;
  // The Conditions field is itself a text of records and is read back the same way. If it were
  // empty the loop would not run, and the comparison after it would fail.
  while (sent.ReadRecord() == 1) {
    ASSERT_EQ(sent.GetCount(), 4);
    EXPECT_EQ(sent.Get(u"type"), u"run_if");
    read.push_back(sent.Get(u"if_test").Str() + u">" + sent.Get(u"run_test").Str() + u":" +
                   sent.Get(u"test_condition").Str());
  }
  // Order and direction count as well: source 41 with target 40 must come out as "41>40", the
  // source being if_test and the target run_test.
  EXPECT_EQ(read, (std::vector<std::u16string>{u"40>41:Finished", u"41>40:Passed", u"40>41:3"}));
}

// A site whose parameters choose an approval in place of a token. They are set in the hook because
// by the time a test body runs the project is already open. Lower-case "y" and "zrn" are enough to
// make the choice.
class ApprovalSite : public StreamAtTheGateway {
 protected:
  void BeforeProjectOpens() override {
    const std::pair<const char16_t*, const char16_t*> values[] = {
        {u"EXTERNAL_AUTH_MODE", u"y"}, {u"EXTERNAL_AUTH_TYPE", u"zrn"}, {u"GLENMARCH_METRO", u"metro-1"}};
    for (const auto& [name, value] : values) project_->SetSiteParameter(name, value);
  }
};

// The password field keeps its place but is empty, and approval_token follows directly after it.
// No run token is asked for, so the two kinds of credentials exclude each other.
TEST_F(ApprovalSite, TheHeaderCarriesAnApprovalAndNoPassword) {
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  ASSERT_FALSE(records.empty());
  const std::vector<std::u16string> names = Names(records.front());
  // Both asserts are needed before the dereference: find may give end, and password may be the
  // last name, in which case the iterator after it cannot be read.
  const auto password = std::find(names.begin(), names.end(), u"password");
  ASSERT_NE(password, names.end());
  ASSERT_NE(password + 1, names.end());
  EXPECT_EQ(*(password + 1), u"approval_token");
  EXPECT_EQ(ValueOf(records.front(), u"password"), u"");
  EXPECT_EQ(ValueOf(records.front(), u"approval_token"), kApproval);
  EXPECT_EQ(ValueOf(records.front(), u"glenmarch_server"), u"metro-1");
  EXPECT_TRUE(Sent(u"CreateKembricToken").empty());
}

// Unlike a token that cannot be made, a refused approval does not stop the run. Both credential
// fields go out empty and the controller is called as usual.
TEST_F(ApprovalSite, AnApprovalThatCannotBeHadLeavesItEmptyAndTheRunGoesOn) {
  gateway_.Serve(u"GetApprovalId", gateway::Answer::Error(1002, u"No approval service."));
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(ValueOf(records.front(), u"password"), u"");
  EXPECT_EQ(ValueOf(records.front(), u"approval_token"), u"");
  EXPECT_EQ(road_.controller.calls, (std::vector<std::u16string>{u"SetExecutionData", u"RunTests all"}));
}

// Instance 40 gets a plan, a tester and a configuration, while 41 is left without them, so one run
// shows both the full record and the short one. Both are instances of test 12, which is why a
// single Test Type record follows.
TEST_F(StreamAtTheGateway, EachInstanceIsSentWithItsTestPathsPeopleAndPlannedTime) {
  Update(u"TEST", 12, u"TS_PATH", u"login\\t12");
  Update(u"TEST", 12, u"TS_TYPE", u"QUICKTEST");
  Update(u"TEST", 12, u"TS_RESPONSIBLE", u"  ");
  Update(u"TESTCYCL", 40, u"TC_PLAN_SCHEDULING_DATE", u"2026-12-14");
  Update(u"TESTCYCL", 40, u"TC_PLAN_SCHEDULING_TIME", u"01:00:00");
  Update(u"TESTCYCL", 40, u"TC_TESTER_NAME", u"bob");
  Update(u"TESTCYCL", 41, u"TC_TEST_CONFIG_ID", u"");
  // Only configuration 8 is said to have data. Instance 40 uses it and gets "YES"; 41 has had its
  // configuration emptied and gets "NO".
  configData_->withData = {u"8"};
  // The server's clock 2 hours ahead of this machine's.
  clocks_->server = clocks_->local + 2.0 / 24;
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  EXPECT_EQ(Types(records), (std::vector<std::u16string>{u"Header", u"Test", u"Test", u"Test Type"}));

  // One request for every instance of the test set, with its columns.
  const std::vector<std::u16string> asked = Sent(u"GetTSTestValue");
  ASSERT_FALSE(asked.empty());
  CFrec request{CBstr(asked.back())};
  request.ReadRecord();
  std::vector<std::u16string> names;
  for (int i = 0; i < request.GetCount(); ++i) names.push_back(request.GetNameAt(i).Str());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"IDS", u"TESTSET", u"FIELDS", u"LIMIT"}));
  // An empty IDS together with TESTSET 7 asks for the whole test set, and a LIMIT of -1 sets no
  // bound on the rows.
  EXPECT_EQ(request.Get(u"IDS"), u"");
  EXPECT_EQ(request.Get(u"TESTSET"), u"7");
  EXPECT_EQ(request.Get(u"LIMIT"), u"-1");
  // With a start position of 0, rfind matches only at the beginning, so this tests a prefix and
  // leaves the rest of the column list open.
  EXPECT_EQ(request.Get(u"FIELDS").Str().rfind(u"TS_NAME,TS_TYPE,TS_PATH,", 0), 0u);

  const std::vector<StreamRecord> tests = OfType(records, u"Test");
  ASSERT_EQ(tests.size(), 2u);
  // The order of the two test records is not relied on. The record of instance 40 is found by its
  // id, and comparing addresses then gives the remaining one.
  const StreamRecord& planned = ValueOf(tests[0], u"testcycle_id") == u"40" ? tests[0] : tests[1];
  const StreamRecord& other = &planned == &tests[0] ? tests[1] : tests[0];
  // The four plann_date and plann_time fields are there because this instance has a plan; the
  // other record leaves plann_date out altogether.
  EXPECT_EQ(Names(planned),
            (std::vector<std::u16string>{u"Record_Type", u"test_type", u"test_path", u"subject", u"test_name",
                                         u"tstest_name", u"testcycle_id", u"test_config_id", u"test_config_data_state",
                                         u"test_config_has_data", u"test_instance", u"test_id", u"tester_name",
                                         u"plann_date", u"plann_date_d", u"plann_time", u"plann_time_d",
                                         u"runner_result_dir", u"plann_host"}));
  EXPECT_EQ(ValueOf(planned, u"test_type"), u"QUICKTEST");
  // The stored path is relative, "login\t12" with a real backslash, and is joined to the tests
  // folder of the project's repository.
  EXPECT_EQ(ValueOf(planned, u"test_path"), u"\\\\sample\\repository\\tests\\login\\t12");
  // The number in brackets tells the instances apart, since both carry the name of the same test.
  EXPECT_EQ(ValueOf(planned, u"tstest_name"), u"[3]Login test");
  EXPECT_EQ(ValueOf(planned, u"test_config_id"), u"8");
  EXPECT_EQ(ValueOf(planned, u"test_config_has_data"), u"YES");
  EXPECT_EQ(ValueOf(planned, u"tester_name"), u"bob");
  // The plan is stored in the server's time. 01:00 on the 14th less the 2 hours the server is
  // ahead is 23:00 on the 13th, so the date has to move along with the time.
  EXPECT_EQ(ValueOf(planned, u"plann_date"), u"2026-12-13");
  EXPECT_EQ(ValueOf(planned, u"plann_time"), u"23:00:00");
  // The folder's name takes the server's time, 11:30, and not this machine's, which is 2 hours
  // behind. Its parts have no leading zeros, so 0 seconds is "0".
  EXPECT_EQ(ValueOf(planned, u"runner_result_dir"), u"Run_12-14_11-30-0");
  EXPECT_EQ(ValueOf(planned, u"plann_host"), QvHostNameOf(scheduler.get()));
  EXPECT_EQ(ValueOf(other, u"tstest_name"), u"[2]Login test");
  EXPECT_EQ(ValueOf(other, u"test_config_has_data"), u"NO");
  EXPECT_EQ(ValueOf(other, u"plann_date"), u"(none)");
  // The instance without a configuration asked nothing.
  EXPECT_EQ(configData_->asked, 1);
}

// Run accepts the choice of instances in two forms, a text of ids and a list object. Both are
// tried on one scheduler, so the second choice must also replace the first.
TEST_F(StreamAtTheGateway, TestDataChoosesTheInstancesAsked) {
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"41");
  std::vector<StreamRecord> records = RunStream(scheduler.get(), text);
  // The string was allocated here and is freed here, after the run has finished reading it.
  VariantClear(&text);
  ASSERT_EQ(OfType(records, u"Test").size(), 1u);
  EXPECT_EQ(ValueOf(OfType(records, u"Test").front(), u"testcycle_id"), u"41");
  CFrec asked{CBstr(Sent(u"GetTSTestValue").back())};
  asked.ReadRecord();
  // The choice is part of the request itself, so the server returns only the wanted rows and
  // nothing is filtered out of a full list later.
  EXPECT_EQ(asked.Get(u"IDS"), u"41");

  // A list of instances: their ids, other items left out.
  CComPtr<IBaseFactory> instances = Instances(7);
  ASSERT_TRUE(instances);
  CComPtr<IDispatch> instance;
  ASSERT_EQ(instances->get_Item(Key(40), &instance), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(CVariantList::CreateList(&list), S_OK);
  VARIANT item;
  VariantInit(&item);
  // The variant borrows the pointer without adding a reference. It must not be cleared, because
  // that would release the reference which the CComPtr still holds.
  item.vt = VT_DISPATCH;
  item.pdispVal = instance.get();
  list->Add(item);
  VARIANT number;
  VariantInit(&number);
  // The bare number 41 is a real instance id, so the single record below shows that only objects
  // in a list count, not numbers.
  number.vt = VT_I4;
  number.lVal = 41;
  list->Add(number);
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_DISPATCH;
  data.pdispVal = list.get();
  records = RunStream(scheduler.get(), data);
  ASSERT_EQ(OfType(records, u"Test").size(), 1u);
  EXPECT_EQ(ValueOf(OfType(records, u"Test").front(), u"testcycle_id"), u"40");
}

// Each planned host comes out in another way: "LocalHost" becomes this machine's name, and "<Any
// Host>" stays as it is with the virtual machine of the instance added.
TEST_F(StreamAtTheGateway, HostsComeFromTheInstancesUnlessAllRunLocally) {
  Update(u"TESTCYCL", 40, u"TC_HOST_NAME", u"LocalHost");
  Update(u"TESTCYCL", 41, u"TC_HOST_NAME", u"<Any Host>");
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::u16string here = QvHostNameOf(scheduler.get());
  // Without this the planned hosts would not be used, and each test would be sent to this machine.
  ASSERT_EQ(scheduler->put_RunAllLocally(VARIANT_FALSE), S_OK);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  // The virtual machine is set for instance 41 alone, which gives "<Any Host>:vm1" there and
  // leaves 40 without a suffix.
  id.lVal = 41;
  BSTR vm = SysAllocString(u"vm1");
  ASSERT_EQ(scheduler->put_VM_Config(id, vm), S_OK);
  SysFreeString(vm);
  // A group named like this machine in other capitals, one nobody uses.
  requests_->Update([&](gateway::ProjectStore& store) {
    std::u16string upper = here;
    // The case of each letter is swapped and not just raised, so the name differs from this
    // machine's whichever case that uses: "Lab-1" becomes "lAB-1". Digits and hyphens stay.
    for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    store.Insert(u"HOST_GROUP", 3, {{u"GH_NAME", upper}});
    store.Insert(u"HOST_GROUP", 4, {{u"GH_NAME", u"idle"}});
  });
  std::vector<StreamRecord> records = RunStream(scheduler.get());
  // The any-host group is written straight after the tests, while the project's own group comes
  // last, after the test types.
  EXPECT_EQ(Types(records),
            (std::vector<std::u16string>{u"Header", u"Test", u"Test", u"Host Group", u"Test Type", u"Host Group"}));
  for (const StreamRecord& test : OfType(records, u"Test")) {
    EXPECT_EQ(ValueOf(test, u"plann_host"), ValueOf(test, u"testcycle_id") == u"40" ? here : u"<Any Host>:vm1");
  }
  const std::vector<StreamRecord> groups = OfType(records, u"Host Group");
  ASSERT_EQ(groups.size(), 2u);
  // No hosts in the project: the any-host group is this machine.
  EXPECT_EQ(ValueOf(groups[0], u"hgroup_name"), u"<Any Host>");
  EXPECT_EQ(ValuesOf(groups[0], u"host_name"), std::vector<std::u16string>{here});
  // The group that no instance needs is left out. The one that is sent has no hosts in the
  // project, so it is written with its name and without any host_name.
  EXPECT_NE(ValueOf(groups[1], u"hgroup_name"), u"idle");
  EXPECT_TRUE(ValuesOf(groups[1], u"host_name").empty());
}

TEST_F(StreamAtTheGateway, AnyHostListsEveryHostAndThePlannedHostIsReadOnce) {
  Update(u"TESTCYCL", 40, u"TC_HOST_NAME", u"<Any Host>");
  requests_->Update([](gateway::ProjectStore& store) {
    // With hosts in the project, the any-host group lists these two instead of falling back to
    // this machine.
    store.Insert(u"HOSTS", 7, {{u"HO_NAME", u"lab-07"}});
    store.Insert(u"HOSTS", 8, {{u"HO_NAME", u"lab-08"}});
  });
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  ASSERT_EQ(scheduler->put_RunAllLocally(VARIANT_FALSE), S_OK);
  std::vector<StreamRecord> records = RunStream(scheduler.get());
  std::vector<StreamRecord> groups = OfType(records, u"Host Group");
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(ValueOf(groups[0], u"hgroup_name"), u"<Any Host>");
  EXPECT_EQ(ValuesOf(groups[0], u"host_name"), (std::vector<std::u16string>{u"lab-07", u"lab-08"}));
  // The run-on-host table keeps what the first run read.
  Update(u"TESTCYCL", 40, u"TC_HOST_NAME", u"lab-07");
  // The run is repeated on the same scheduler, whose table already holds instance 40, so the new
  // host "lab-07" is not seen and "<Any Host>" is sent again.
  records = RunStream(scheduler.get());
  for (const StreamRecord& test : OfType(records, u"Test")) {
    if (ValueOf(test, u"testcycle_id") == u"40") {
      EXPECT_EQ(ValueOf(test, u"plann_host"), u"<Any Host>");
    }
  }
  // Still one group: the changed host adds none of its own, and the any-host group is not repeated
  // from the first run.
  EXPECT_EQ(OfType(records, u"Host Group").size(), 1u);
}

TEST_F(StreamAtTheGateway, ASharedCleanupTestIsSentOnceFromTheDefaultTestSet) {
  // The settings are records inside records: the event is written as the value of EVENT_1, and
  // that text as the value of THISDATA. Action 3 with parameter 13 is what makes test 13 a cleanup
  // test.
  CFrec event;
  event.Add(u"ACTION", u"3");
  event.Add(u"PARAM_1", u"13");
  CFrec events;
  events.Add(u"EVENT_1", event.WriteText());
  CFrec settings;
  settings.Add(u"THISDATA", events.WriteText());
  // Both instances name the same cleanup test, so a stream that did not drop duplicates would
  // carry two Cleanup records.
  Update(u"TESTCYCL", 40, u"TC_EXEC_EVENT_HANDLE", settings.WriteText().Str());
  Update(u"TESTCYCL", 41, u"TC_EXEC_EVENT_HANDLE", settings.WriteText().Str());
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  std::vector<StreamRecord> records = RunStream(scheduler.get());
  // Cleanup records stand between the tests and the test types.
  EXPECT_EQ(Types(records), (std::vector<std::u16string>{u"Header", u"Test", u"Test", u"Cleanup", u"Test Type"}));
  const std::vector<StreamRecord> cleanup = OfType(records, u"Cleanup");
  ASSERT_EQ(cleanup.size(), 1u);
  EXPECT_EQ(ValueOf(cleanup[0], u"test_id"), u"13");
  EXPECT_EQ(ValueOf(cleanup[0], u"test_name"), u"Logout test");
  // A cleanup record has no planned host, not even an empty one.
  EXPECT_EQ(ValueOf(cleanup[0], u"plann_host"), u"(none)");
  const std::vector<std::u16string> names = Names(cleanup[0]);
  // The test set fields come at the very end of a cleanup record, because its instance belongs to
  // another test set than the one named in the header.
  EXPECT_EQ(std::vector<std::u16string>(names.end() - 4, names.end()),
            (std::vector<std::u16string>{u"runner_result_dir", u"test_set_id", u"test_set", u"test_set_folder_path"}));
  EXPECT_EQ(ValueOf(cleanup[0], u"test_set_id"), u"0");
  EXPECT_EQ(ValueOf(cleanup[0], u"test_set"), u"default");
  EXPECT_EQ(ValueOf(cleanup[0], u"test_set_folder_path"), u"Root\\Lab");
  // Its instance was added to the default test set; the next run finds it.
  EXPECT_EQ(Sent(u"PostTSTest").size(), 1u);
  records = RunStream(scheduler.get());
  EXPECT_EQ(OfType(records, u"Cleanup").size(), 1u);
  // The count covers both runs, so staying at 1 means that the second run posted nothing.
  EXPECT_EQ(Sent(u"PostTSTest").size(), 1u);
}

// A project whose default test set goes by another name: its cleanup
// instances still go there, and no second test set is made.
TEST_F(StreamAtTheGateway, CleanupTestsGoToTheDefaultTestSetWhateverItsName) {
  // Test set 0 is renamed, so a search for one called "default" would find nothing. The id 0 is
  // what has to identify it.
  Update(u"CYCLE", 0, u"CY_CYCLE", u"Standard");
  CFrec event;
  event.Add(u"ACTION", u"3");
  event.Add(u"PARAM_1", u"13");
  CFrec events;
  events.Add(u"EVENT_1", event.WriteText());
  CFrec settings;
  settings.Add(u"THISDATA", events.WriteText());
  Update(u"TESTCYCL", 40, u"TC_EXEC_EVENT_HANDLE", settings.WriteText().Str());
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  const std::vector<StreamRecord> cleanup = OfType(records, u"Cleanup");
  ASSERT_EQ(cleanup.size(), 1u);
  EXPECT_EQ(ValueOf(cleanup[0], u"test_set_id"), u"0");
  EXPECT_EQ(ValueOf(cleanup[0], u"test_set"), u"Standard");
  // Looking the test set up by name would have ended in a new one being posted here.
  EXPECT_TRUE(Sent(u"PostTestSet").empty());
}

// Three instances use three tests whose types are "QUICKTEST", "quicktest" and "MANUAL". Types are
// compared without regard to case, so two records are expected.
TEST_F(StreamAtTheGateway, EachTestTypeOnceWithItsAgentAndConfiguration) {
  Update(u"TEST", 12, u"TS_TYPE", u"QUICKTEST");
  Update(u"TEST", 13, u"TS_TYPE", u"quicktest");
  // Moving instance 41 to test 13 brings the lower-case spelling into the run; otherwise both
  // instances would share test 12.
  Update(u"TESTCYCL", 41, u"TC_TEST_ID", u"13");
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"TESTCYCL", 42, {{u"TC_CYCLE_ID", u"7"}, {u"TC_TEST_ID", u"14"}, {u"TC_TEST_INSTANCE", u"1"},
                                   {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    store.Insert(u"TEST", 14, {{u"TS_NAME", u"Manual test"}, {u"TS_TYPE", u"MANUAL"}, {u"TS_TEST_VER_STAMP", u"1"}});
  });
  auto* subtype = new ScriptedObject();
  subtype->members[u"ID"] = [](const std::vector<VARIANT>&, VARIANT* result) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(u"QUICKTEST");
    return S_OK;
  };
  // Only the agent's class attribute has a value. It is stored without braces, and the record
  // below must carry it with them.
  subtype->members[u"GetAttributeValueByName"] = [](const std::vector<VARIANT>& args, VARIANT* result) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(CBstr::FromVariant(args.at(0)) == u"REMOTE_AGENT_CLSID"
                                         ? u"6A1F0C5E-0000-4000-8000-0000000000C1"
                                         : u"");
    return S_OK;
  };
  // This reference keeps the scripted subtype alive to the end of the test, whatever the tables
  // below do with theirs.
  CComPtr<IDispatch> held(subtype);
  customization_->SetEntity(u"subtype:QUICKTEST", held.get());
  customization_->subtypes[u"TEST"] = {{u"QUICKTEST", held}};
  typeSettings_ = {{u"QUICKTEST", u"timeout=30"}};
  // The kept test factory answers its subtypes once it knows its entity
  // type (the connection's kept factories are made without one).
  static const EntityTypeInfo kTests{10, CBstr(u"test"), CBstr(u"TEST")};
  CComPtr<IDispatch> tests;
  ASSERT_EQ(connectionObject_->Link().GetTestFactory(&tests), S_OK);
  CComPtr<IFactoryTemplate> core;
  ASSERT_EQ(tests->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&core)), S_OK);
  // The type is passed by its address, so it is static and outlives the factory that may go on
  // holding the pointer.
  core->Core().SetFieldType(&kTests);
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  std::map<std::u16string, StreamRecord> types;
  // The records are looked up by name because the order of the types is not part of what is
  // checked.
  for (const StreamRecord& type : OfType(records, u"Test Type")) types[ValueOf(type, u"test_type")] = type;
  ASSERT_EQ(types.size(), 2u);
  // The spelling that is kept is "QUICKTEST". The check also has to come before the lookups below,
  // since operator[] would quietly add an empty record for a missing name.
  ASSERT_EQ(types.count(u"QUICKTEST"), 1u);
  EXPECT_EQ(Names(types[u"QUICKTEST"]), (std::vector<std::u16string>{u"Record_Type", u"test_type", u"remote_agent_clsid",
                                                                      u"test_type_exec_configuration"}));
  EXPECT_EQ(ValueOf(types[u"QUICKTEST"], u"remote_agent_clsid"), u"{6A1F0C5E-0000-4000-8000-0000000000C1}");
  EXPECT_EQ(ValueOf(types[u"QUICKTEST"], u"test_type_exec_configuration"), u"timeout=30");
  // Neither a subtype nor the registry knows it: written all the same.
  EXPECT_EQ(ValueOf(types[u"MANUAL"], u"remote_agent_clsid"), u"");
  EXPECT_EQ(ValueOf(types[u"MANUAL"], u"test_type_exec_configuration"), u"");
}

// The cost of a run must not grow with its instances: rows come in one request, and whether a
// configuration has data is asked once for each configuration and then remembered.
TEST_F(StreamAtTheGateway, ThousandsOfInstancesCostOneRequestAndOneQuestionPerConfiguration) {
  constexpr long kInstances = 2000;
  requests_->Update([](gateway::ProjectStore& store) {
    // Ids 100 to 2099 are added to instances 40 and 41 of the fixture, which is where the 2 in the
    // expected count comes from. The new ones all share configuration 8.
    for (long id = 100; id < 100 + kInstances; ++id) {
      store.Insert(u"TESTCYCL", id, {{u"TC_CYCLE_ID", u"7"}, {u"TC_TEST_ID", u"12"},
                                     {u"TC_TEST_INSTANCE", text::Utf8ToUtf16(std::to_string(id))},
                                     {u"TC_TEST_CONFIG_ID", u"8"}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    }
  });
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  // Both counts are taken after the scheduler has been started, so requests made by logging in and
  // opening the test set are not charged to the run.
  const std::size_t before = gateway_.Log().Requests().size();
  const std::size_t askedBefore = Sent(u"GetTSTestValue").size();
  const std::vector<StreamRecord> records = RunStream(scheduler.get());
  EXPECT_EQ(OfType(records, u"Test").size(), static_cast<std::size_t>(kInstances + 2));
  EXPECT_EQ(Sent(u"GetTSTestValue").size() - askedBefore, 1u);
  EXPECT_EQ(configData_->asked, 1);
  // A handful of requests in all, whatever the number of instances.
  EXPECT_LT(gateway_.Log().Requests().size() - before, 20u);
}

}  // namespace
}  // namespace qv::testing
