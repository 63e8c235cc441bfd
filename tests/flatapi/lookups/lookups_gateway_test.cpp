// The lookups against the real object model at the loopback gateway, with
// the version named through the forwarding connection. The test sets,
// their folder, instances and runs live in a project store of this test,
// which answers the test-set requests and runs the lookups' SQL, so that a
// fault in quoting shows as other rows, not only as another string.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/lookups/instance_lookup.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "flatapi/state/server_version.h"
#include "platform/automation/safearray.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::flatapi {
namespace {

using gateway::ColumnType;
using gateway::SampleProject;
using gateway::TableSchema;

class LookupsAtTheGateway : public qv::testing::ConnectionSession {
 protected:
  LookupsAtTheGateway() {
    ProcessState::Instance().Reset();
    DiscardRunBookAndCaches();
  }
  ~LookupsAtTheGateway() override {
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
  }

  void SetUp() override {
    store_.AddTable(gateway::TestSetSchema());
    store_.AddTable(gateway::TestSetFolderSchema());
    store_.AddTable(gateway::TestInstanceSchema());
    store_.AddTable(gateway::RunSchema());
    store_.Insert(u"CYCLE", 0, {{u"CY_CYCLE", u"default"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    store_.Insert(u"CYCL_FOLD", 12, {{u"CF_ITEM_NAME", u"Nightly"}, {u"CF_FATHER_ID", u"0"}});
    // Names that a filter or statement reads otherwise unless they are
    // quoted, beside the test sets such a reading would find; and a name
    // the marked default's wildcards would match.
    const std::pair<long long, const char16_t*> sets[] = {
        {21, u"Say \"hi\""}, {22, u"O'Brien"}, {23, u"Alpha OR Beta"}, {24, u"Alpha"},
        {25, u"Beta"},       {26, u"Say"},     {27, u"abcWdefghijklmnop"}};
    for (const auto& [id, name] : sets) {
      store_.Insert(u"CYCLE", id, {{u"CY_CYCLE", name}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    }
    const long long instances_rows[][4] = {{31, 21, 7, 4}, {32, 21, 7, 1}, {33, 21, 7, 2}, {34, 21, 8, 1}, {35, 22, 7, 3}};
    for (const auto& row : instances_rows) {
      store_.Insert(u"TESTCYCL", row[0],
                    {{u"TC_CYCLE_ID", Number(row[1])}, {u"TC_TEST_ID", Number(row[2])}, {u"TC_TEST_INSTANCE", Number(row[3])}});
    }
    store_.Insert(u"RUN", 51,
                  {{u"RN_CYCLE_ID", u"21"}, {u"RN_TESTCYCL_ID", u"33"}, {u"RN_TEST_ID", u"7"}, {u"RN_TEST_INSTANCE", u"2"}});
    requests_.ServeTestSets(gateway_);
    requests_.ServeQueries(gateway_);
  }
  void TearDown() override {
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
    if (real_) CallMethod(real_.get(), u"ReleaseConnection");
  }

  static std::u16string Number(long long value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
  }

  // The sample project opened, held through a forwarder naming the version.
  void Hold(long major, long minor) {
    if (!real_) {
      // The lookups' statements need the command object, which the
      // project grants its administrators' group.
      project_.SetAccountGroupMask(u"8");
      CComPtr<IQvConnection13> opened = Opened();
      ASSERT_TRUE(opened);
      ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    }
    CComPtr<IDispatch> forwarder;
    forwarder.Attach(qv::testing::NewForwardingConnection(real_.get(), std::make_pair(major, minor)));
    ProcessState::Instance().HoldConnection(forwarder.get());
    ProcessState::Instance().SetServerVersion(ReadServerVersion(forwarder.get()));
  }

  std::size_t Requests(std::u16string_view function) { return CallsOf(function).size(); }

  gateway::ProjectStore store_{{SampleProject::Account().user, u"2026-12-14"}};
  gateway::EntityRequests requests_{gateway_, store_, {}, gateway::RowLock{SampleProject::Account().user, u"pc"}};
  CComPtr<IDispatch> real_;
};

std::string DefaultName(int32_t& result) {
  char buffer[1023];
  std::memset(buffer, 'x', sizeof buffer);
  buffer[1022] = '\0';
  result = QvAPI_GetDefaultTestSetName(buffer);
  return buffer;
}

// Up to 920 the name is asked by SQL, later by the test-set factory's
// filter; a name the marked default's wildcards would match is not it.
TEST_F(LookupsAtTheGateway, DefaultTestSetNameByStatementOrFilter) {
  const struct {
    long major;
    long minor;
    const char16_t* function;
  } roads[] = {{9, 2, u"RunQuery"}, {10, 0, u"GetTestSetValue"}};
  for (const auto& road : roads) {
    store_.Delete(u"CYCLE", 30);
    Hold(road.major, road.minor);
    ProcessState::Instance().SetLastErrorText("kept");
    int32_t result = -1;
    const std::size_t before = Requests(road.function);
    EXPECT_EQ(DefaultName(result), "default") << road.major;
    EXPECT_EQ(result, 0);
    EXPECT_GT(Requests(road.function), before) << road.major;
    store_.Insert(u"CYCLE", 30, {{u"CY_CYCLE", u"???W?????????????"}, {u"CY_FOLDER_ID", u"-2"}});
    EXPECT_EQ(DefaultName(result), "???W?????????????") << road.major;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ProcessState::Instance().LastErrorText(), "kept");
  }
  EXPECT_EQ(CallsOf(u"RunQuery").back().TextInput(0),
            u"SELECT CY_CYCLE FROM CYCLE WHERE CY_CYCLE = '???W?????????????" u"'");
}

TEST_F(LookupsAtTheGateway, DefaultTestSetNameWithoutAConnection) {
  int32_t result = -1;
  ProcessState::Instance().SetServerVersion(920);
  EXPECT_EQ(DefaultName(result), "default");
  EXPECT_EQ(result, 1);
  ProcessState::Instance().SetServerVersion(1000);
  EXPECT_EQ(DefaultName(result), std::string(1022, 'x'));
  EXPECT_EQ(result, 1);
  ProcessState::Instance().SetLegacyMode(true);
  ProcessState::Instance().SetServerVersion(600);
  EXPECT_EQ(DefaultName(result), "default");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(QvAPI_GetDefaultTestSetName(nullptr), 0);
}

// Names holding a double quote, an apostrophe or " OR " find their own
// test set only, through the factory's filter (below 800); from 800 on a
// bare name is only the default test set. (The folder's filter, from 800
// on, needs the test-set folder tree behind the connection.)
TEST_F(LookupsAtTheGateway, TestSetNamesFindOnlyTheirOwnTestSet) {
  const struct {
    long major;
    long minor;
    const char* text;
    long id;
  } cases[] = {
      {7, 9, "Say \"hi\"", 21},           {7, 9, "O'Brien", 22},           {7, 9, "Alpha OR Beta", 23},
      {7, 9, "Nobody", -1},               {7, 9, "Say", 26},               {10, 0, "default", 0},
      {10, 0, "Alpha", -1},
  };
  for (const auto& c : cases) {
    Hold(c.major, c.minor);
    ApiCaches::Instance().DropAll();
    EXPECT_EQ(TestSetIdFromText(c.text), c.id) << c.major << " " << c.text;
  }
}

TEST_F(LookupsAtTheGateway, AFoundTestSetIsAskedOnceUntilCachesAreCleared) {
  Hold(7, 9);
  EXPECT_EQ(TestSetIdFromText("O'Brien"), 22);
  const std::size_t asked = Requests(u"GetTestSetValue");
  EXPECT_EQ(TestSetIdFromText("o'BRIEN"), 22);
  EXPECT_EQ(Requests(u"GetTestSetValue"), asked);
  ClearRunBookAndCaches();
  EXPECT_EQ(TestSetIdFromText("O'Brien"), 22);
  EXPECT_GT(Requests(u"GetTestSetValue"), asked);
}

// Up to 920 the instance and run questions are one statement each, run on
// the project store.
TEST_F(LookupsAtTheGateway, InstancesAndRunsByStatement) {
  Hold(9, 2);
  std::string numbers;
  InstanceNumbers(21, 7, ",", numbers);
  EXPECT_EQ(numbers, "1,2,4");
  EXPECT_EQ(CallsOf(u"RunQuery").back().TextInput(0),
            u"SELECT TC_TEST_INSTANCE FROM TESTCYCL WHERE TC_CYCLE_ID = 21 AND TC_TEST_ID = 7 ORDER BY TC_TEST_INSTANCE");
  InstanceNumbers(99, 7, ",", numbers);
  EXPECT_EQ(numbers, "");
  EXPECT_EQ(InstanceCount(21, 7), 3);
  EXPECT_EQ(InstanceCount(22, 7), 1);
  EXPECT_EQ(InstanceCount(99, 7), 0);
  EXPECT_EQ(FirstInstance(21, 7), 1);
  EXPECT_EQ(FirstInstance(22, 7), 3);
  EXPECT_EQ(FirstInstance(21, 9), -1);

  EXPECT_EQ(RunCycleId(7, 51), 21);
  EXPECT_EQ(RunCycleId(8, 51), -1);
  long test = 0;
  EXPECT_EQ(RunTestAndCycle(51, test), 21);
  EXPECT_EQ(test, 7);
  EXPECT_EQ(RunTestAndCycle(52, test), -1);
  EXPECT_EQ(test, -1);
  Variant key;
  EXPECT_EQ(RunKey(51, key, test), 21);
  EXPECT_EQ(test, 7);
  ASSERT_EQ(key.Raw().vt, VT_ARRAY | VT_VARIANT);
  std::vector<std::string> parts;
  for (LONG i = 0; i < 2; ++i) {
    VARIANT element;
    VariantInit(&element);
    SafeArrayGetElement(key.Raw().parray, &i, &element);
    parts.push_back(Variant::Adopt(element).AsText());
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"7", "2"}));
  EXPECT_EQ(RunKey(52, key, test), -1);
  EXPECT_TRUE(key.IsEmpty());
  EXPECT_EQ(test, -1);
}

}  // namespace
}  // namespace qv::flatapi
