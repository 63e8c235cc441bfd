// ExecuteQuery: the result file the server fills, read now or by a worker
// thread that Cancel and IsActionFinished meet while it runs.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/records/frec.h"
#include "platform/text/utf.h"
#include "tests/client/support/answer_gate.h"
#include "tests/client/framework/command/command_fixture.h"
#include "tests/gateway/query/query_answers.h"

namespace qv::testing {
namespace {

using gateway::QueryTable;

// A real-time bound only against a test that would otherwise hang; the
// waits end on the hand-off they wait for.
constexpr auto kHangLimit = std::chrono::seconds(30);

using Gate = AnswerGate;

// Builds the record text the fake server writes as its result file. Without a truncation the
// EXEC_QUERY_STATUS entry is left out altogether, which the command must tell apart from any
// number in it.
std::string ResultText(const QueryTable& table, std::optional<long> truncation = std::nullopt) {
  std::vector<std::pair<std::u16string, std::u16string>> items{{u"FIELDS", gateway::ColumnsText(table)},
                                                                {u"DATA", gateway::RowsText(table)}};
  // One digit is made by adding to u'0', so 4 gives "4"; the status has to stay between 0 and 9.
  if (truncation) items.emplace_back(u"EXEC_QUERY_STATUS", std::u16string(u"") + char16_t(u'0' + *truncation));
  return text::Utf16ToUtf8(gateway::RecordOf(items));
}

// The two tables differ in their row count, two against one, so RowCount alone tells which answer
// a record set came from.
const QueryTable kOpenBugs{{{u"BG_BUG_ID", 3, 4}}, {{u"11"}, {u"12"}}};
const QueryTable kClosedBugs{{{u"BG_BUG_ID", 3, 4}}, {{u"99"}}};

// Release returns the count left after it, so the pair reads the count without changing it: 2 goes
// to 3 and back to 2. The number holds for that moment only, since a worker may drop its reference
// right after.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// The server handler installed here runs on the worker's thread in asynchronous queries, while the
// test goes on in its own. It uses the fixture's members, so such a test waits for the worker to
// be gone before it ends.
class Queries : public CommandFixture {
 protected:
  // The server writes `content` into the result file; `gate`, when given,
  // holds the first call's answer.
  void ServeResultFile(std::string content, HRESULT result = S_OK, Gate* gate = nullptr) {
    // Content, result and gate are captured by value because the handler runs long after
    // ServeResultFile has returned. The gate is only a pointer and must outlive the worker.
    QV_FAKE_SERVER_ON(fake, GetQueryResultByStream, [this, content, result, gate](BSTR request, BSTR name, BSTR*) {
      const std::string path = text::Utf16ToUtf8(Text(name));
      Seen seen{Text(request), path};
      // The folder's mode is taken during the call, as the command removes the folder once it is
      // done with it.
      struct stat folder {};
      if (::stat(std::filesystem::path(path).parent_path().c_str(), &folder) == 0) seen.folderMode = folder.st_mode & 0777;
      bool first = false;
      {
        // The lock ends before the gate is reached. If it were held there, a second query could
        // not record its request while the first waits, and the test would hang.
        const std::lock_guard lock(seenLock);
        // The call counts as first when nothing is recorded yet, so clearing requests makes the
        // next call the first again.
        first = requests.empty();
        requests.push_back(seen);
      }
      if (gate && first) gate->Arrive();
      if (FAILED(result)) {
        // Clears the thread's error information, so the description a test sees is the command's
        // own and not a leftover.
        SetErrorInfo(0, nullptr);
        return result;
      }
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before the call returns. Only calls after a gated first one write `later`; without a gate
      // each call writes `content`.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << (gate && !first ? later : content);
      return S_OK;
    });
  }

