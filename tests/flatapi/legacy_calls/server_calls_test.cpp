// The connection, server errors, projects, statistics and attachments in
// legacy mode.
#include <time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flatapi/legacy_calls/attachment_calls.h"
#include "flatapi/legacy_calls/query_calls.h"
#include "flatapi/legacy_calls/server_calls.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "platform/system/machine.h"
#include "tests/flatapi/legacy_calls/legacy_call_rows.h"

namespace qv::flatapi::testing {

namespace lc = qv::flatapi::legacy_calls;

// Builds a row for a call whose one output is a text. The same text is scripted as the server's
// answer and expected back after a 0, so it must be short enough to come through uncut.
template <typename Call>
Row TextRow(const std::string& label, const std::string& member, const std::string& text, Call call,
            const std::string& noted) {
  // The lambda holds its own copy of the call, because the row is run long after this function has
  // returned.
  return {label, {{member, {0, {text}}}},
          [call] {
            char buffer[1023] = "-";
            const int32_t r = call(buffer);
            return Show(r, buffer);
          },
          {noted}, "0 " + text};
}

// Connect has no scripted answer and still gives 0, so a row needs to script a method just when it
// wants another result or some output. The TextRow entries cover calls that fill a text buffer and
// nothing else.
std::vector<Row> ServerRows() {
  return {
      {"Connect", {}, [] { return Show(lc::Connect("QA.Project", "repo", "alice", "pw")); },
       {"Connect(QA.Project|repo|alice|pw)"}, "0"},
      {"CreateQvDatabasesList",
       {{"CreateQvDatabasesList", {0, {}, {3}}}},
       [] {
         // Both the result and the count come from the answer: 0 for the call, 3 for the
         // databases.
         int32_t n = -1;
         const int32_t r = lc::CreateQvDatabasesList(&n);
         return Show(r, n);
       },
       {"CreateQvDatabasesList()"},
       "0 3"},
      TextRow("GetDatabaseNameFromList", "GetDatabaseNameFromList", "QA.Project",
              [](char* b) { return lc::GetDatabaseNameFromList(2, b); }, "GetDatabaseNameFromList(2)"),
      {"CreateQvDatabasesListEx: never rebuilt",
       {{"CreateQvDatabasesListEx", {0, {"A,B"}, {2}}}},
       [] {
         // The noted argument is 0 in both rows of this call. Here the count goes in as -1 and the
         // list still arrives whole, so a negative count does not act as a limit.
         int32_t n = -1;
         char list[1023] = "-";
         const int32_t r = lc::CreateQvDatabasesListEx(&n, list);
         return Show(r, n, list);
       },
       {"CreateQvDatabasesListEx(0)"},
       "0 2 A,B"},
      {"CreateQvDatabasesListEx: within the room the caller gives",
       {{"CreateQvDatabasesListEx", {0, {"alpha,beta"}, {2}}}},
       [] {
         // Exactly the room given, on the heap: a write past it is caught.
         std::vector<char> list(5, 'x');
         // The count has two meanings: on the way in it is the room in bytes, 5, and on the way
         // out the number of databases, 2. Of alpha,beta 4 characters fit, and the terminator
         // takes the last byte; without it the std::string below would read past the vector.
         int32_t n = static_cast<int32_t>(list.size());
         const int32_t r = lc::CreateQvDatabasesListEx(&n, list.data());
         return Show(r, n, std::string(list.data()));
       },
       {"CreateQvDatabasesListEx(0)"},
       "0 2 alph"},
      TextRow("GetSessionProperties", "GetSessionProperties", "props",
              [](char* b) { return lc::GetSessionProperties(b); }, "GetSessionProperties()"),
      TextRow("GetClientsOfDatabase", "GetClientsOfDatabase", "alice,bob",
              [](char* b) { return lc::GetClientsOfDatabase("QA", b); }, "GetClientsOfDatabase(QA)"),
      TextRow("GetConnectedDatabases", "GetConnectedDatabases", "QA",
              [](char* b) { return lc::GetConnectedDatabases(b); }, "GetConnectedDatabases()"),
      TextRow("GetActiveClients", "GetActiveClients", "alice", [](char* b) { return lc::GetActiveClients(b); },
              "GetActiveClients()"),
      TextRow("GetUserFunctionsStatistics", "GetUserFunctionsStatistics", "stats",
              [](char* b) { return lc::GetUserFunctionsStatistics("alice", "QA", b); },
              "GetUserFunctionsStatistics(alice|QA)"),
      {"SetClientHostName", {{"SetClientHostName", {0}}}, [] { return Show(lc::SetClientHostName("host-1")); },
       {"SetClientHostName(host-1)"}, "0"},
      {"GetFunctionStatistics",
       {{"GetFunctionStatistics", {0, {}, {1, 9, 4}}}},
       [] {
         // The answer's numbers arrive in the order lo, hi, mean: 1, 9 and 4.
         int32_t lo = -1, hi = -1, mean = -1;
         const int32_t r = lc::GetFunctionStatistics("QvAPI_CreateTest", 1, &lo, &hi, &mean);
         return Show(r, lo, hi, mean);
       },
       {"GetFunctionStatistics(QvAPI_CreateTest|1)"},
       "0 1 9 4"},
      {"Ping: the 5.5 interface is held", {{"Ping", {0}}}, [] { return Show(lc::Ping()); }, {"Ping()"}, "0"},
      {"GetCreationTimeString: 254 characters",
       {{"GetCreationTimeString", {0, {std::string(260, 't')}}}},
       [] {
         // The server sends 260 characters and 254 are kept, whatever room the buffer has. The
         // length is computed from the buffer, so the call stands in its own statement.
         char buffer[1023] = "-";
         const int32_t r = lc::GetCreationTimeString(buffer);
         return Show(r, std::string(buffer).size());
       },
       {"GetCreationTimeString()"},
       "0 254"},
      {"GetLastErrorString: the back end's text first, once; then the server's",
       {{"GetSessionProperties", {0, {}, {}, E_FAIL, "session gone"}}, {"GetLastErrorString", {0, {"server says"}}}},
       [] {
         // A failed GetSessionProperties leaves its text with the back end. The first question
         // hands that text over without asking the server, which also uses it up; the second finds
         // none and asks. That is why the server notes one GetLastErrorString for two calls, and
         // why the three calls must stay in this order.
         char first[1023] = "-", second[1023] = "-";
         char properties[1023] = "-";
         const int32_t failed = lc::GetSessionProperties(properties);
         const int32_t r1 = lc::GetLastErrorString(first);
         const int32_t r2 = lc::GetLastErrorString(second);
         return Show(failed, properties, r1, first, r2, second);
       },
       {"GetSessionProperties()", "GetLastErrorString()"},
       "1 - 0 session gone 0 server says"},
      {"GetStackErrorString: a failing call gives its own text",
       {{"GetStackErrorString", {0, {}, {}, E_FAIL, "no stack"}}},
       [] {
         // When asking for the error text itself fails, the failure's own text is put in the
         // buffer and the result is 0, unlike the 1 of the other failing calls.
         char buffer[1023] = "-";
         const int32_t r = lc::GetStackErrorString(buffer);
         return Show(r, buffer);
       },
       {"GetStackErrorString()"},
       "0 no stack"},
      {"Disconnect", {{"Disconnect", {0}}}, [] { return Show(lc::Disconnect()); }, {"Disconnect()"}, "0"},
  };
}

std::vector<Row> AttachmentRows() {
  // The expected path is built from the current directory when the table is made, and the call
  // completes rel/a.txt when the row runs. The directory must not change in between. A server in
  // another process would resolve a relative path against its own directory.
  const std::string relative = (std::filesystem::current_path() / "rel" / "a.txt").string();
  return {
      {"AddAttachment",
       {{"AddAttachment", {0, {}, {12}}}},
       [] {
         // An absolute path goes to the server as given; the new attachment's number, 12, comes
         // back in ref.
         int32_t ref = -1;
         const int32_t r = lc::AddAttachment("TEST", 4, "/data/a.txt", 1, "d", &ref);
         return Show(r, ref);
       },
       {"AddAttachment(TEST|4|/data/a.txt|1|d)"},
       "0 12"},
      {"AddAttachment: a relative path goes whole",
       {{"AddAttachment", {0, {}, {13}}}},
       [] {
         // The same call with rel/a.txt: the server notes the path with the current directory in
         // front, and the empty description as an empty last field.
         int32_t ref = -1;
         const int32_t r = lc::AddAttachment("TEST", 4, "rel/a.txt", 0, "", &ref);
         return Show(r, ref);
       },
       {"AddAttachment(TEST|4|" + relative + "|0|)"},
       "0 13"},
      {"DeleteAttachment", {{"DeleteAttachment", {0}}}, [] { return Show(lc::DeleteAttachment("TEST", 4, 12)); },
       {"DeleteAttachment(TEST|4|12)"}, "0"},
      {"SetAttachmentValue", {{"SetAttachmentValue", {0}}},
       [] { return Show(lc::SetAttachmentValue("TEST", 4, 12, "CR_DESCRIPTION", "x")); },
       {"SetAttachmentValue(TEST|4|12|CR_DESCRIPTION|x)"}, "0"},
      {"GetAttachmentValue: size - 1 bytes",
       {{"GetAttachmentValue", {0, {"abcdef"}}}},
       [] {
         // The size counts the terminator: 4 leaves room for abc out of abcdef.
         char value[4] = "-";
         const int32_t r = lc::GetAttachmentValue("TEST", 4, 12, "CR_DESCRIPTION", 4, value);
         return Show(r, value);
       },
       {"GetAttachmentValue(TEST|4|12|CR_DESCRIPTION)"},
       "0 abc"},
      {"GetAttachmentValue: a size of 1 copies nothing",
       {{"GetAttachmentValue", {0, {"abcdef"}}}},
       [] {
         // By the same count a size of 1 leaves no room for text. The buffer is then not touched,
         // so the dash stays and the caller does not get an empty string.
         char value[4] = "-";
         const int32_t r = lc::GetAttachmentValue("TEST", 4, 12, "CR_DESCRIPTION", 1, value);
         return Show(r, value);
       },
       {"GetAttachmentValue(TEST|4|12|CR_DESCRIPTION)"},
       "0 -"},
  };
}

TEST_F(LegacyCallsTest, ConnectionErrorsProjectsAndStatistics) { RunRows(ServerRows()); }

// AttachmentRows reads the current directory, so it is built here inside the test and not ahead of
// time.
TEST_F(LegacyCallsTest, Attachments) { RunRows(AttachmentRows()); }

// With no server and no stored text, GetLastErrorString gives -2 and leaves the buffer as it was.
// It is asked before Ping, so that no failing call of this test can have left a text for it to
// hand over.
TEST_F(LegacyCallsTest, ErrorTextWithoutAServer) {
  char buffer[1023] = "-";
  EXPECT_EQ(lc::GetLastErrorString(buffer), -2);
  EXPECT_STREQ(buffer, "-");
  EXPECT_EQ(lc::Ping(), 1);
}

// The name is made from the clock alone, without a request to the server, and the two numbers
// passed do not show in it.
TEST_F(LegacyCallsTest, UniqueRunNameIsTheMomentsDefaultName) {
  // The moment below is given in UTC. With the zone set to UTC, and tzset making the C library
  // take it up, a local time shows the same hour, 9, on a machine in another zone.
  qv::sys::ScopedEnv zone("TZ", "UTC");
  tzset();
  tm moment{};
  // A tm counts years from 1900 and months from 0, so month 2 is March and appears as 3 in the
  // name.
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 7;
  moment.tm_hour = 9;
  moment.tm_min = 5;
  moment.tm_sec = 12;
  qv::sys::FakeClock clock;
  // from_time_t yields the system clock's own precision; the cast brings it to the duration that
  // the clock interface uses.
  clock.SetWallTime(std::chrono::time_point_cast<qv::sys::Clock::WallTimePoint::duration>(
      std::chrono::system_clock::from_time_t(timegm(&moment))));
  // Declared after the clock it refers to, so it is destroyed first.
  qv::sys::ScopedSystemClock use_clock(clock);
  char name[1023] = "-";
  EXPECT_EQ(lc::GetUniqueRunName(1, 2, name), 0);
  // Month, day, hour, minute and second are written without leading zeros: 9-5-12, not 09-05-12.
  EXPECT_STREQ(name, "Run 3-7 9-5-12");
  EXPECT_TRUE(script_->calls.empty());
}

// The four buffers are reused from step to step, so a value that a step does not write is the one
// left by the step before. Before the binding is initialised the answer is n, and the other three
// buffers keep their dash.
TEST_F(LegacyCallsTest, ConnectionInfoFollowsTheBinding) {
  char initialised[1023] = "-", connected[1023] = "-", machine[1023] = "-", project[1023] = "-";
  EXPECT_EQ(lc::GetConnectionInfo(initialised, connected, machine, project), 0);
  EXPECT_EQ(Show(initialised, connected, machine, project), "n - - -");

  const std::string computer = qv::sys::ComputerName();
  // An ASSERT, because the later steps make no sense without the binding. Afterwards the machine
  // is known, the connection is n, and the project is still not written.
  ASSERT_EQ(LegacyBackEnd::Instance().InitInstance("", computer), 0);
  EXPECT_EQ(lc::GetConnectionInfo(initialised, connected, machine, project), 0);
  EXPECT_EQ(Show(initialised, connected, machine, project), "y n " + computer + " -");

  ASSERT_EQ(lc::Connect("QA.Project", "", "alice", "pw"), 0);
  // A null buffer is accepted and skipped. The n compared on the next line for connected is
  // therefore the text left by the previous call and says nothing about the connection after
  // Connect.
  EXPECT_EQ(lc::GetConnectionInfo(initialised, nullptr, machine, project), 0);
  EXPECT_EQ(Show(initialised, connected, machine, project), "y n " + computer + " QA.Project");
}

// A clock whose calendar cannot be read.
class NoCalendarClock final : public qv::sys::Clock {
 public:
  // The steady time still works, so code that measures time is unaffected and the calendar alone
  // fails.
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  WallTimePoint WallNow() const override { throw std::runtime_error("no calendar"); }
  // Sleep, like BlockUntil below, returns at once, so a test using this clock is not held up.
  void Sleep(DWORD) override {}

