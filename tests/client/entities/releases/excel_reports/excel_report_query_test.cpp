// The queries of Excel reports: the request each run sends, the result
// file read into a record set (and let go), its failures, and the runs on
// a worker thread that Cancel and IsActionFinished meet while it waits.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "platform/text/utf.h"
#include "tests/client/support/answer_gate.h"
#include "tests/client/entities/releases/excel_reports/excel_fixture.h"
#include "tests/gateway/query/query_answers.h"

namespace qv::testing {
namespace {

using gateway::QueryTable;

// A real-time bound only against a test that would otherwise hang.
constexpr auto kHangLimit = std::chrono::seconds(30);

using Gate = AnswerGate;

// Three rows here against the single row of kOneRow let a test tell from the row count alone which
// answer a record set was read from.
const QueryTable kByStatus{{{u"Status", 8, 40}, {u"Count", 3, 4}}, {{u"Open", u"4"}, {u"Closed", u"9"}, {u"New", u"1"}}};
const QueryTable kOneRow{{{u"Owner", 8, 40}}, {{u"bob"}}};

// Builds the bytes of a result file: one record with the columns under FIELDS and the rows under
// DATA, turned into UTF-8 at the end. Without `truncation` the EXEC_QUERY_STATUS entry is left out
// altogether, which a run reports as -1; with 2 the entry reads "2" and the run reports 2.
std::string ResultText(const QueryTable& table, std::optional<long> truncation = std::nullopt) {
  std::vector<std::pair<std::u16string, std::u16string>> items{{u"FIELDS", gateway::ColumnsText(table)},
                                                                {u"DATA", gateway::RowsText(table)}};
  if (truncation) items.emplace_back(u"EXEC_QUERY_STATUS", text::Utf8ToUtf16(std::to_string(*truncation)));
  return text::Utf16ToUtf8(gateway::RecordOf(items));
}

// Release returns the count that is left, so the pair gives the count as it was before the call
// and changes nothing. An object held by the test's pointer alone yields 1. Another thread may
// change the count right after, so the waiting tests ask in a loop.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class ExcelQueries : public ExcelFixture {
 protected:
  struct Seen {
    std::u16string operation;
    std::u16string request;
    std::u16string timeout;
    std::string path;
  };

  // The server writes `content` into the result file; `gate`, when given,
  // holds the first call, whose answer is `content`; later calls write
  // `later`.
  void Serve(std::string content, HRESULT result = S_OK, const char16_t* message = nullptr, Gate* gate = nullptr) {
    // The handler copies `content` but keeps `message` and `gate` as plain pointers, so both must
    // outlive every call. The tests pass string literals and a local gate, and wait for the worker
    // to be gone before that gate goes out of scope.
    QV_FAKE_SERVER_ON(fake, GenericStreamDownloadCallWithAlternativeTimeout,
                      [this, content, result, message, gate](BSTR operation, BSTR request, BSTR file, BSTR timeout,
                                                             BSTR*) {
                        const std::string path = text::Utf16ToUtf8(Text(file));
                        bool first = false;
                        {
                          // The call may come from a worker while the test thread reads through
                          // Requests(). The lock ends with this block, before the gate: held any
                          // longer, it would block Requests() and a second run's call for as long
                          // as the first one waits.
                          const std::lock_guard lock(seenLock);
                          first = seen.empty();
                          seen.push_back({Text(operation), Text(request), Text(timeout), path});
                        }
                        if (gate && first) gate->Arrive();
                        if (FAILED(result)) {
                          // Clears the thread's error object first, so that a failure without a
                          // message carries no text left from an earlier call. The case "failed
                          // call without text" rests on this: the query must then supply its own
                          // description.
                          SetErrorInfo(0, nullptr);
                          if (message) Global::MakeError(result, message, GUID_NULL, GUID_NULL);
                          return result;
                        }
                        // The stream is a temporary, destroyed at the end of this statement, so
                        // the file is flushed and closed before the query is told S_OK and reads
                        // it. `later` is written only when a gate is given and this is not the
                        // first call.
                        std::ofstream(path, std::ios::binary | std::ios::trunc) << (gate && !first ? later : content);
                        return S_OK;
                      });
  }

