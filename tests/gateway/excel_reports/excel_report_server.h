#pragma once
// The server's side of the Excel reports, with canned answers: no query
// text is ever run.
//
//   "StreamExcelReportQuery" (AI_ID, SHEET, LIMIT, PARAMS): the result file
//     of the sheet's table (FIELDS, DATA, EXEC_QUERY_STATUS), cut to LIMIT
//     rows when LIMIT is above 0 (status 1 then, else 0); an item the
//     project does not hold, or a sheet without a table, gets a file of ERROR_CODE
//     and ERROR_MSG, as the server writes its failures.
//   "StreamExcelReportTestQuery" (QUERY, ...): the table given for that
//     query text, else an error file.
//   The business-views operations: the answer record a test gives per
//     operation (an empty record without one), with the file given for the
//     downloads; a request naming a project (PROJECT_UID) the session's
//     user may not open is refused, as the server refuses it.
//
// Answers of the report queries can be held at a gate (Exchange's
// gateBeforeHeaders) for the tests of Cancel. Every request is kept.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/query/query_answers.h"

namespace qv::gateway {

class ExcelReportServer {
 public:
  // Whether the session of a request may open the project of that id.
  using ProjectAccess = std::function<bool(const GatewayRequest& request, const std::u16string& projectUid)>;

  // Whether the project holds the analysis item of that id.
  using ItemExists = std::function<bool(long long id)>;

  // The gateway outlives this object.
  ExcelReportServer(Gateway& gateway, ItemExists itemExists, ProjectAccess access);

  void AnswerSheet(std::u16string sheet, QueryTable table);
  void AnswerTestQuery(std::u16string query, QueryTable table);
  // Report query answers wait at this gate until the test opens it; an
  // empty name sends them at once again.
  void HoldAnswersAt(std::string gate);
  // The answer record of a business-views operation and, for the
  // downloads, the file's bytes.
  void AnswerBusinessViews(std::u16string operation, std::u16string record, std::string file = {});

  struct Seen {
    std::u16string operation;
    std::u16string request;
  };
  std::vector<Seen> Requests() const;

 private:
  Reply ReportQuery(const GatewayRequest& request, bool trial);
  Reply BusinessViews(const GatewayRequest& request, const std::u16string& operation);

  ItemExists itemExists_;
  ProjectAccess access_;
  mutable std::mutex lock_;
  std::map<std::u16string, QueryTable> sheets_;
  std::map<std::u16string, QueryTable> trials_;
  std::map<std::u16string, std::pair<std::u16string, std::string>> answers_;
  std::string gate_;
  std::vector<Seen> seen_;
};

}  // namespace qv::gateway