 protected:
  void BlockUntil(std::unique_lock<std::mutex>&, std::condition_variable&, TimePoint) override {}
};

// Whatever raises before the server's method, in the probe with its
// re-creation or while asking for an interface, stays inside the call: the
// call's initial result, its text as the last error, no buffer written.
TEST_F(LegacyCallsTest, AnExceptionBeforeTheMethodLeavesTheInitialResult) {
  // Without the 6.0 interface GetListOfRuns has two places to fail: its question for that
  // interface, then the probe before the query.
  script_->link60 = false;
  StartServer();
  int asked = 0, raise_at = 0;
  // Installed after StartServer, so the questions asked while starting are not counted. The
  // counter goes up before the comparison, so the first question is number 1 and a raise_at of 0
  // raises nothing. The test is for equality, so one question raises and later ones pass.
  script_->before_call = [&](LegacyScript&) {
    if (++asked == raise_at) throw std::runtime_error("cannot start a thread");
  };
  struct Case {
    std::string label;
    int raise_at;  // the server's n-th question raises
    std::function<std::string()> run;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"RunQuery: the probe raises", 1,
       [] {
         // The exception comes before the query is sent: the result is the initial 1, and the
         // length stays 10 with the buffer.
         char data[10] = "-";
         int32_t length = 10;
         const int32_t r = lc::RunQuery("SELECT 1", nullptr, 0, nullptr, data, &length, nullptr);
         return Show(r, data, length);
       },
       "1 - 10 [cannot start a thread]"},
      {"GetListOfRuns: asking for the 6.0 interface raises", 1,
       [] {
         // Question 1 is the one for the 6.0 interface. Size falls to 0 even so, although the
         // buffer is not written.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::GetListOfRuns(4, "C1", buffer, &size);
         return Show(r, buffer, size);
       },
       "1 - 0 [cannot start a thread]"},
      {"GetListOfRuns by query: the probe raises", 2,
       [] {
         // Question 1 passes and is refused, the call turns to its query, and question 2, the
         // probe, raises. The initial result on this path is 2, which shows how far the call got.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::GetListOfRuns(4, "C1", buffer, &size);
         return Show(r, buffer, size);
       },
       "2 - 0 [cannot start a thread]"},
      {"GetUniqueRunName: the moment cannot be read", 0,
       [] {
         // No question to the server raises here; the exception comes from WallNow. The clock
         // lives inside the lambda, so the other cases do not use it.
         NoCalendarClock clock;
         qv::sys::ScopedSystemClock use_clock(clock);
         char name[1023] = "-";
         const int32_t r = lc::GetUniqueRunName(1, 2, name);
         return Show(r, name);
       },
       "1 - [no calendar]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The count starts afresh for each case, since raise_at is relative to the case's own first
    // question.
    asked = 0;
    raise_at = c.raise_at;
    // Stays empty if the call lets an exception out, so the comparison below fails as well and the
    // loop still goes on to the next case.
    std::string shown;
    EXPECT_NO_THROW(shown = c.run());
    // The last error is read here, after the run has finished, and added to the shown text.
    EXPECT_EQ(shown + " [" + LastError() + "]", c.expected);
  }
}

}  // namespace qv::flatapi::testing