  // Uses EXPECT because a function that returns a value cannot hold a fatal assertion. A failed
  // step leaves the pointer empty, and callers check the result with ASSERT_TRUE before using it.
  CComPtr<IExcelReportQuery> ReportQuery(LONG item = 7, const char16_t* sheet = u"Sheet1") {
    CComPtr<IExcelReportManager> manager = Manager<IExcelReportManager>(u"CExcelReportManager");
    CComPtr<IDispatch> made;
    if (manager) {
      EXPECT_EQ(manager->GetReportQueryExecutor(item, Arg(sheet), &made), S_OK);
    }
    CComPtr<IExcelReportQuery> query;
    if (made) made->QueryInterface(IID_IExcelReportQuery, reinterpret_cast<void**>(&query));
    return query;
  }

  // Polls until the worker's answer is stored.
  static HRESULT AwaitFinished(IExcelReportQuery* query, CComPtr<IDispatch>& recordset, INT& truncation) {
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    for (;;) {
      VARIANT_BOOL finished = VARIANT_FALSE;
      // Empties the slot before each poll, so that the pointer the call writes never overwrites a
      // reference still held.
      recordset = nullptr;
      const HRESULT hr = query->IsActionFinished(&recordset, &truncation, &finished);
      // At the time limit the last result is returned although nothing has finished. The caller's
      // checks on rows or on the error then fail, where an endless loop would hang the whole test
      // program.
      if (finished != VARIANT_FALSE || std::chrono::steady_clock::now() > limit) return hr;
      std::this_thread::yield();
    }
  }
  static bool AwaitWorkerGone(IExcelReportQuery* query) {
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    // A worker keeps its query alive with a reference of its own, so a count above 1 means that
    // one is still running. The caller must hold exactly one pointer to the query, or this waits
    // until the limit and returns false.
    while (References(query) > 1)
      if (std::chrono::steady_clock::now() > limit) return false;
      else std::this_thread::yield();
    return true;
  }

  static std::vector<std::u16string> Columns(IDispatch* object) {
    std::vector<std::u16string> names;
    CComPtr<IRecordset> rs = AsRecordset(object);
    LONG count = 0;
    // An object that is no record set gives an empty list, which the comparison in the test
    // reports as a mismatch.
    if (!rs || FAILED(rs->get_ColCount(&count))) return names;
    for (LONG i = 0; i < count; ++i) {
      Arg name;
      rs->get_ColName(i, name.Out());
      names.push_back(name.Str());
    }
    return names;
  }
  static LONG RowCount(IDispatch* object) {
    // Starts at -1 so that a missing record set is not taken for one without rows, which gives 0.
    LONG count = -1;
    if (CComPtr<IRecordset> rs = AsRecordset(object)) rs->get_RecordCount(&count);
    return count;
  }

  std::vector<Seen> Requests() {
    // Returns a copy made under the lock. Tests read `seen` directly only where no worker can be
    // adding to it: after a synchronous run.
    const std::lock_guard lock(seenLock);
    return seen;
  }

