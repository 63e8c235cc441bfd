// The query exports against the real object model at the loopback
// gateway: the host's statements run on the test's project store, so the
// texts handed back are those of real rows.
#include <string>
#include <vector>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"
#include "tests/gateway/query/query_answers.h"

namespace qv::flatapi {
namespace {

constexpr char kTwoTests[] = "SELECT TS_TEST_ID, TS_NAME FROM TEST ORDER BY TS_TEST_ID";

class QueryExports : public EntityFamilies {};

constexpr char kHeader[] = "{\r\n1: \"TS_TEST_ID : 3 : 4\",\r\n2: \"TS_NAME : 8 : 255\"\r\n}\r\n";
constexpr char kLogin[] = "{\r\n1: \"7\",\r\n2: \"Login\"\r\n}\r\n";
constexpr char kLogout[] = "{\r\n1: \"8\",\r\n2: \"Logout\"\r\n}\r\n";

int32_t Query(const char* sql, int32_t* count, char* header, char* data, int32_t* data_length,
              int32_t* header_length) {
  return QvAPI_RunQuery(sql, count, 1, header, data, data_length, header_length);
}

// Null buffers learn the sizes; a null statement then formats the same
// list into buffers of those sizes; a short buffer gets a cut text and
// the whole length; the record count limits what is written, not what is
// counted.
TEST_F(QueryExports, HandsBackRecordTextsBySize) {
  Hold(9, 2);
  int32_t count = -1, data_length = 0, header_length = 0;
  ASSERT_EQ(Query(kTwoTests, &count, nullptr, nullptr, &data_length, &header_length), 0) << LastError();
  const std::string both = std::string(kLogin) + kLogout;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(data_length, static_cast<int32_t>(both.size() + 1));
  EXPECT_EQ(header_length, static_cast<int32_t>(std::string(kHeader).size() + 1));

  std::vector<char> header(static_cast<std::size_t>(header_length), 'x'), data(static_cast<std::size_t>(data_length), 'x');
  ASSERT_EQ(Query(nullptr, &count, header.data(), data.data(), &data_length, &header_length), 0) << LastError();
  EXPECT_EQ(std::string(header.data()), kHeader);
  EXPECT_EQ(std::string(data.data()), both);

  const struct {
    int32_t wanted;
    int32_t size;
    std::string data;
  } cases[] = {
      {-1, 10, both.substr(0, 9)},
      {-1, 0, both},
      {1, 0, kLogin},
      {0, 0, ""},
      {5, 200, both},
  };
  for (const auto& c : cases) {
    Buffer head, rows;
    int32_t wanted = c.wanted, size = c.size, head_size = 0;
    ASSERT_EQ(Query(kTwoTests, &wanted, head, rows, &size, &head_size), 0) << LastError();
    EXPECT_EQ(rows.str(), c.data) << c.wanted << " " << c.size;
    EXPECT_EQ(head.str(), kHeader) << c.wanted;
    EXPECT_EQ(wanted, 2) << c.wanted;
    EXPECT_EQ(size, static_cast<int32_t>(c.wanted == 0 ? 1 : c.wanted == 1 ? std::string(kLogin).size() + 1 : both.size() + 1))
        << c.wanted << " " << c.size;
  }

  // Nothing found: no error, empty texts and zero lengths.
  Buffer head, rows;
  int32_t size = 50, head_size = 50;
  ASSERT_EQ(Query("SELECT TS_NAME FROM TEST WHERE TS_TEST_ID = 99", &count, head, rows, &size, &head_size), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(head_size, 0);
  EXPECT_EQ(rows.str(), "");
  EXPECT_EQ(head.str(), "");
}

TEST_F(QueryExports, FailuresAnswerTheirCodes) {
  ProcessState::Instance().SetServerVersion(920);
  int32_t count = -1;
  Buffer value;
  EXPECT_EQ(Query(kTwoTests, &count, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(QvAPI_GetBLOBField("TEST", "TS_NAME", "TS_TEST_ID = 7", 100, value), 1);
  EXPECT_EQ(count, -1);

  Hold(9, 2);
  EXPECT_EQ(Query("SELECT NO_SUCH FROM TEST", &count, nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_FALSE(LastError().empty());

  // A parameter text is refused; an empty one is the plain query.
  int32_t affected = -1;
  EXPECT_EQ(QvAPI_RunQueryEx(kTwoTests, &count, 1, nullptr, nullptr, nullptr, nullptr, "7", &affected), 2);
  EXPECT_EQ(LastError(), "Parameterized query is not supported.Please use ZephClient instead.");
  EXPECT_EQ(affected, -1);
  Buffer rows;
  int32_t size = 0;
  ASSERT_EQ(QvAPI_RunQueryEx(kTwoTests, &count, 1, nullptr, rows, &size, nullptr, "", &affected), 0) << LastError();
  EXPECT_EQ(affected, 0);
  EXPECT_EQ(rows.str(), std::string(kLogin) + kLogout);
}

// A test's cycle list asked in the old words is answered with the test
// sets' paths; with one more condition, or an id that is no number, the
// host's text runs as it is (and the store, which has no TC_CYCLE, refuses).
TEST_F(QueryExports, CycleListsNameTestSetsByPath) {
  Hold(9, 0);
  Buffer head, rows;
  int32_t count = -1, size = 0, head_size = 0;
  ASSERT_EQ(Query("select tc_cycle from testcycl where tc_test_id = 7  order by tc_cycle", &count, head, rows, &size,
                  &head_size),
            0)
      << LastError();
  const std::string paths = "{\r\n1: \"Root\\\\Nightly\\\\Sprint 0\"\r\n}\r\n{\r\n1: \"Root\\\\Nightly\\\\O'Brien\"\r\n}\r\n";
  EXPECT_EQ(count, 2);
  EXPECT_EQ(head.str(), "{\r\n1: \"CY_CYCLE : 8 : 255\"\r\n}\r\n");
  EXPECT_EQ(rows.str(), paths);
  // Formatted again for a null statement: still the one column.
  Buffer again;
  ASSERT_EQ(Query(nullptr, &count, nullptr, again, &size, nullptr), 0) << LastError();
  EXPECT_EQ(again.str(), paths);
  for (const char* host_text : {"select tc_cycle from testcycl where tc_test_id = 7 and tc_cycle_id = 21 order by 1",
                                "select tc_cycle from testcycl where tc_test_id = 7 or 1=1 order by 1"}) {
    EXPECT_EQ(Query(host_text, &count, nullptr, nullptr, nullptr, nullptr), 2) << host_text;
  }
}

// Above 920 only the lock-owner question is answered.
TEST_F(QueryExports, Above920OnlyTheLockOwnerIsAnswered) {
  Hold(10, 0);
  Buffer rows;
  int32_t count = -1, size = 0;
  EXPECT_EQ(Query(kTwoTests, &count, nullptr, rows, &size, nullptr), 2);
  EXPECT_EQ(LastError(), "Error: QvAPI_RunQuery: this method is deprecated.From versions 'Halcyra' (10.00) and above.");
  EXPECT_TRUE(rows.Untouched());
  EXPECT_EQ(count, -1);

  const std::string free_test =
      "SELECT LK_USER, LK_CLIENT_MACHINE_NAME FROM LOCKS WHERE LK_OBJECT_KEY = '8' AND LK_OBJECT_TYPE = 'TEST'";
  ASSERT_EQ(Query(free_test.c_str(), &count, nullptr, rows, &size, nullptr), 0) << LastError();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rows.str(), "");
  EXPECT_EQ(size, 1);

  store_.Lock(u"TEST", 7, gateway::RowLock{u"anna", u"anna-pc"}, std::nullopt, {});
  const std::string locked_test =
      "SELECT LK_USER, LK_CLIENT_MACHINE_NAME FROM LOCKS WHERE LK_OBJECT_KEY = '7' AND LK_OBJECT_TYPE = 'TEST'";
  const std::string owner = "{\r\n1: \"anna\",\r\n2: \"anna-pc\"\r\n}\r\n";
  for (const char* sql : {locked_test.c_str(), static_cast<const char*>(nullptr)}) {
    Buffer answer;
    count = -1;
    size = 0;
    ASSERT_EQ(Query(sql, &count, nullptr, answer, &size, nullptr), 0) << LastError();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(answer.str(), owner);
    EXPECT_EQ(size, static_cast<int32_t>(owner.size() + 1));
  }
  // The opening is compared with case.
  std::string lower = locked_test;
  lower[0] = 's';
  EXPECT_EQ(Query(lower.c_str(), &count, nullptr, nullptr, nullptr, nullptr), 2);
}

// One value of one column, at both versions; names that are not plain
// identifiers never reach the server.
TEST_F(QueryExports, ReadsOneValueOfOneColumn) {
  for (const long major : {9L, 10L}) {
    Hold(major, major == 9 ? 2 : 0);
    const struct {
      const char* table;
      const char* column;
      const char* condition;
      int32_t most;
      int32_t result;
      std::string value;
    } cases[] = {
        {"TEST", "TS_NAME", "TS_TEST_ID = 7", 100, 0, "Login"},
        {"TEST", "TS_NAME", "TS_TEST_ID = 8", 3, 0, "Log"},
        {"TEST", "TS_NAME", "TS_TEST_ID = 99", 100, 2, std::string(1022, 'x')},
        {"TEST WHERE 1=1; DELETE FROM TEST --", "TS_NAME", "TS_TEST_ID = 7", 100, 2, std::string(1022, 'x')},
        {"TEST", "TS_NAME FROM TEST WHERE 1=1 --", "TS_TEST_ID = 7", 100, 2, std::string(1022, 'x')},
        {"", "TS_NAME", "TS_TEST_ID = 7", 100, 2, std::string(1022, 'x')},
    };
    for (const auto& c : cases) {
      Buffer value;
      EXPECT_EQ(QvAPI_GetBLOBField(c.table, c.column, c.condition, c.most, value), c.result) << c.table << c.column;
      EXPECT_EQ(value.str(), c.value) << c.table << c.column;
      if (c.result != 0) {
        EXPECT_EQ(LastError(), "Illegal table or field name") << c.table << c.column;
      }
    }
    EXPECT_TRUE(HasRow(u"TEST", 7));
    EXPECT_TRUE(HasRow(u"TEST", 8));
  }
}

// A memo column (type code 4) is handed as its length unless the host
// asks for whole values. The store declares no memo columns, so the
// server's answer is a canned one.
TEST_F(QueryExports, MemoValuesAreLengthsUnlessWholeValuesAreAsked) {
  gateway::QueryScript script;
  const std::u16string memo(300, u'm');
  script.Answer(u"SELECT TS_NAME, TS_DESCRIPTION FROM TEST",
                gateway::QueryTable{{{u"TS_NAME", 8, 255}, {u"TS_DESCRIPTION", 4, 0}}, {{u"Login", memo}}});
  gateway_.Handle(u"RunQuery", [&script](const gateway::GatewayRequest& r) -> gateway::Reply {
    return script.Handle(*r.call);
  });
  Hold(9, 2);
  const struct {
    int32_t whole;
    std::string value;
  } cases[] = {{0, "300"}, {1, std::string(300, 'm')}};
  for (const auto& c : cases) {
    Buffer rows;
    int32_t count = -1;
    ASSERT_EQ(QvAPI_RunQuery("SELECT TS_NAME, TS_DESCRIPTION FROM TEST", &count, c.whole, nullptr, rows, nullptr,
                             nullptr),
              0)
        << LastError();
    EXPECT_EQ(rows.str(), "{\r\n1: \"Login\",\r\n2: \"" + c.value + "\"\r\n}\r\n") << c.whole;
  }
}

}  // namespace
}  // namespace qv::flatapi