  // Polls until the worker has stored its answer.
  HRESULT AwaitFinished(ICommand2* command, CComPtr<IDispatch>& recordset, INT& truncation) {
    // The loop watches the finished flag and not the HRESULT, so a failed query ends it as well.
    // At the time limit it returns the last poll's result, and the record set is emptied before
    // each poll so that an older one cannot pass for the answer.
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    for (;;) {
      VARIANT_BOOL finished = VARIANT_FALSE;
      recordset = nullptr;
      const HRESULT hr = command->IsActionFinished(&recordset, &truncation, &finished);
      if (finished != VARIANT_FALSE || std::chrono::steady_clock::now() > limit) return hr;
      std::this_thread::yield();
    }
  }
  // Until the worker has let go of the command.
  static bool AwaitWorkerGone(ICommand2* command) {
    // The test must hold exactly one reference itself; anything above 1 is taken as a worker still
    // at work.
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    while (References(command) > 1)
      if (std::chrono::steady_clock::now() > limit) return false;
      else std::this_thread::yield();
    return true;
  }

  static LONG RowCount(IDispatch* object) {
    // -1 stands for no record set, which keeps it apart from a set with 0 rows.
    LONG count = -1;
    if (CComPtr<IRecordset> rs = AsRecordset(object)) rs->get_RecordCount(&count);
    return count;
  }