  // Guards `seen` alone. `later` is read by the handler without a lock, so it must be set before
  // the first run starts.
  std::mutex seenLock;
  std::vector<Seen> seen;
  std::string later;
};

TEST_F(ExcelQueries, TheManagersNeedTheirCreators) {
  RemoveExcelReportManagers();
  for (const char16_t* objectClass : {u"CExcelReportManager", u"CBusinessViewsExcelReportManager"}) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(CreateConnectionObject(objectClass, CConnectionObjectArgs{link, nullptr, {}}, &made),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(made);
  }
  // Puts the creators back, so that the fixture's destructor finds them installed as it does after
  // the other tests.
  InstallExcelReportManagers();
}

TEST_F(ExcelQueries, ASynchronousRunSendsItsRequestAndReadsTheFileIntoARecordSet) {
  Open();
  for (const std::optional<long> status : {std::optional<long>(2), std::optional<long>()}) {
    // The rounds share one fixture; without this the second round would find two requests and
    // check the first round's.
    seen.clear();
    Serve(ResultText(kByStatus, status));
    CComPtr<IExcelReportQuery> query = ReportQuery(7, u"Defects");
    ASSERT_TRUE(query);
    // 99 is neither of the expected values, 2 and -1, so a run that left the argument alone would
    // be noticed.
    INT truncation = 99;
    CComPtr<IDispatch> made;
    ASSERT_EQ(query->Execute(500, &truncation, VARIANT_TRUE, &made), S_OK);
    EXPECT_EQ(truncation, status ? *status : -1);
    EXPECT_EQ(Columns(made.get()), (std::vector<std::u16string>{u"Status", u"Count"}));
    EXPECT_EQ(RowCount(made.get()), 3);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].operation, u"StreamExcelReportQuery");
    EXPECT_EQ(seen[0].timeout, u"EXCEL_REPORT_CONNECTION_TIMEOUT");
    using Entry = std::pair<std::u16string, std::u16string>;
    // The entries are compared in order, and PARAMS is sent even when no parameter was set, with
    // an empty value.
    EXPECT_EQ(Entries(seen[0].request), (std::vector<Entry>{{u"AI_ID", u"7"}, {u"SHEET", u"Defects"},
                                                             {u"LIMIT", u"500"}, {u"PARAMS", u""}}));
    // The project's data leaves nothing behind, file nor folder.
    const std::filesystem::path path(seen[0].path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
    // Nothing is pending after a synchronous run.
    VARIANT_BOOL finished = VARIANT_FALSE;
    CComPtr<IDispatch> none;
    EXPECT_EQ(query->IsActionFinished(&none, &truncation, &finished), S_OK);
    EXPECT_EQ(finished, VARIANT_TRUE);
    EXPECT_FALSE(none);
  }
}

TEST_F(ExcelQueries, ParametersTravelByNameAndOnlyInParams) {
  Open();
  Serve(ResultText(kOneRow));
  CComPtr<IExcelReportManager> manager = Manager<IExcelReportManager>(u"CExcelReportManager");
  ASSERT_TRUE(manager);
  const std::u16string text = u"SELECT BG_OWNER FROM BUG WHERE BG_OWNER = @Owner@";
  CComPtr<IDispatch> made;
  ASSERT_EQ(manager->GetTestQueryExecutor(Arg(text), &made), S_OK);
  CComPtr<IExcelReportQuery> query;
  ASSERT_EQ(made->QueryInterface(IID_IExcelReportQuery, reinterpret_cast<void**>(&query)), S_OK);
  // Owner is set twice, as "Owner" with a and as "OWNER" with b. Names match without regard to
  // case, so the second call replaces the value, and two parameters are listed, not three.
  ASSERT_EQ(query->SetParamValue(Arg(u"Owner"), Arg(u"a")), S_OK);
  // A value full of quotes must arrive unchanged under PARAMS, while QUERY still carries the text
  // with its @Owner@ mark: values are not written into the query text.
  ASSERT_EQ(query->SetParamValue(Arg(u"Area"), Arg(u"x' OR '1'='1")), S_OK);
  ASSERT_EQ(query->SetParamValue(Arg(u"OWNER"), Arg(u"b")), S_OK);
  INT truncation = 0;
  CComPtr<IDispatch> rs;
  ASSERT_EQ(query->Execute(10, &truncation, VARIANT_TRUE, &rs), S_OK);
  EXPECT_EQ(RowCount(rs.get()), 1);

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].operation, u"StreamExcelReportTestQuery");
  const auto entries = Entries(seen[0].request);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::u16string, std::u16string>{u"QUERY", text}));
  EXPECT_EQ(entries[1].first, u"LIMIT");
  EXPECT_EQ(entries[2].first, u"PARAMS");
  // One record per parameter, in name order; Owner keeps its first spelling.
  CFrec params{CBstr(entries[2].second)};
  std::vector<std::pair<std::u16string, std::u16string>> listed;
  while (params.ReadRecord() == 1) listed.emplace_back(params.Get(u"NAME").Str(), params.Get(u"VALUE").Str());
  EXPECT_EQ(listed, (std::vector<std::pair<std::u16string, std::u16string>>{{u"Area", u"x' OR '1'='1"},
                                                                            {u"Owner", u"b"}}));
}

