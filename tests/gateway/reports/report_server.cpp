/*
 * Plays the report server for tests, with task rows in the project store and file bytes in maps
 * held by the object. Start inserts a running task and keeps its bytes aside; reads of TASKS drive
 * MoveTasksOn, which finishes the task and publishes the bytes under a file name, where Download
 * finds them and Decline drops them. The request handlers run through Locked and begin with Noted,
 * so one lock covers the store and the maps, and a call that is made to fail is recorded too. The
 * accessors for tests take the same lock through Update.
 */
#include "tests/gateway/reports/report_server.h"

#include <exception>

#include "client/core/records/frec.h"
#include "platform/text/utf.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// These share Start, which writes the operation's name into the report's bytes, so a test can tell
// from a file which operation made it.
const char16_t* const kStartOperations[] = {
    u"StartGenerateCompressedReportTask",
    u"StartGeneratePreviewCompressedReportTask",
    u"StartGenerateSnapshotReportTask",
};

Reply NotFoundError() { return Answer::Error(kNoSuchObjectError, u"The object does not exist."); }
Reply BadRequestError() { return Answer::Error(kBadRequestError, u"The request cannot be served."); }

Reply FileAnswer(const std::string& bytes) {
  Exchange exchange = Answer().Text(u"").ToExchange();
  exchange.file = FilePart::Bytes(bytes);
  return Reply(std::move(exchange));
}

}  // namespace

// Start and MoveTasksOn write these columns by name, so a column renamed here has to be renamed
// there as well.
std::vector<TableSchema> ReportTableSchemas() {
  const ColumnType text = ColumnType::kText;
  const ColumnType number = ColumnType::kNumber;
  return {
      {u"TASKS", u"TASK_ID", {{u"TASK_STATE", text}, {u"TASK_CONTEXT", text}, {u"TASK_VER_STAMP", number}}, u"",
       u"TASK_VER_STAMP"},
      {u"TASKS_LOG", u"TASKL_ID", {{u"TASKL_TASK_ID", number}, {u"TASKL_TYPE", text}}, u"TASKL_TASK_ID", u""},
      {u"REPORT_USER_TEMPLATES",
       u"RUT_ID",
       {{u"RUT_FILENAME", text}, {u"RUT_OWNER_ID", number}, {u"RUT_FIELD_LIST", text}, {u"RUT_TYPE", text}},
       u"",
       u""},
      {u"REPORT_TO_RPT_LINKS", u"RRPT_ID", {{u"RRPT_AI_ID", number}, {u"RRPT_RPT_ID", number}}, u"", u""},
  };
}

ReportServer::ReportServer(Gateway& gateway, EntityRequests& requests, ReportExists exists)
    : requests_(requests), exists_(std::move(exists)) {
  for (const char16_t* operation : kStartOperations) {
    const std::u16string name = operation;
    // Each handler owns a copy of its name, because Start takes a reference and the loop's string
    // is gone by the time a request arrives.
    gateway.Handle(name, [this, name](const GatewayRequest& r) { return Start(r, name); });
  }
  gateway.Handle(u"DownloadReport", [this](const GatewayRequest& r) { return Download(r); });
  gateway.Handle(u"DeclineDownloadReport", [this](const GatewayRequest& r) { return Decline(r); });
  gateway.Handle(u"UploadReportTemplate", [this](const GatewayRequest& r) { return UploadTemplate(r); });
  gateway.Handle(u"DownloadReportTemplate", [this](const GatewayRequest& r) { return DownloadTemplate(r); });
  gateway.Handle(u"DownloadTemplateCreator", [this](const GatewayRequest& r) { return DownloadCreator(r); });
}

std::vector<SimpleKeyTable> ReportServer::ReportSimpleKeyTables() {
  std::vector<SimpleKeyTable> served{
      {u"TASKS", u"", u""},
      {u"TASKS_LOG", u"TASKL_TASK_ID", u""},
      {u"REPORT_USER_TEMPLATES", u"", u""},
      {u"REPORT_TO_RPT_LINKS", u"", u""},
  };
  // The indexes here and below follow the order of the list above: 0 is TASKS, 1 is TASKS_LOG. The
  // hook keeps a pointer to this object, so the tables may be read only while it lives.
  served[0].beforeRead = [this](ProjectStore& store) { MoveTasksOn(store); };
  served[1].ownerTable = u"TASKS";
  return served;
}

