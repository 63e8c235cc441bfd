// The report managers of the loaded library against the loopback gateway:
// a report query cancelled while the server holds its answer, and the
// reports over business views, whose requests naming a project the
// account may not open the server refuses.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "client/idl/command.h"
#include "client/idl/excel_reports.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/gateway/excel_reports/excel_report_server.h"

namespace qv::testing {
namespace {

// Well below the gateway's own limit on a held answer (30 s), so that only
// a cancelled request lets the worker go in time.
constexpr auto kCancelLimit = std::chrono::seconds(15);
constexpr long long kReport = 7;

const gateway::QueryTable kByStatus{{{u"Status", 8, 40}, {u"Count", 3, 4}}, {{u"Open", u"3"}, {u"Closed", u"1"}}};

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class ExcelReportsGateway : public ConnectionSession {
 protected:
  template <class Face>
  CComPtr<Face> Manager(HRESULT (IQvConnection13::*getter)(IDispatch**)) {
    connection_ = Opened();
    CComPtr<IDispatch> made;
    if (connection_) {
      EXPECT_EQ((connection_.get()->*getter)(&made), S_OK);
    }
    CComPtr<Face> face;
    if (made) made->QueryInterface(IidOf<Face>(), reinterpret_cast<void**>(&face));
    return face;
  }

  // A query of the report's sheet "Summary" from the connection's manager.
  CComPtr<IExcelReportQuery> SummaryQuery(long long report = kReport) {
    if (!manager_) manager_ = Manager<IExcelReportManager>(&IQvConnection13::get_ExcelReportManager);
    CComPtr<IDispatch> made;
    if (manager_) {
      EXPECT_EQ(manager_->GetReportQueryExecutor(static_cast<LONG>(report), Bstr(u"Summary"), &made), S_OK);
    }
    CComPtr<IExcelReportQuery> query;
    if (made) made->QueryInterface(IID_IExcelReportQuery, reinterpret_cast<void**>(&query));
    return query;
  }

  CComPtr<IExcelReportManager> manager_;
  gateway::ExcelReportServer reports_{gateway_, [](long long id) { return id == kReport; },
                                      [](const gateway::GatewayRequest&, const std::u16string& project) {
                                        return project == u"SAMPLE-PROJECT";
                                      }};
  CComPtr<IQvConnection13> connection_;
};

TEST_F(ExcelReportsGateway, AReportQueryRunsAtTheServer) {
  reports_.AnswerSheet(u"Summary", kByStatus);
  CComPtr<IExcelReportQuery> query = SummaryQuery();
  ASSERT_TRUE(query);

  INT truncation = 0;
  CComPtr<IDispatch> rows;
  ASSERT_EQ(query->Execute(1, &truncation, VARIANT_TRUE, &rows), S_OK);
  CComPtr<IRecordset> recordset;
  ASSERT_EQ(rows->QueryInterface(IID_IRecordset, reinterpret_cast<void**>(&recordset)), S_OK);
  LONG count = 0;
  ASSERT_EQ(recordset->get_RecordCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(truncation, 1);

  // A report the project does not hold: the server's error file.
  CComPtr<IExcelReportQuery> missing = SummaryQuery(8);
  ASSERT_TRUE(missing);
  rows = nullptr;
  const Failure failure = Took(missing->Execute(0, &truncation, VARIANT_TRUE, &rows));
  EXPECT_EQ(failure.hr, ProductError(1105));
  EXPECT_EQ(failure.description, u"The analysis item does not exist.");

  const auto seen = reports_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) EXPECT_EQ(request.operation, u"StreamExcelReportQuery");
  EXPECT_EQ(ItemOf(seen[0].request, u"AI_ID"), u"7");
  EXPECT_EQ(ItemOf(seen[0].request, u"SHEET"), u"Summary");
  EXPECT_EQ(ItemOf(seen[0].request, u"LIMIT"), u"1");
}

// The worker must leave its request while the server still holds the
// answer: a cancel that reached only the query would keep it in the stream
// download until the gateway gives up on its gate.
TEST_F(ExcelReportsGateway, CancelStopsTheRunningQuery) {
  reports_.AnswerSheet(u"Summary", kByStatus);
  CComPtr<IExcelReportQuery> query = SummaryQuery();
  ASSERT_TRUE(query);
  INT truncation = 0;
  CComPtr<IDispatch> rows;
  reports_.HoldAnswersAt("report");
  ASSERT_EQ(query->Execute(0, &truncation, VARIANT_FALSE, &rows), S_OK);
  ASSERT_TRUE(gateway_.AwaitGateReached("report"));
  VARIANT_BOOL finished = VARIANT_TRUE;
  ASSERT_EQ(query->IsActionFinished(&rows, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_FALSE);
  ASSERT_EQ(query->Cancel(), S_OK);
  ASSERT_EQ(query->IsActionFinished(&rows, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(rows);
  EXPECT_EQ(truncation, -1);
  EXPECT_EQ(query->Cancel(), S_FALSE);
  // The gate stays shut: the worker can only be gone because its request
  // ended on the cancel.
  const auto limit = std::chrono::steady_clock::now() + kCancelLimit;
  while (References(query.get()) > 1 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_EQ(References(query.get()), 1u);
  gateway_.OpenGate("report");

  // The link serves the next run as before.
  reports_.HoldAnswersAt("");
  rows = nullptr;
  ASSERT_EQ(query->Execute(0, &truncation, VARIANT_TRUE, &rows), S_OK);
  EXPECT_TRUE(rows);
  EXPECT_EQ(reports_.Requests().size(), 2u);
}

// A run's cancel stops the run's own request only: another caller's
// request on the same connection, which the server holds while the run
// starts and is cancelled, still gets its answer.
TEST_F(ExcelReportsGateway, CancelLeavesAnotherCallersRequestAlone) {
  reports_.AnswerSheet(u"Summary", kByStatus);
  CComPtr<IExcelReportQuery> other = SummaryQuery();
  CComPtr<IExcelReportQuery> query = SummaryQuery();
  ASSERT_TRUE(other && query);
  reports_.HoldAnswersAt("report");
  HRESULT otherResult = E_UNEXPECTED;
  CComPtr<IDispatch> otherRows;
  std::thread caller([&other, &otherResult, &otherRows] {
    INT truncation = 0;
    otherResult = other->Execute(0, &truncation, VARIANT_TRUE, &otherRows);
  });
  // The other caller's request is the one the connection has at the server.
  const bool held = gateway_.AwaitGateReached("report");
  INT truncation = 0;
  CComPtr<IDispatch> rows;
  EXPECT_TRUE(held);
  EXPECT_EQ(query->Execute(0, &truncation, VARIANT_FALSE, &rows), S_OK);
  EXPECT_EQ(query->Cancel(), S_OK);
  gateway_.OpenGate("report");
  caller.join();
  EXPECT_EQ(otherResult, S_OK);
  EXPECT_TRUE(otherRows);
  const auto limit = std::chrono::steady_clock::now() + kCancelLimit;
  while (References(query.get()) > 1 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_EQ(References(query.get()), 1u);
  VARIANT_BOOL finished = VARIANT_FALSE;
  ASSERT_EQ(query->IsActionFinished(&rows, &truncation, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_FALSE(rows);
}

TEST_F(ExcelReportsGateway, BusinessViewsReportsOfTheProjectsTheAccountMayOpen) {
  reports_.AnswerBusinessViews(u"ExecuteDqlRequest", u"{RESULT_SET_METADATA:\"Name,Status\",HAS_ERROR:N}",
                               "<rows><row>Login</row></rows>");
  CComPtr<IBusinessViewsExcelReportManager2> manager =
      Manager<IBusinessViewsExcelReportManager2>(&IQvConnection13::get_BusinessViewsExcelReportManager);
  ASSERT_TRUE(manager);

  Bstr metadata, path;
  ASSERT_EQ(manager->ExecuteDqlOnRemoteProject(Bstr(u"SELECT Name FROM Defects"), 10, Bstr(u"SAMPLE-PROJECT"),
                                               metadata.Out(), path.Out()),
            S_OK);
  EXPECT_EQ(metadata.Text(), u"Name,Status");
  const std::string file = text::Utf16ToUtf8(path.Text());
  std::string content;
  std::getline(std::ifstream(file), content);
  EXPECT_EQ(content, "<rows><row>Login</row></rows>");
  std::filesystem::remove(file);

  // Another project: the server refuses, its message reaches the caller
  // and no file is left.
  const std::size_t before = reports_.Requests().size();
  const Failure refused = Took(manager->ExecuteDqlOnRemoteProject(Bstr(u"SELECT Name FROM Defects"), 10,
                                                                  Bstr(u"OTHER-PROJECT"), metadata.Out(), path.Out()));
  EXPECT_EQ(refused.hr, ProductError(1300));
  EXPECT_EQ(refused.description, u"You are not allowed to access this project.");
  EXPECT_EQ(path.Text(), u"");
  ASSERT_EQ(reports_.Requests().size(), before + 1);
  const Failure abort = Took(manager->AbortRemoteExcelReportGenerationTask(4, Bstr(u"OTHER-PROJECT")));
  EXPECT_EQ(abort.hr, ProductError(1300));

  // The connected project's own task needs no project id.
  reports_.AnswerBusinessViews(u"StartExecuteDqlRequest", u"{TASK_ID:31,RESULT_SET_METADATA:m}");
  LONG task = 0;
  ASSERT_EQ(manager->StartDqlExecution(Bstr(u"SELECT Name FROM Defects"), 10, metadata.Out(), &task), S_OK);
  EXPECT_EQ(task, 31);
  LONG preview = 0;
  ASSERT_EQ(manager->get_AutoPreviewMaxRows(&preview), S_OK);
  EXPECT_EQ(preview, 0);
}

}  // namespace
}  // namespace qv::testing