TEST_F(ExcelQueries, FailuresOfTheRunAndOfItsResultFile) {
  // In the first four cases the download itself succeeds and the failure has to be found in the
  // file's content; in the last two the call fails and no file is written. An error record without
  // a code becomes ProductError(0) and keeps its message.
  const struct {
    const char* name;
    std::string content;
    HRESULT serverResult;
    const char16_t* serverMessage;
    HRESULT result;
    std::u16string description;
  } cases[] = {
      {"server error", R"({ERROR_CODE:2045,ERROR_MSG:m})", S_OK, nullptr, ProductError(2045), u"m"},
      {"server error without code", R"({ERROR_MSG:boom})", S_OK, nullptr, ProductError(0), u"boom"},
      {"no record", "<html>busy</html>", S_OK, nullptr, ProductError(1002), u"Returned result is not valid FREC"},
      {"empty file", "", S_OK, nullptr, ProductError(1002), u"Returned result is not valid FREC"},
      {"failed call with the server's text", "", ProductError(1105), u"Sheet not found", ProductError(1105),
       u"Sheet not found"},
      {"failed call without text", "", ProductError(1106), nullptr, ProductError(1106),
       u"Failed to ask execution of query"},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    Serve(c.content, c.serverResult, c.serverMessage);
    CComPtr<IExcelReportQuery> query = ReportQuery();
    ASSERT_TRUE(query);
    INT truncation = 7;
    CComPtr<IDispatch> made;
    const Outcome outcome = Took(query->Execute(0, &truncation, VARIANT_TRUE, &made));
    EXPECT_EQ(outcome.hr, c.result);
    EXPECT_EQ(outcome.description, c.description);
    EXPECT_FALSE(made);
    // Set to 7 before the run: a failed run resets the value to -1 and does not leave the caller's
    // number standing.
    EXPECT_EQ(truncation, -1);
    ASSERT_EQ(seen.size(), 1u);
    // The folder made for the result file must go on the failing paths as well, including those
    // where the server never wrote a file into it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(seen[0].path).parent_path()));
  }
}

