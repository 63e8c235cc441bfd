/*
 * Answers the report and business-views requests of a gateway from tables and records that a test
 * sets beforehand. The constructor registers the handlers, which all end in ReportQuery or
 * BusinessViews. Both note the request and copy the canned answer while holding lock_, then build
 * the reply from the copy without it, so a test may change answers while requests are being
 * served. Report queries report a missing item, sheet or query inside a result file, whereas a
 * malformed request or a refused project gets an error answer.
 */
#include "tests/gateway/excel_reports/excel_report_server.h"

#include <cstdint>

#include "client/core/records/frec.h"
#include "platform/text/utf.h"

namespace qv::gateway {
namespace {

// The sum is above the range of a signed 32-bit number, so the cast makes it negative before it is
// widened: 0x80040000 + 1300 becomes -2147220204, not 2147747092.
constexpr long long kNoAccess = static_cast<std::int32_t>(0x80040000u + 1300);
constexpr long long kBadRequest = static_cast<std::int32_t>(0x80040000u + 1002);

const char16_t* const kBusinessViewsOperations[] = {
    u"ExecuteDqlRequest",
    u"StartExecuteDqlRequest",
    u"DownloadResultDataFileRequest",
    u"ExecuteConfigurationRequest",
    u"StartExecuteConfigurationRequest",
    u"TranslateConfigurationToDqlRequest",
    u"ValidateExcelReportDqlRequest",
    u"GetAutoPreviewMaxRowsRequest",
    u"AbortExcelReportExecution",
    u"GetExcelReportExecutionTaskDetails",
    u"DeclineDownloadExcelReportResultFile",
    u"GetDqlExecutionMetadataRequest",
    u"GetConfigurationExecutionMetadataRequest",
};

// These operations send a file beside the answer record; the rest send the record alone.
bool IsDownload(const std::u16string& operation) {
  return operation == u"ExecuteDqlRequest" || operation == u"ExecuteConfigurationRequest" ||
         operation == u"DownloadResultDataFileRequest";
}

// The failure travels as the text of an ordinary result file, so the client finds it by reading
// ERROR_CODE and ERROR_MSG there.
Exchange ErrorFile(long code, const std::u16string& message) {
  return QueryResultFileOfText(
      text::Utf16ToUtf8(RecordOf({{u"ERROR_CODE", text::Utf8ToUtf16(std::to_string(code))}, {u"ERROR_MSG", message}})));
}

}  // namespace

ExcelReportServer::ExcelReportServer(Gateway& gateway, ItemExists itemExists, ProjectAccess access)
    : itemExists_(std::move(itemExists)), access_(std::move(access)) {
  gateway.Handle(u"StreamExcelReportQuery", [this](const GatewayRequest& r) { return ReportQuery(r, false); });
  gateway.Handle(u"StreamExcelReportTestQuery", [this](const GatewayRequest& r) { return ReportQuery(r, true); });
  for (const char16_t* operation : kBusinessViewsOperations) {
    const std::u16string name = operation;
    gateway.Handle(name, [this, name](const GatewayRequest& r) { return BusinessViews(r, name); });
  }
}

void ExcelReportServer::AnswerSheet(std::u16string sheet, QueryTable table) {
  const std::lock_guard guard(lock_);
  sheets_[std::move(sheet)] = std::move(table);
}

void ExcelReportServer::AnswerTestQuery(std::u16string query, QueryTable table) {
  const std::lock_guard guard(lock_);
  trials_[std::move(query)] = std::move(table);
}

// ReportQuery copies the gate's name for each request, so a change applies to requests that come
// later and not to answers already made.
void ExcelReportServer::HoldAnswersAt(std::string gate) {
  const std::lock_guard guard(lock_);
  gate_ = std::move(gate);
}

void ExcelReportServer::AnswerBusinessViews(std::u16string operation, std::u16string record, std::string file) {
  const std::lock_guard guard(lock_);
  answers_[std::move(operation)] = {std::move(record), std::move(file)};
}

std::vector<ExcelReportServer::Seen> ExcelReportServer::Requests() const {
  const std::lock_guard guard(lock_);
  return seen_;
}

Reply ExcelReportServer::ReportQuery(const GatewayRequest& request, bool trial) {
  if (!request.call) return Answer::Error(kBadRequest, u"The request cannot be served.");
  const std::u16string text = request.call->TextInput(0);
  CFrec record{CBstr(text)};
  if (record.ReadRecord() != 1) return Answer::Error(kBadRequest, u"The request cannot be served.");
  std::optional<QueryTable> table;
  std::u16string missing;
  std::string gate;
  // Asked before lock_ is taken, so the test's callback does not run under it. A test query names
  // no item to look for and skips the question.
  const bool itemFound = trial || itemExists_(record.GetLong(u"AI_ID"));
  {
    const std::lock_guard guard(lock_);
    seen_.push_back({request.call->function, text});
    gate = gate_;
    if (trial) {
      const auto found = trials_.find(record.Get(u"QUERY").Str());
      if (found != trials_.end()) table = found->second;
      else missing = u"The query cannot be run.";
    } else if (!itemFound) {
      missing = u"The analysis item does not exist.";
    } else {
      const auto found = sheets_.find(record.Get(u"SHEET").Str());
      // A copy, so cutting the rows to LIMIT below leaves the test's table whole for the next
      // request.
      if (found != sheets_.end()) table = found->second;
      else missing = u"The report has no sheet of that name.";
    }
  }
  Exchange exchange = table ? Exchange() : ErrorFile(1105, missing);
  if (table) {
    const long limit = record.GetLong(u"LIMIT");
    long status = 0;
    // With LIMIT 10, a table of 25 rows is cut to 10 and gets status 1; one of exactly 10 rows is
    // sent whole with status 0.
    if (limit > 0 && table->rows.size() > static_cast<std::size_t>(limit)) {
      table->rows.resize(static_cast<std::size_t>(limit));
      status = 1;
    }
    exchange = QueryResultFile(*table, status);
  }
  // Set for error files too, so a failing query is held at the gate like any other.
  exchange.gateBeforeHeaders = gate;
  return Reply(std::move(exchange));
}

Reply ExcelReportServer::BusinessViews(const GatewayRequest& request, const std::u16string& operation) {
  if (!request.call) return Answer::Error(kBadRequest, u"The request cannot be served.");
  const std::u16string text = request.call->TextInput(0);
  std::pair<std::u16string, std::string> answer{u"{}", {}};
  {
    const std::lock_guard guard(lock_);
    // Noted before the project is checked, so Requests also shows the requests that are refused
    // below.
    seen_.push_back({operation, text});
    const auto found = answers_.find(operation);
    if (found != answers_.end()) answer = found->second;
  }
  CFrec record{CBstr(text)};
  // ReadRecord has to come first, as it loads the fields that Exists and Get look at.
  if (record.ReadRecord() == 1 && record.Exists(u"PROJECT_UID") &&
      !access_(request, record.Get(u"PROJECT_UID").Str())) {
    return Answer::Error(kNoAccess, u"You are not allowed to access this project.");
  }
  if (!IsDownload(operation)) return Answer().Text(answer.first);
  // The file can only be attached to an Exchange, so the text answer is turned into one first. A
  // download without a given answer carries an empty file.
  Exchange exchange = Answer().Text(answer.first).ToExchange();
  exchange.file = FilePart::Bytes(answer.second);
  return Reply(std::move(exchange));
}

}  // namespace qv::gateway
