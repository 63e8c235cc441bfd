// Whether a test record's configuration holds data, answered by the real
// test configurations: the builder as the module installs it (only the
// clocks are the test's), the test factory, the configurations' factory,
// their data relations and the asset services all the module's own.
//
//   configuration 8 of test 12 (instance 40): its own data, relation 30
//   configuration 9 of test 12 (instance 41): its own data asked, none there
#include <gtest/gtest.h>

#include "client/entities/libraries/assets/asset_service.h"
#include "client/entities/test_plan/test_configs/test_config_factory.h"
#include "tests/client/entities/test_lab/scheduler_stream/stream_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::testing {
namespace {

// The base SetUp installs a builder that asks the fake configData_. This fixture adds the columns,
// tables and rows the real configurations need, then puts a second builder in its place. The data
// question therefore goes through the configuration factory and the asset services, while
// instances, hosts and clocks stay as the base set them.
class StreamOfRealConfigurations : public StreamAtTheGateway {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = StreamAtTheGateway::FieldRows();
    // Unlike the base fixture's system columns, these also carry SF_IS_CANFILTER, so
    // configurations, relations and deleted-asset rows can all be filtered by their columns.
    const Properties system = {
        {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}};
    for (const char16_t* column : {u"TSC_ID", u"TSC_TEST_ID", u"TSC_DESC", u"TSC_EXEC_STATUS", u"TSC_CREATED_BY",
                                   u"TSC_CREATION_DATE", u"TSC_DATA_FILTERING", u"TSC_DATA_STATE",
                                   u"TSC_HAS_DEPENDENCIES", u"TSC_TEST_NAME"}) {
      rows.push_back(Field(column, u"TEST_CONFIGS", system));
    }
    for (const char16_t* column : {u"ASR_ID", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE", u"ASR_RELATED_ID",
                                   u"ASR_RELATED_TYPE", u"ASR_CONDITION", u"ASR_IS_BROKEN", u"ASR_ORDER",
                                   u"ASR_THE_DATA", u"ASR_DATA_MAPPING"}) {
      rows.push_back(Field(column, u"ASSET_RELATIONS", system));
    }
    for (const char16_t* column : {u"DAI_ID", u"DAI_RELATION_ID", u"DAI_NAME"}) {
      rows.push_back(Field(column, u"DELETED_ASSETS_INFO", system));
    }
    return rows;
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StreamAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::AssetRelationSchema());
      store.AddTable({u"DELETED_ASSETS_INFO",
                      u"DAI_ID",
                      {{u"DAI_RELATION_ID", gateway::ColumnType::kNumber}, {u"DAI_NAME", gateway::ColumnType::kText}},
                      u"",
                      u""});
      store.AddCrossRelation({u"ASSET_RELATIONS", u"ASSET_RELATION-DELETED_ASSETS_INFO", u"DELETED_ASSETS_INFO",
                              u"DAI_ID", u"DAI_RELATION_ID", u"DELETED_ASSETS_INFO"});
      // Both configurations take their data from their own relation.
      store.Update(u"TEST_CONFIGS", 8, u"TSC_DATA_STATE", u"2");
      // Configuration 9 has the same data state as 8 but gets no relation row, so the lookup
      // itself must produce the NO. Instance 41 is moved to it so that the two Test records name
      // different configurations.
      store.Insert(u"TEST_CONFIGS", 9, {{u"TSC_NAME", u"Logout"}, {u"TSC_TEST_ID", u"12"}, {u"TSC_DATA_STATE", u"2"}});
      store.Update(u"TESTCYCL", 41, u"TC_TEST_CONFIG_ID", u"9");
      // The only relation this fixture inserts. Owner id 8 and owner type TEST_CONFIGS together
      // tie it to configuration 8, matching the two owner columns served for ASSET_RELATIONS
      // below.
      store.Insert(u"ASSET_RELATIONS", 30,
                   {{u"ASR_OWNER_ID", u"8"}, {u"ASR_OWNER_TYPE", u"TEST_CONFIGS"}, {u"ASR_RELATED_ID", u"20"},
                    {u"ASR_RELATED_TYPE", u"RESOURCES"}, {u"ASR_CONDITION", u"NONE"}, {u"ASR_IS_BROKEN", u"N"},
                    {u"ASR_THE_DATA", u"Y"}});
    });
    requests_->ServeSimpleKeyTables(gateway_, {{u"TEST_CONFIGS", u"TSC_TEST_ID", u"", 1, u"", u"TEST"},
                                               {u"ASSET_RELATIONS", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE"},
                                               {u"DELETED_ASSETS_INFO", u"", u""}});
    requests_->ServeTestConfigs(gateway_);
    requests_->ServeAssets(gateway_);
    InstallAssetServices();
    RegisterTestConfigFactory();
    // configData is left unset here, unlike in the base SetUp; only the clocks are handed over.
    // Setting it to configData_ would bring the fake back and make the test's last check fail.
    qv::test_lab::StreamServices services;
    services.clocks = clocks_;
    SetSchedulerStreamBuilder(std::make_shared<qv::test_lab::CSchedulerStreamBuilder>(services));
  }
  void TearDown() override {
    // The registrations are undone in the reverse order of SetUp, before the base fixture takes
    // down what they were built on.
    UnregisterTestConfigFactory();
    RemoveAssetServices();
    StreamAtTheGateway::TearDown();
  }
};

TEST_F(StreamOfRealConfigurations, AConfigurationHoldsDataWhenItsActiveRelationExists) {
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  const std::vector<StreamRecord> tests = OfType(RunStream(scheduler.get()), u"Test");
  // This has to be an ASSERT, because the lines below index both records.
  ASSERT_EQ(tests.size(), 2u);
  // The order of the records in the stream is not assumed: the record of instance 40 is looked for
  // by testcycle_id. If the first record is not 40, the second is taken, and the test_config_id
  // checks below confirm the choice.
  const StreamRecord& withData = ValueOf(tests[0], u"testcycle_id") == u"40" ? tests[0] : tests[1];
  // The addresses are compared to pick the other record. This works because withData refers to an
  // element of tests and is not a copy.
  const StreamRecord& without = &withData == &tests[0] ? tests[1] : tests[0];
  EXPECT_EQ(ValueOf(withData, u"test_config_id"), u"8");
  EXPECT_EQ(ValueOf(withData, u"test_config_has_data"), u"YES");
  EXPECT_EQ(ValueOf(without, u"test_config_id"), u"9");
  EXPECT_EQ(ValueOf(without, u"test_config_has_data"), u"NO");
  // The fake was never asked: the answers came from the configurations.
  EXPECT_EQ(configData_->asked, 0);
}

}  // namespace
}  // namespace qv::testing