// Takes each unfinished task one step further per call. For task 7 the first call sets the file
// name "report-7.zip" and leaves the row "Running"; the second writes "Finished" and that name
// into the row and publishes the bytes.
void ReportServer::MoveTasksOn(ProjectStore& store) {
  std::vector<ListRow> rows;
  bool listed = false;
  for (auto& [id, task] : tasks_) {
    if (task.finished) continue;
    if (!listed) {
      // Read at most once per call, and not at all when no task is unfinished. The copy stays good
      // through the loop because a pass updates the row of its own task only.
      rows = AllRows(store, u"TASKS", u"TASK_STATE");
      listed = true;
    }
    std::u16string state;
    bool held = false;
    for (const ListRow& row : rows) {
      if (row.id == id) {
        state = ValueOf(row, u"TASK_STATE");
        held = true;
      }
    }
    // A task removed or set to another state by the client stays as it is.
    if (!held || state != u"Running") {
      // This ends the tracking for good: a row set back to "Running" later is skipped, and no file
      // appears for it.
      task.finished = true;
      continue;
    }
    if (task.fileName.empty()) {
      // Read once while running: it finishes before the next read.
      task.fileName = u"report-" + Decimal(id) + u".zip";
      continue;
    }
    store.Update(u"TASKS", id, u"TASK_STATE", u"Finished");
    store.Update(u"TASKS", id, u"TASK_CONTEXT", task.fileName);
    // Published in the same call that writes "Finished", so a client that sees the state can
    // download the file at once.
    reports_[task.fileName] = task.bytes;
    task.finished = true;
  }
}

// Goes through Update without touching the store, since the handlers read failures_ under that
// lock. The key has to be the exact operation name that Noted is given.
void ReportServer::FailOperation(std::u16string operation, long long code, std::u16string message) {
  requests_.Update([&](ProjectStore&) {
    if (message.empty()) {
      failures_.erase(operation);
    } else {
      failures_[operation] = {code, message};
    }
  });
}

void ReportServer::AnswerNoRecord(bool none) {
  requests_.Update([&](ProjectStore&) { noRecord_ = none; });
}

// Hands out a copy made under the lock, so a later upload does not change what the caller holds.
std::optional<std::string> ReportServer::TemplateFile(const std::u16string& kind, long long id) {
  std::optional<std::string> bytes;
  requests_.Update([&](ProjectStore&) {
    const auto kept = templates_.find({kind, id});
    if (kept != templates_.end()) bytes = kept->second;
  });
  return bytes;
}

// Skips the kind and row checks of UploadTemplate, so a test can set up a file without its row; a
// file already kept for the same kind and id is replaced.
void ReportServer::KeepTemplateFile(const std::u16string& kind, long long id, std::string bytes) {
  requests_.Update([&](ProjectStore&) { templates_[{kind, id}] = std::move(bytes); });
}

// The names come sorted, in the map's order. A report is missing here until a read of the tasks
// has finished it.
std::vector<std::u16string> ReportServer::ReportFiles() {
  std::vector<std::u16string> names;
  requests_.Update([&](ProjectStore&) {
    for (const auto& [name, bytes] : reports_) names.push_back(name);
  });
  return names;
}

std::string ReportServer::CreatorFile() { return "template creator 1.0"; }

std::vector<ReportServer::Seen> ReportServer::Requests() {
  std::vector<Seen> seen;
  requests_.Update([&](ProjectStore&) { seen = seen_; });
  return seen;
}

// Records first and looks for a failure second. Handlers call it before they read the record, so a
// request that turns out to be malformed is still listed by Requests.
std::optional<Reply> ReportServer::Noted(const GatewayRequest& request, const std::u16string& operation) {
  seen_.push_back({operation, request.call ? request.call->TextInput(0) : std::u16string()});
  const auto failure = failures_.find(operation);
  if (failure == failures_.end()) return std::nullopt;
  return Reply(Answer::Error(failure->second.first, failure->second.second));
}

// Runs a body under the requests' lock, turning what it refuses into the
// server's errors.
template <class Body>
Reply Locked(EntityRequests& requests, Body body) {
  // Filled by the body or by one of the catches. Catching inside the lambda lets Update return
  // normally, so the reply is there to be moved out below.
  std::optional<Reply> reply;
  requests.Update([&](ProjectStore& store) {
    try {
      reply = body(store);
    } catch (const NotFound&) {
      reply = NotFoundError();
    } catch (const std::exception&) {
      reply = BadRequestError();
    }
  });
  return std::move(*reply);
}