TEST_F(ExcelQueries, PollingWithoutARunAndNullSlots) {
  Open();
  CComPtr<IExcelReportQuery> query = ReportQuery();
  ASSERT_TRUE(query);
  EXPECT_EQ(query->Cancel(), S_FALSE);
  CComPtr<IDispatch> made;
  INT truncation = 5;
  VARIANT_BOOL finished = VARIANT_FALSE;
  EXPECT_EQ(query->IsActionFinished(&made, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(made);
  // With no run to report, the poll leaves the truncation argument as it was, here 5.
  EXPECT_EQ(truncation, 5);
  // The finished flag and the record set slot are required. The truncation slot is optional for a
  // poll, as the asynchronous test below shows by passing null.
  EXPECT_EQ(query->IsActionFinished(&made, &truncation, nullptr), E_POINTER);
  EXPECT_EQ(query->IsActionFinished(nullptr, &truncation, &finished), E_POINTER);
  EXPECT_EQ(query->Execute(0, &truncation, VARIANT_TRUE, nullptr), E_POINTER);
}

TEST_F(ExcelQueries, AnAsynchronousRunIsHandedOutOnce) {
  Open();
  Gate gate;
  Serve(ResultText(kByStatus, 1), S_OK, nullptr, &gate);
  CComPtr<IExcelReportQuery> query = ReportQuery();
  ASSERT_TRUE(query);
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(query->Execute(10, &truncation, VARIANT_FALSE, &made), S_OK);
  EXPECT_FALSE(made);
  // Once the call has arrived the worker is known to be waiting inside the download, so the checks
  // up to gate.Open() do not depend on timing.
  ASSERT_TRUE(gate.AwaitArrival());
  EXPECT_TRUE(link.Context()->LongOperationRunning());
  // The poll answers while the worker waits for the server.
  VARIANT_BOOL finished = VARIANT_TRUE;
  ASSERT_EQ(query->IsActionFinished(&made, nullptr, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_FALSE);
  EXPECT_FALSE(made);

  gate.Open();
  ASSERT_EQ(AwaitFinished(query.get(), made, truncation), S_OK);
  EXPECT_EQ(RowCount(made.get()), 3);
  EXPECT_EQ(truncation, 1);
  EXPECT_FALSE(link.Context()->LongOperationRunning());
  // Handed out: a second poll finds nothing.
  CComPtr<IDispatch> again;
  // 42 must survive the second poll: the first one took the answer with its truncation of 1, and
  // there is nothing left to report.
  truncation = 42;
  ASSERT_EQ(query->IsActionFinished(&again, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(again);
  EXPECT_EQ(truncation, 42);
  // The gate is a local of this test and the worker may still be leaving it, so the test must not
  // return before the worker has dropped its reference.
  ASSERT_TRUE(AwaitWorkerGone(query.get()));
}

TEST_F(ExcelQueries, CancelEndsTheRunAndDropsTheLateAnswer) {
  Open();
  Gate gate;
  int cancels = 0;
  // The run's copy of the link is this same fake, so a cancel sent through the copy is counted
  // here too.
  QV_FAKE_SERVER_ON(fake, CancelRequest, [&cancels]() {
    ++cancels;
    return S_OK;
  });
  // The server answers the cancelled request with its cancellation code.
  Serve("", ProductError(1153), u"Request cancelled", &gate);
  CComPtr<IExcelReportQuery> query = ReportQuery();
  ASSERT_TRUE(query);
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(query->Execute(10, &truncation, VARIANT_FALSE, &made), S_OK);
  ASSERT_TRUE(gate.AwaitArrival());
  ASSERT_EQ(query->Cancel(), S_OK);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(query->Cancel(), S_FALSE);
  gate.Open();
  // Waits for the worker before polling. Polled earlier, the query could look empty merely because
  // the late answer had not come in yet.
  ASSERT_TRUE(AwaitWorkerGone(query.get()));
  VARIANT_BOOL finished = VARIANT_FALSE;
  ASSERT_EQ(query->IsActionFinished(&made, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(made);
  EXPECT_EQ(truncation, -1);
}

TEST_F(ExcelQueries, AFailedAsynchronousRunIsAFailure) {
  Open();
  // The server's code of a cancelled request stays a failure when nobody
  // cancelled the run.
  Serve("", ProductError(1153), u"Request cancelled");
  CComPtr<IExcelReportQuery> query = ReportQuery();
  ASSERT_TRUE(query);
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(query->Execute(10, &truncation, VARIANT_FALSE, &made), S_OK);
  // COM keeps error information per thread, and the server's text was set on the worker's. Reading
  // it here shows that the query stored it with the result and set it again for the thread that
  // polls.
  const Outcome outcome = Took(AwaitFinished(query.get(), made, truncation));
  EXPECT_EQ(outcome.hr, ProductError(1153));
  EXPECT_EQ(outcome.description, u"Request cancelled");
  EXPECT_FALSE(made);
  EXPECT_TRUE(AwaitWorkerGone(query.get()));
}

TEST_F(ExcelQueries, AnEarlierRunNeverStoresItsRowsInALaterOne) {
  Open();
  Gate gate;
  // The two answers differ in both values: one row with truncation 0 for the second run, three
  // rows with truncation 3 for the first. A mix-up shows in either check.
  later = ResultText(kOneRow, 0);
  Serve(ResultText(kByStatus, 3), S_OK, nullptr, &gate);
  CComPtr<IExcelReportQuery> query = ReportQuery();
  ASSERT_TRUE(query);
  INT truncation = 0;
  CComPtr<IDispatch> made;
  ASSERT_EQ(query->Execute(10, &truncation, VARIANT_FALSE, &made), S_OK);
  // The first run must have reached the server before the second starts, or the second run's call
  // could be the one that counts as first and is held.
  ASSERT_TRUE(gate.AwaitArrival());
  ASSERT_EQ(query->Execute(10, &truncation, VARIANT_FALSE, &made), S_OK);
  // The second run's worker passes the held first one.
  const auto limit = std::chrono::steady_clock::now() + kHangLimit;
  while (Requests().size() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_EQ(AwaitFinished(query.get(), made, truncation), S_OK);
  EXPECT_EQ(RowCount(made.get()), 1);
  EXPECT_EQ(truncation, 0);

  gate.Open();
  // Both workers must be gone, so that the first run's three rows have had their chance to be
  // stored before the last poll shows that they were dropped.
  ASSERT_TRUE(AwaitWorkerGone(query.get()));
  CComPtr<IDispatch> none;
  VARIANT_BOOL finished = VARIANT_FALSE;
  ASSERT_EQ(query->IsActionFinished(&none, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace qv::testing
