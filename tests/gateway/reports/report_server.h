#pragma once
// The server's side of report generation, over the project store:
//
//   The tables TASKS (TASK_STATE, TASK_CONTEXT, TASK_VER_STAMP), TASKS_LOG
//   (TASKL_TASK_ID, TASKL_TYPE), REPORT_USER_TEMPLATES (RUT_FILENAME,
//   RUT_OWNER_ID, RUT_FIELD_LIST, RUT_TYPE) and REPORT_TO_RPT_LINKS
//   (RRPT_AI_ID, RRPT_RPT_ID), served through the simple-key requests
//   (ReportSimpleKeyTables).
//   "StartGenerateCompressedReportTask", "StartGeneratePreviewCompressedReportTask"
//     and "StartGenerateSnapshotReportTask" (ID of a report the project
//     holds, or a CONFIGURATION that is not empty): a new task, "Running",
//     with one log entry ("Info"); the answer is its TASK_ID.
//   A running task moves on each time the client reads the tasks: the
//     first read finds it "Running", the next one "Finished" with the
//     report's file name in TASK_CONTEXT. So polling takes a fixed number
//     of reads, never time. A task the client set to another state is not
//     finished.
//   "DownloadReport" (FILE_NAME): the file of a finished task;
//     "DeclineDownloadReport" (FILE_NAME) lets it go. A name the server does
//     not hold is "not found".
//   "UploadReportTemplate" (ID, Type "PROJECT_TEMPLATE" or "USER_TEMPLATE";
//     a user template's row must exist) keeps the file;
//     "DownloadReportTemplate" (ID, Type) hands it back.
//   "DownloadTemplateCreator" (an empty request): the creator's file.
//
// FailOperation makes every call of an operation fail with the code and
// message given, as the server fails; AnswerNoRecord makes the start
// operations answer without a record. Every request is kept. All state
// changes run under the entity requests' lock.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

std::vector<TableSchema> ReportTableSchemas();

class ReportServer {
 public:
  // Whether the project holds a report of that id (an analysis item or a
  // dashboard page).
  using ReportExists = std::function<bool(ProjectStore& store, long long id)>;

  // The gateway and the requests outlive this object.
  ReportServer(Gateway& gateway, EntityRequests& requests, ReportExists exists);

  // The simple-key declarations of ReportTableSchemas' tables, the tasks
  // moving on as above.
  std::vector<SimpleKeyTable> ReportSimpleKeyTables();

  // Every later call of the operation fails so; an empty message lets it
  // work again.
  void FailOperation(std::u16string operation, long long code, std::u16string message);
  void AnswerNoRecord(bool none);

  // The bytes the server keeps as a template's file (kind
  // "PROJECT_TEMPLATE" or "USER_TEMPLATE"); nullopt for none.
  std::optional<std::string> TemplateFile(const std::u16string& kind, long long id);
  void KeepTemplateFile(const std::u16string& kind, long long id, std::string bytes);
  // The report files the server holds, by name.
  std::vector<std::u16string> ReportFiles();
  // The bytes of the template creator.
  static std::string CreatorFile();

  struct Seen {
    std::u16string operation;
    std::u16string request;
  };
  std::vector<Seen> Requests();

 private:
  Reply Start(const GatewayRequest& request, const std::u16string& operation);
  Reply Download(const GatewayRequest& request);
  Reply Decline(const GatewayRequest& request);
  Reply UploadTemplate(const GatewayRequest& request);
  Reply DownloadTemplate(const GatewayRequest& request);
  Reply DownloadCreator(const GatewayRequest& request);
  // The failure set for the operation, noting the request; nullopt for
  // none. Under the requests' lock.
  std::optional<Reply> Noted(const GatewayRequest& request, const std::u16string& operation);
  void MoveTasksOn(ProjectStore& store);

  struct Task {
    std::u16string fileName;
    std::string bytes;
    bool finished = false;
  };

  EntityRequests& requests_;
  ReportExists exists_;
  // All below under the requests' lock (Update, or a read of the tasks).
  std::map<long long, Task> tasks_;
  std::map<std::u16string, std::string> reports_;
  std::map<std::pair<std::u16string, long long>, std::string> templates_;
  std::map<std::u16string, std::pair<long long, std::u16string>> failures_;
  bool noRecord_ = false;
  std::vector<Seen> seen_;
};

}  // namespace qv::gateway