// An ID takes precedence over a CONFIGURATION. With ID 12, "StartGenerateSnapshotReportTask" gives
// the bytes "StartGenerateSnapshotReportTask of report 12".
Reply ReportServer::Start(const GatewayRequest& request, const std::u16string& operation) {
  return Locked(requests_, [&](ProjectStore& store) -> Reply {
    if (std::optional<Reply> failed = Noted(request, operation)) return std::move(*failed);
    const CFrec asked = RequestRecord(request);
    std::string bytes;
    if (asked.Exists(u"ID")) {
      const long long report = IdOf(asked.Get(u"ID"));
      if (!exists_(store, report)) return NotFoundError();
      bytes = text::Utf16ToUtf8(operation) + " of report " + std::to_string(report);
    } else {
      const std::u16string configuration = asked.Get(u"CONFIGURATION").Str();
      if (configuration.empty()) throw BadRequest("no report");
      bytes = text::Utf16ToUtf8(operation) + " of " + text::Utf16ToUtf8(configuration);
    }
    // Placed after the checks and before the inserts: a bad request still gets its error, and an
    // answer without a record leaves no task behind.
    if (noRecord_) return Answer().Text(u"");
    const long long id = store.NextId(u"TASKS");
    // MoveTasksOn compares the state with this exact word; any other start value would make it
    // drop the task.
    store.Insert(u"TASKS", id, {{u"TASK_STATE", u"Running"}, {u"TASK_CONTEXT", u""}, {u"TASK_VER_STAMP", u"1"}});
    store.Insert(u"TASKS_LOG", store.NextId(u"TASKS_LOG"), {{u"TASKL_TASK_ID", Decimal(id)}, {u"TASKL_TYPE", u"Info"}});
    // The empty file name marks a task that no read has met yet.
    tasks_[id] = Task{{}, std::move(bytes), false};
    CFrec answer;
    answer.Add(u"TASK_ID", Decimal(id));
    return Answer().Text(answer.WriteText().Str());
  });
}

// Leaves the file in place, so the same name can be downloaded again until it is declined.
Reply ReportServer::Download(const GatewayRequest& request) {
  return Locked(requests_, [&](ProjectStore&) -> Reply {
    if (std::optional<Reply> failed = Noted(request, u"DownloadReport")) return std::move(*failed);
    const auto kept = reports_.find(RequestRecord(request).Get(u"FILE_NAME").Str());
    if (kept == reports_.end()) return NotFoundError();
    return FileAnswer(kept->second);
  });
}

Reply ReportServer::Decline(const GatewayRequest& request) {
  return Locked(requests_, [&](ProjectStore&) -> Reply {
    if (std::optional<Reply> failed = Noted(request, u"DeclineDownloadReport")) return std::move(*failed);
    // erase returns how many entries went, so declining the same name twice gives "not found" the
    // second time. The task's row is left as it is.
    if (reports_.erase(RequestRecord(request).Get(u"FILE_NAME").Str()) == 0) return NotFoundError();
    return Answer().Text(u"");
  });
}

Reply ReportServer::UploadTemplate(const GatewayRequest& request) {
  return Locked(requests_, [&](ProjectStore& store) -> Reply {
    if (std::optional<Reply> failed = Noted(request, u"UploadReportTemplate")) return std::move(*failed);
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"ID"));
    const std::u16string kind = asked.Get(u"Type").Str();
    if (kind != u"PROJECT_TEMPLATE" && kind != u"USER_TEMPLATE") throw BadRequest("no template kind");
    // A project template is kept for any id, with no row looked up.
    if (kind == u"USER_TEMPLATE" && !store.HasRow(u"REPORT_USER_TEMPLATES", id)) return NotFoundError();
    // The kind is part of the key, so project template 5 and user template 5 are two files. A
    // second upload replaces the first.
    templates_[{kind, id}] = request.fileData;
    return Answer().Text(u"");
  });
}

Reply ReportServer::DownloadTemplate(const GatewayRequest& request) {
  return Locked(requests_, [&](ProjectStore&) -> Reply {
    if (std::optional<Reply> failed = Noted(request, u"DownloadReportTemplate")) return std::move(*failed);
    const CFrec asked = RequestRecord(request);
    // The kind is not checked here; an unknown one matches no key and ends as "not found".
    const auto kept = templates_.find({asked.Get(u"Type").Str(), IdOf(asked.Get(u"ID"))});
    if (kept == templates_.end()) return NotFoundError();
    return FileAnswer(kept->second);
  });
}

// Does not read a record, so an empty request is served.
Reply ReportServer::DownloadCreator(const GatewayRequest& request) {
  return Locked(requests_, [&](ProjectStore&) -> Reply {
    if (std::optional<Reply> failed = Noted(request, u"DownloadTemplateCreator")) return std::move(*failed);
    return FileAnswer(CreatorFile());
  });
}

}  // namespace qv::gateway