  struct Seen {
    std::u16string request;
    std::string path;
    unsigned folderMode = 0;
  };
  std::mutex seenLock;
  std::vector<Seen> requests;
  // What later calls write while the first is held at a gate.
  std::string later;
};

TEST_F(Queries, ASynchronousQueryReadsItsPrivateResultFileAndRemovesIt) {
  Open();
  // The first round carries a status of 4, which must come out as the truncation; the second
  // carries none, and the command reports -1.
  for (const std::optional<long> status : {std::optional<long>(4), std::optional<long>()}) {
    requests.clear();
    ServeResultFile(ResultText(kOpenBugs, status));
    CComPtr<ICommand2> command = NewCommand();
    ASSERT_EQ(command->put_CommandText(Arg(u"SELECT BG_BUG_ID FROM BUG WHERE BG_STATUS = :S")), S_OK);
    INT truncation = 0;
    CComPtr<IDispatch> made;
    ASSERT_EQ(command->ExecuteQuery(25, &truncation, VARIANT_TRUE, &made), S_OK);
    EXPECT_EQ(truncation, status ? *status : -1);
    EXPECT_EQ(RowCount(made.get()), 2);

    ASSERT_EQ(requests.size(), 1u);
    CFrec request{CBstr(requests[0].request)};
    ASSERT_EQ(request.ReadRecord(), 1);
    EXPECT_EQ(request.GetNameAt(0).Str(), u"QUERY");
    EXPECT_EQ(request.Get(u"QUERY").Str(), u"SELECT BG_BUG_ID FROM BUG WHERE BG_STATUS = :S");
    EXPECT_EQ(request.Get(u"LIMIT").Str(), u"25");
    // Nobody else may enter the folder; file and folder go once read.
    EXPECT_EQ(requests[0].folderMode, 0700u);
    const std::filesystem::path path(requests[0].path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  }
}

TEST_F(Queries, FailuresOfTheResultFile) {
  // The cases fail at different stages: an error inside the file, a file that cannot be read as a
  // record, and a call that fails before a file is written. An error code goes into the low part
  // of the HRESULT, so 1105 becomes 0x80040451, and a missing code counts as 0.
  const struct {
    const char* name;
    std::string content;
    HRESULT serverResult;
    HRESULT result;
    std::u16string description;
  } cases[] = {
      {"server error", R"({ERROR_MSG:"No such table",ERROR_CODE:1105,FIELDS:"{}",DATA:""})", S_OK, ProductError(1105),
       u"No such table"},
      {"server error without code", R"({ERROR_MSG:boom})", S_OK, ProductError(0), u"boom"},
      {"no record", "not a record", S_OK, ProductError(1002), u"Returned result is not valid FREC"},
      {"empty file", "", S_OK, ProductError(1002), u"Returned result is not valid FREC"},
      {"failed call", "", ProductError(1153), ProductError(1153), u"Failed to ask executation of query"},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    ServeResultFile(c.content, c.serverResult);
    CComPtr<ICommand2> command = NewCommand();
    command->put_CommandText(Arg(u"SELECT * FROM BUG"));
    INT truncation = 7;
    CComPtr<IDispatch> made;
    const Outcome outcome = Took(command->ExecuteQuery(0, &truncation, VARIANT_TRUE, &made));
    EXPECT_EQ(outcome.hr, c.result);
    EXPECT_EQ(outcome.description, c.description);
    EXPECT_FALSE(made);
    ASSERT_EQ(requests.size(), 1u);
    // The private folder has to go on the failing paths too, not only after a good read.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(requests[0].path).parent_path()));
  }
}

TEST_F(Queries, AReadOnlyCommandSendsOnlySelectsThroughTheResultFile) {
  Open();
  ServeResultFile(ResultText(kOpenBugs));
  CComPtr<ICommand2> command = NewCommand(true);
  // The refusal comes from ExecuteQuery itself in both modes, so an asynchronous caller learns of
  // it without polling.
  for (const VARIANT_BOOL synchronous : {VARIANT_TRUE, VARIANT_FALSE}) {
    command->put_CommandText(Arg(u"DELETE FROM BUG"));
    INT truncation = 0;
    CComPtr<IDispatch> made;
    EXPECT_EQ(Took(command->ExecuteQuery(0, &truncation, synchronous, &made)).hr, ProductError(1300));
  }
  EXPECT_TRUE(requests.empty());
  command->put_CommandText(Arg(u"SELECT * FROM BUG"));
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(command->ExecuteQuery(0, &truncation, VARIANT_TRUE, &made), S_OK);
  EXPECT_EQ(RowCount(made.get()), 2);
}

TEST_F(Queries, CancelAndPollWithoutAQuery) {
  Open();
  CComPtr<ICommand2> command = NewCommand();
  // With nothing running, Cancel answers S_FALSE, and a poll reports finished without a record
  // set, so a polling loop ends at once.
  EXPECT_EQ(command->Cancel(), S_FALSE);
  CComPtr<IDispatch> made;
  INT truncation = 5;
  VARIANT_BOOL finished = VARIANT_FALSE;
  EXPECT_EQ(command->IsActionFinished(&made, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(made);
  EXPECT_EQ(command->IsActionFinished(&made, &truncation, nullptr), E_POINTER);
}

TEST_F(Queries, AnAsynchronousQueryFinishesWithItsRecordSet) {
  Open();
  Gate gate;
  ServeResultFile(ResultText(kOpenBugs, 3), S_OK, &gate);
  CComPtr<ICommand2> command = NewCommand();
  command->put_CommandText(Arg(u"SELECT * FROM BUG"));
  INT truncation = 0;
  CComPtr<IDispatch> made;
  EXPECT_FALSE(link.Context()->LongOperationRunning());
  ASSERT_EQ(command->ExecuteQuery(10, &truncation, VARIANT_FALSE, &made), S_OK);
  EXPECT_FALSE(made);
  // From here the worker is known to be inside the server call, so the unfinished poll below does
  // not depend on timing.
  ASSERT_TRUE(gate.AwaitArrival());
  // The project shows the query under way while the worker waits for the
  // server.
  EXPECT_TRUE(link.Context()->LongOperationRunning());
  VARIANT_BOOL finished = VARIANT_TRUE;
  ASSERT_EQ(command->IsActionFinished(&made, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_FALSE);
  EXPECT_FALSE(made);

  gate.Open();
  EXPECT_EQ(AwaitFinished(command.get(), made, truncation), S_OK);
  // The project's mark must be gone by the time the poll reports the end, since nothing waits
  // between the two.
  EXPECT_FALSE(link.Context()->LongOperationRunning());
  EXPECT_EQ(RowCount(made.get()), 2);
  EXPECT_EQ(truncation, 3);
  LONG affected = -1;
  ASSERT_EQ(command->get_AffectedRows(&affected), S_OK);
  EXPECT_EQ(affected, 0);
  ASSERT_TRUE(AwaitWorkerGone(command.get()));
  // A worker that let go of its command holds nothing of the query any more:
  // with the command gone, the record set is the test's alone, and nothing
  // of the query's is left for the worker to drop after the test has ended.
  command.Release();
  EXPECT_EQ(References(made.get()), 1u);
}

TEST_F(Queries, CancelEndsTheQueryAndDropsTheLateAnswer) {
  Open();
  Gate gate;
  int cancels = 0;
  QV_FAKE_SERVER_ON(fake, CancelRequest, [&cancels]() {
    ++cancels;
    return S_OK;
  });
  ServeResultFile(ResultText(kOpenBugs, 3), S_OK, &gate);
  CComPtr<ICommand2> command = NewCommand();
  command->put_CommandText(Arg(u"SELECT * FROM BUG"));
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(command->ExecuteQuery(10, &truncation, VARIANT_FALSE, &made), S_OK);
  ASSERT_TRUE(gate.AwaitArrival());
  ASSERT_EQ(command->Cancel(), S_OK);
  EXPECT_EQ(cancels, 1);
  // The first Cancel already detached the query, so the second finds nothing to cancel.
  EXPECT_EQ(command->Cancel(), S_FALSE);

  // The late answer holds two rows and status 3. If the worker still stored it, the second pass
  // would see a record set and 3 instead of -1.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "while the worker waits" : "after its answer came");
    VARIANT_BOOL finished = VARIANT_FALSE;
    ASSERT_EQ(command->IsActionFinished(&made, &truncation, &finished), S_OK);
    EXPECT_EQ(finished, VARIANT_TRUE);
    EXPECT_FALSE(made);
    EXPECT_EQ(truncation, -1);
    if (pass == 0) {
      gate.Open();
      // Polling again makes sense only when the worker has dealt with its answer, hence the wait.
      ASSERT_TRUE(AwaitWorkerGone(command.get()));
    }
  }
}

TEST_F(Queries, AFailedAsynchronousQueryIsReportedAsAFailure) {
  Open();
  // The server's code of a cancelled request is still a failure here.
  ServeResultFile("", ProductError(1153));
  CComPtr<ICommand2> command = NewCommand();
  command->put_CommandText(Arg(u"SELECT * FROM BUG"));
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(command->ExecuteQuery(10, &truncation, VARIANT_FALSE, &made), S_OK);
  // COM keeps error information per thread, so the worker's failure has to be handed over for the
  // description to show up in the polling thread.
  const Outcome outcome = Took(AwaitFinished(command.get(), made, truncation));
  EXPECT_EQ(outcome.hr, ProductError(1153));
  EXPECT_EQ(outcome.description, u"Failed to ask executation of query");
  EXPECT_FALSE(made);
  EXPECT_FALSE(link.Context()->LongOperationRunning());
  EXPECT_TRUE(AwaitWorkerGone(command.get()));
}

TEST_F(Queries, ASecondQueryLeavesTheFirstWorkerItsOwnState) {
  Open();
  Gate gate;
  // Set before the first query starts, because handlers on other threads read it without a lock.
  later = ResultText(kClosedBugs, 1);
  ServeResultFile(ResultText(kOpenBugs, 3), S_OK, &gate);
  CComPtr<ICommand2> command = NewCommand();
  command->put_CommandText(Arg(u"SELECT * FROM BUG"));
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(command->ExecuteQuery(10, &truncation, VARIANT_FALSE, &made), S_OK);
  ASSERT_TRUE(gate.AwaitArrival());
  // Runs while the first worker is still held. The poll must then give one row and status 1, not
  // the first query's two rows and 3.
  ASSERT_EQ(command->ExecuteQuery(10, &truncation, VARIANT_FALSE, &made), S_OK);
  ASSERT_EQ(AwaitFinished(command.get(), made, truncation), S_OK);
  EXPECT_EQ(RowCount(made.get()), 1);
  EXPECT_EQ(truncation, 1);

  // The first worker's late answer goes nowhere.
  gate.Open();
  ASSERT_TRUE(AwaitWorkerGone(command.get()));
  // A finished answer is not used up by the poll that fetched it: asking again gives the same row
  // count and truncation.
  ASSERT_EQ(AwaitFinished(command.get(), made, truncation), S_OK);
  EXPECT_EQ(RowCount(made.get()), 1);
  EXPECT_EQ(truncation, 1);
}

}  // namespace
}  // namespace qv::testing
