// Server tasks, report templates, the event log and the report manager at
// the loopback gateway: the client refuses what only the server does, the
// template's field list keeps its entries, and the manager's requests,
// downloads, uploads and failures are those the server sees.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/entities/releases/report_manager/install.h"
#include "client/entities/releases/report_manager/report_manager.h"
#include "client/entities/releases/report_templates/report_template_factories.h"
#include "client/idl/report_templates.h"
#include "platform/text/utf.h"
#include "tests/client/entities/releases/planning/planning_fixture.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/reports/report_server.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

// The one report that the server set up below knows; kReport + 1 serves as a report it doesn't
// hold.
constexpr LONG kReport = 12;
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80040000u + 10750);

// Read in binary, so the bytes are compared as they lie on disk. A file that can't be opened gives
// an empty string, which no test here expects.
std::string FileBytes(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(text::Utf16ToUtf8(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text is freed right after each Add, so this relies on the list keeping a copy of its own.
CComPtr<IList> TextList(const std::vector<std::u16string>& texts) {
  CComPtr<IList> list;
  CVariantList::CreateList(&list);
  for (const std::u16string& text : texts) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    item.bstrVal = SysAllocString(text.c_str());
    list->Add(item);
    VariantClear(&item);
  }
  return list;
}

// Turns a list into something a test can compare and print. Items are counted from 1. A list that
// is missing or gives no count, and an item that isn't text, appear as marked entries, so they
// show in the mismatch and aren't taken for an empty list or an empty text.
std::vector<std::u16string> Texts(IList* list) {
  std::vector<std::u16string> texts;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return {u"(failed)"};
  for (LONG at = 1; at <= count; ++at) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(at, &item);
    texts.push_back(item.vt == VT_BSTR ? std::u16string(BstrView(item.bstrVal)) : u"(not a text)");
    VariantClear(&item);
  }
  return texts;
}

// Puts a ReportServer on the planning fixture's gateway and store, so the manager's requests are
// answered there and can be looked up with Seen. The report tables are declared in the same way as
// the planning tables: in the store, as field rows and as served tables.
class Reports : public PlanningAtTheGateway {
 protected:
  void SetUp() override {
    // Ends this SetUp as well when the base fails fatally; the steps below need what the base
    // makes.
    ASSERT_NO_FATAL_FAILURE(PlanningAtTheGateway::SetUp());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    for (const gateway::TableSchema& table : gateway::ReportTableSchemas()) {
      // The planning fixture has already declared these two and put rows into them.
      if (table.name == u"TASKS" || table.name == u"TASKS_LOG") continue;
      store_.AddTable(table);
      customization_->rows.push_back(Field(table.keyColumn.c_str(), table.name.c_str(), plain));
      for (const auto& entry : table.columns) {
        customization_->rows.push_back(Field(entry.first.c_str(), table.name.c_str(), plain));
      }
    }
    store_.AddTable({u"EVENT_LOG", u"EL_EVENT_ID", {{u"EL_DESCRIPTION", ColumnType::kText}}, u"", u""});
    // The function passed last decides which reports exist. Only 12 does, so starting one for 13
    // fails.
    server_ = std::make_unique<gateway::ReportServer>(
        gateway_, *requests_, [](gateway::ProjectStore&, long long id) { return id == kReport; });
    requests_->ServeSimpleKeyTables(gateway_, server_->ReportSimpleKeyTables());
    requests_->ServeSimpleKeyTables(gateway_, {{u"EVENT_LOG", u"", u""}});
    RegisterReportTemplateFactories();
    InstallReportManager();
    // The base has cleared the requests once already; this clears those made since then.
    ForgetSent();
  }
  void TearDown() override {
    // Undoes this class's SetUp in reverse order before the base takes down its own part.
    RemoveReportManager();
    UnregisterReportTemplateFactories();
    PlanningAtTheGateway::TearDown();
  }

  // Asks the connection for the manager and gives an empty pointer if there is none or it lacks
  // IReportManager2, which the callers stop at.
  CComPtr<IReportManager2> Manager() {
    CComPtr<IDispatch> made;
    EXPECT_EQ(connection_->get_ReportManager(&made), S_OK);
    CComPtr<IReportManager2> manager;
    if (made) made->QueryInterface(IReportManager2::kIid, reinterpret_cast<void**>(&manager));
    return manager;
  }
  // The request texts the report server saw of one operation.
  std::vector<std::u16string> Seen(const std::u16string& operation) {
    std::vector<std::u16string> seen;
    for (const auto& request : server_->Requests()) {
      if (request.operation == operation) seen.push_back(request.request);
    }
    return seen;
  }
  // The task of a finished report and the name of its file.
  std::u16string FinishedReport(IReportManager2* manager) {
    // Starts report 12 and follows its task until the state is "Finished", when TASK_CONTEXT holds
    // the file name that DownloadReport takes. The result is empty if the task can't be fetched or
    // doesn't finish.
    LONG taskId = 0;
    EXPECT_EQ(manager->StartGenerateReport(kReport, &taskId), S_OK);
    CComPtr<IBaseFactory> tasks = ConnectionFactory(&IQvConnection13::get_TaskFactory);
    CComPtr<ITask> task = ItemOf<ITask>(tasks.get(), taskId);
    if (!task) return {};
    // Reads the state up to five times with a Refresh after each unfinished one and no waiting, so
    // the task has to move on from one read to the next and not with time.
    for (int read = 0; read < 5; ++read) {
      BSTR state = nullptr;
      task->get_State(&state);
      if (Taken(state) == u"Finished") return FieldText(task.get(), u"TASK_CONTEXT");
      task->Refresh();
    }
    return {};
  }

  // A member of the derived class, so it is destroyed before the gateway and the request object of
  // the base that it was built on.
  std::unique_ptr<gateway::ReportServer> server_;
};

// ---- Tasks ---------------------------------------------------------------------------

TEST_F(Reports, OnlyTheServerRunsOrFinishesATask) {
  // The states Running and Finished are refused in whatever letter case they come, and the message
  // repeats the caller's spelling: "finished" gives "Cannot change task state to finished".
  // "Cancelled" shows that other states may still be set.
  struct Case {
    const char* what;
    const char16_t* state;
    bool throughField;
    HRESULT result;
    const char16_t* message;
  } const cases[] = {
      {"finished in lower case", u"finished", false, Product(1202), u"Cannot change task state to finished"},
      {"running", u"Running", false, Product(1202), u"Cannot change task state to Running"},
      {"through the field, its name in lower case", u"FINISHED", true, Product(1202),
       u"Cannot change task state to FINISHED"},
      {"any other state", u"Cancelled", false, S_OK, u""},
  };
  CComPtr<IBaseFactory> tasks = ConnectionFactory(&IQvConnection13::get_TaskFactory);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the stored state back, so a case doesn't depend on what the one before it posted. The
    // Refresh below makes the item read it again.
    store_.Update(u"TASKS", 4, u"TASK_STATE", u"RUNNING");
    CComPtr<ITask> task = ItemOf<ITask>(tasks.get(), 4);
    ASSERT_TRUE(task);
    task->Refresh();
    ForgetSent();
    CComPtr<IBaseField> field;
    ASSERT_EQ(task->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    // The second way sets the column by a lower-case name. It must meet the same refusal, so the
    // rule can't be avoided by leaving put_State out.
    const HRESULT put = c.throughField ? PutFieldText(field.get(), u"task_state", c.state)
                                       : task->put_State(Arg(c.state));
    EXPECT_EQ(put, c.result);
    if (FAILED(put)) {
      EXPECT_EQ(TakeThreadErrorDescription(), c.message);
      EXPECT_EQ(FieldText(field.get(), u"TASK_STATE"), u"RUNNING");
      // The refused value left nothing to save: Post succeeds without sending a request.
      EXPECT_TRUE(SUCCEEDED(task->Post()));
      EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
    } else {
      ASSERT_EQ(task->Post(), S_OK);
      // The state is stored in the caller's spelling.
      EXPECT_EQ(requests_->Stored(u"TASKS", 4, u"TASK_STATE"), c.state);
    }
  }
}

// Entries 1 and 3 belong to task 4 and entry 2 to task 5, so the log factory of task 4 has to list
// 1 and 3 and leave out 2.
TEST_F(Reports, ATasksLogFactoryListsItsOwnEntries) {
  store_.Insert(u"TASKS", 5, {{u"TASK_STATE", u"Finished"}, {u"TASK_VER_STAMP", u"1"}});
  store_.Insert(u"TASKS_LOG", 2, {{u"TASKL_TASK_ID", u"5"}, {u"TASKL_TYPE", u"ERROR"}});
  store_.Insert(u"TASKS_LOG", 3, {{u"TASKL_TASK_ID", u"4"}, {u"TASKL_TYPE", u"WARNING"}});
  CComPtr<IBaseFactory> tasks = ConnectionFactory(&IQvConnection13::get_TaskFactory);
  CComPtr<ITask> task = ItemOf<ITask>(tasks.get(), 4);
  CComPtr<IBaseFactory> log = FactoryOf(task.get(), &ITask::get_TaskLogFactory);
  ASSERT_TRUE(log);
  EXPECT_EQ(ListIds(log.get()), (std::vector<LONG>{1, 3}));
  CComPtr<ITaskLog> entry = ItemOf<ITaskLog>(log.get(), 3);
  ASSERT_TRUE(entry);
  BSTR type = nullptr;
  ASSERT_EQ(entry->get_TaskLogType(&type), S_OK);
  EXPECT_EQ(Taken(type), u"WARNING");
}

// ---- Report user templates and links ------------------------------------------------

TEST_F(Reports, ATemplatesFieldListKeepsItsPieces) {
  // The text is split at its commas. Empty pieces are kept, except for the one after a trailing
  // comma: "A,,B," gives A, an empty piece and B. An empty text gives no pieces at all, not a
  // single empty one.
  struct Case {
    const char16_t* stored;
    std::vector<std::u16string> read;
  } const reads[] = {
      {u"A,,B,", {u"A", u"", u"B"}},
      {u"", {}},
      {u",A", {u"", u"A"}},
  };
  store_.Insert(u"REPORT_USER_TEMPLATES", 3, {{u"RUT_FILENAME", u"t.docx"}, {u"RUT_OWNER_ID", u"12"}});
  CComPtr<IBaseFactory> templates = ConnectionFactory(&IQvConnection13::get_ReportUserTemplateFactory);
  for (const Case& c : reads) {
    // Changes the row in the store without the client's knowledge; the Refresh below brings the
    // new text to the item.
    store_.Update(u"REPORT_USER_TEMPLATES", 3, u"RUT_FIELD_LIST", c.stored);
    CComPtr<IReportUserTemplate> item = ItemOf<IReportUserTemplate>(templates.get(), 3);
    ASSERT_TRUE(item);
    item->Refresh();
    CComPtr<IList> fields;
    ASSERT_EQ(item->get_Fields(&fields), S_OK);
    EXPECT_EQ(Texts(fields.get()), c.read) << text::Utf16ToUtf8(c.stored);
  }
  // Pieces are joined with commas and no comma at the end. An empty piece and A give ",A", which
  // the table above shows reading back as the same two pieces.
  struct Write {
    std::vector<std::u16string> written;
    const char16_t* stored;
  } const writes[] = {
      {{u"X", u"Y", u"Z"}, u"X,Y,Z"},
      {{}, u""},
      {{u"", u"A"}, u",A"},
  };
  for (const Write& w : writes) {
    CComPtr<IReportUserTemplate> item = ItemOf<IReportUserTemplate>(templates.get(), 3);
    // The list is a temporary that is released at the end of this statement, so the item must have
    // taken what it needs before Post.
    ASSERT_EQ(item->put_Fields(TextList(w.written).get()), S_OK);
    ASSERT_EQ(item->Post(), S_OK);
    EXPECT_EQ(requests_->Stored(u"REPORT_USER_TEMPLATES", 3, u"RUT_FIELD_LIST"), w.stored);
  }
  CComPtr<IReportUserTemplate> item = ItemOf<IReportUserTemplate>(templates.get(), 3);
  // A null list isn't the same as an empty one: it is refused, while an empty list stores an empty
  // text.
  EXPECT_EQ(item->put_Fields(nullptr), E_POINTER);
  EXPECT_EQ(item->get_Fields(nullptr), E_POINTER);
}

// Both types have a ReportID property, but each stores it in a column of its own: RUT_OWNER_ID for
// a template and RRPT_AI_ID for a link. Posting one of each with different reports shows both
// mappings.
TEST_F(Reports, NewTemplatesAndLinksSendTheirColumnsAndReadTheirOwnReport) {
  CComPtr<IBaseFactory> templates = ConnectionFactory(&IQvConnection13::get_ReportUserTemplateFactory);
  CComPtr<IReportUserTemplate> made = Added<IReportUserTemplate>(templates.get());
  ASSERT_TRUE(made);
  ASSERT_EQ(made->put_FileName(Arg(u"summary.docx")), S_OK);
  ASSERT_EQ(made->put_ReportID(kReport), S_OK);
  ASSERT_EQ(made->put_Fields(TextList({u"BG_STATUS", u"BG_SUMMARY"}).get()), S_OK);
  ASSERT_EQ(made->put_Type(Arg(u"WORD")), S_OK);
  ASSERT_EQ(made->Post(), S_OK);
  std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The report id 12 goes out as RUT_OWNER_ID, and the two fields travel as one text joined with a
  // comma.
  EXPECT_EQ(Head(posts[0], 5),
            (std::vector<std::u16string>{u"TABLE_NAME=REPORT_USER_TEMPLATES", u"RUT_FILENAME=summary.docx",
                                         u"RUT_OWNER_ID=12", u"RUT_FIELD_LIST=BG_STATUS,BG_SUMMARY",
                                         u"RUT_TYPE=WORD"}));

  ForgetSent();
  CComPtr<IBaseFactory> links =
      ConnectionFactory(&IQvConnection13::get_ReportToReportProjectTemplateLinkFactory);
  CComPtr<IReportToReportProjectTemplateLink> link = Added<IReportToReportProjectTemplateLink>(links.get());
  ASSERT_TRUE(link);
  ASSERT_EQ(link->put_TemplateID(7), S_OK);
  // Not the template's report, so a getter that read the wrong value would be noticed below.
  ASSERT_EQ(link->put_ReportID(kReport + 1), S_OK);
  ASSERT_EQ(link->Post(), S_OK);
  posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The report id comes first although the template id was set first. 13 is kReport + 1, and the 7
  // given as TemplateID goes out as RRPT_RPT_ID.
  EXPECT_EQ(Head(posts[0], 3), (std::vector<std::u16string>{u"TABLE_NAME=REPORT_TO_RPT_LINKS", u"RRPT_AI_ID=13",
                                                             u"RRPT_RPT_ID=7"}));
  // The two ReportIDs are different columns.
  LONG report = 0;
  ASSERT_EQ(made->get_ReportID(&report), S_OK);
  EXPECT_EQ(report, kReport);
  ASSERT_EQ(link->get_ReportID(&report), S_OK);
  EXPECT_EQ(report, kReport + 1);
}

TEST_F(Reports, AClientAddsNoEventLogRecord) {
  CComPtr<IBaseFactory> events = ConnectionFactory(&IQvConnection13::get_EventLogFactory);
  ASSERT_TRUE(events);
  HRESULT added = S_OK;
  EXPECT_FALSE(Added<IEventLog>(events.get(), &added));
  // The same value as Product(1421), since 0x58D is 1421: the code that adding without permission
  // gives in the milestone tests, here with a message of its own.
  EXPECT_EQ(added, static_cast<HRESULT>(0x8004058D));
  EXPECT_EQ(TakeThreadErrorDescription(), u"EventLog entity cannot be added");
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

// ---- The report manager ---------------------------------------------------------------

TEST_F(Reports, EachStartMemberSendsItsOperationAndReturnsTheTask) {
  CComPtr<IReportManager2> manager = Manager();
  ASSERT_TRUE(manager);
  // Six members share three operations: plain, preview and zipped. The virtual variant of each
  // sends the same operation with the report's configuration in place of its id. The lambdas
  // capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* what;
    HRESULT (*start)(IReportManager2*, LONG*);
    const char16_t* operation;
    const char16_t* request;
  } const cases[] = {
      {"StartGenerateReport", [](IReportManager2* m, LONG* t) { return m->StartGenerateReport(kReport, t); },
       u"StartGenerateCompressedReportTask", u"ID:12"},
      {"StartGenerateReportPreview",
       [](IReportManager2* m, LONG* t) { return m->StartGenerateReportPreview(kReport, t); },
       u"StartGeneratePreviewCompressedReportTask", u"ID:12"},
      {"StartGenerateReportZipped", [](IReportManager2* m, LONG* t) { return m->StartGenerateReportZipped(kReport, t); },
       u"StartGenerateSnapshotReportTask", u"ID:12"},
      {"StartGenerateVirtualReport",
       [](IReportManager2* m, LONG* t) { return m->StartGenerateVirtualReport(Arg(u"<report/>"), t); },
       u"StartGenerateCompressedReportTask", u"CONFIGURATION:<report/>"},
      {"StartGenerateVirtualReportPreview",
       [](IReportManager2* m, LONG* t) { return m->StartGenerateVirtualReportPreview(Arg(u"<report/>"), t); },
       u"StartGeneratePreviewCompressedReportTask", u"CONFIGURATION:<report/>"},
      {"StartGenerateVirtualReportZipped",
       [](IReportManager2* m, LONG* t) { return m->StartGenerateVirtualReportZipped(Arg(u"<report/>"), t); },
       u"StartGenerateSnapshotReportTask", u"CONFIGURATION:<report/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases use each operation, so the second finds the first one's request already listed.
    // The list must grow by exactly one.
    const std::size_t before = Seen(c.operation).size();
    LONG task = -1;
    ASSERT_EQ(c.start(manager.get(), &task), S_OK);
    const std::vector<std::u16string> seen = Seen(c.operation);
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_NE(seen.back().find(c.request), std::u16string::npos) << text::Utf16ToUtf8(seen.back());
    // The id handed back must be that of a task row that really exists in the store.
    EXPECT_TRUE(store_.HasRow(u"TASKS", task)) << task;
  }
}

TEST_F(Reports, AStartThatFailsSaysSo) {
  CComPtr<IReportManager2> manager = Manager();
  ASSERT_TRUE(manager);
  // Starts at -1 so that the 0 checked after a failure is known to have been written by the call.
  LONG task = -1;
  // No analysis item: nothing is sent.
  EXPECT_EQ(manager->StartGenerateReport(0, &task), E_INVALIDARG);
  EXPECT_EQ(task, 0);
  EXPECT_TRUE(Seen(u"StartGenerateCompressedReportTask").empty());

  task = -1;
  // The server now answers without a record, so there is no task id to return. The client reports
  // this with 0x80040000 and its own text.
  server_->AnswerNoRecord(true);
  EXPECT_EQ(manager->StartGenerateReport(kReport, &task), static_cast<HRESULT>(0x80040000u));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to start report task.");
  EXPECT_EQ(task, 0);
  server_->AnswerNoRecord(false);

  // The server's code reaches the caller unchanged, but its text is replaced by the general one.
  // The cast through int keeps the value negative when it is widened: 0x80040457 becomes
  // -2147220393.
  server_->FailOperation(u"StartGenerateSnapshotReportTask", static_cast<long long>(static_cast<int>(0x80040457u)),
                         u"The report server is busy.");
  EXPECT_EQ(manager->StartGenerateVirtualReportZipped(Arg(u"<report/>"), &task), static_cast<HRESULT>(0x80040457u));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to start report task.");
  // A report the project does not hold.
  EXPECT_EQ(manager->StartGenerateReportPreview(kReport + 1, &task), static_cast<HRESULT>(0x80040000u + 10750));
  // The general text stays the same; it is the code that tells a missing report from a busy
  // server.
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to start report task.");
}

// Follows one report through its whole life: generated, downloaded by its file name, a failed
// download, then declined.
TEST_F(Reports, AFinishedReportIsDownloadedIntoAFileOfTheCallersOwn) {
  CComPtr<IReportManager2> manager = Manager();
  ASSERT_TRUE(manager);
  const std::u16string name = FinishedReport(manager.get());
  ASSERT_FALSE(name.empty());
  BSTR path = nullptr;
  ASSERT_EQ(manager->DownloadReport(Arg(name), &path), S_OK);
  const std::u16string file = Taken(path);
  // The content names the operation and the report, so it shows that the file came from this
  // start.
  EXPECT_EQ(FileBytes(file), "StartGenerateCompressedReportTask of report 12");
  // Only this user can enter the folder the file lies in.
  struct stat info {};
  ASSERT_EQ(::stat(std::filesystem::path(text::Utf16ToUtf8(file)).parent_path().c_str(), &info), 0);
  // 0077 covers the rights of the group and of others. A folder with mode 0700 gives 0 here, while
  // 0750 would give 050.
  EXPECT_EQ(info.st_mode & 0077, 0u);
  // The downloaded file is the caller's to delete, so the test does it.
  std::filesystem::remove(text::Utf16ToUtf8(file));

  server_->FailOperation(u"DownloadReport", static_cast<long long>(static_cast<int>(0x80040123u)), u"Lost.");
  // A pointer that isn't null, so the null checked below proves that the failed call cleared it.
  // It is never read as a string.
  path = reinterpret_cast<BSTR>(&info);
  EXPECT_EQ(manager->DownloadReport(Arg(name), &path), static_cast<HRESULT>(0x80040123u));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to download report file.");
  EXPECT_EQ(path, nullptr);
  server_->FailOperation(u"DownloadReport", 0, u"");

  // Declined, the file is gone from the server; a second decline is the
  // server's own failure.
  EXPECT_EQ(manager->DeclineDownloadReport(Arg(name)), S_OK);
  // Declining is what removes the file here; the successful download before it did not use it up,
  // or this decline would fail as the second one does.
  EXPECT_TRUE(server_->ReportFiles().empty());
  EXPECT_EQ(manager->DeclineDownloadReport(Arg(name)), kNotFound);
  // The server's own text comes through here, whereas a failed DownloadReport replaces it with a
  // general one.
  EXPECT_EQ(TakeThreadErrorDescription(), u"The object does not exist.");
}

TEST_F(Reports, TemplateFilesMoveBothWays) {
  CComPtr<IReportManager2> manager = Manager();
  ASSERT_TRUE(manager);
  const std::filesystem::path local = std::filesystem::temp_directory_path() / "h126-template.docx";
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before the upload reads it.
  std::ofstream(local, std::ios::binary) << "project template";
  ASSERT_EQ(manager->UploadReportProjectTemplateFile(7, Arg(text::Utf8ToUtf16(local.string()))), S_OK);
  // With the local file gone, the bytes read after the download can only come from the server.
  std::filesystem::remove(local);
  // The optional keeps a template the server doesn't hold apart from one whose file is empty.
  EXPECT_EQ(server_->TemplateFile(u"PROJECT_TEMPLATE", 7), std::optional<std::string>("project template"));

  BSTR path = nullptr;
  ASSERT_EQ(manager->DownloadReportProjectTemplateFile(7, &path), S_OK);
  const std::u16string file = Taken(path);
  EXPECT_EQ(FileBytes(file), "project template");
  std::filesystem::remove(text::Utf16ToUtf8(file));

  // A user template the server does not hold: its own failure.
  EXPECT_EQ(manager->DownloadReportUserTemplateFile(7, &path), kNotFound);
  EXPECT_EQ(TakeThreadErrorDescription(), u"The object does not exist.");
  EXPECT_EQ(path, nullptr);
  const std::vector<std::u16string> asked = Seen(u"DownloadReportTemplate");
  // Project and user templates go through the same operation and differ in its Type. The first
  // request is the successful project download, the second the refused one, which must still name
  // id 7.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find(u"ID:7"), std::u16string::npos);
  EXPECT_NE(asked[1].find(u"Type:USER_TEMPLATE"), std::u16string::npos);

  ASSERT_EQ(manager->DownloadTemplateCreator(&path), S_OK);
  const std::u16string creator = Taken(path);
  EXPECT_EQ(FileBytes(creator), gateway::ReportServer::CreatorFile());
  std::filesystem::remove(text::Utf16ToUtf8(creator));
  server_->FailOperation(u"DownloadTemplateCreator", static_cast<long long>(static_cast<int>(0x80040042u)), u"No.");
  // This member puts a general text in place of the server's "No.", while the missing user
  // template above kept the server's message.
  EXPECT_EQ(manager->DownloadTemplateCreator(&path), static_cast<HRESULT>(0x80040042u));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to download report template file.");
}

// Creating a template takes two steps, posting its row and uploading its file under the new row's
// id. The first half checks that both arrive, the second that a failed upload takes the row back.
TEST_F(Reports, AUserTemplateIsMadeWithItsFileOrNotAtAll) {
  CComPtr<IReportManager2> manager = Manager();
  ASSERT_TRUE(manager);
  const std::filesystem::path local = std::filesystem::temp_directory_path() / "h126-user-template.docx";
  std::ofstream(local, std::ios::binary) << "user template";
  const std::u16string localPath = text::Utf8ToUtf16(local.string());

  CComPtr<IDispatch> made;
  ASSERT_EQ(manager->CreateReportUserTemplate(Arg(u"mine.docx"), TextList({u"BG_STATUS"}).get(), Arg(u"WORD"), kReport,
                                              Arg(localPath), &made),
            S_OK);
  CComPtr<IReportUserTemplate> created;
  ASSERT_EQ(made->QueryInterface(IReportUserTemplate::kIid, reinterpret_cast<void**>(&created)), S_OK);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(created->get_ID(&id), S_OK);
  // Converted in place so that lVal can be used; it is needed again at the end to tell the first
  // template from the second.
  ASSERT_EQ(VariantChangeType(&id, &id, 0, VT_I4), S_OK);
  EXPECT_EQ(requests_->Stored(u"REPORT_USER_TEMPLATES", id.lVal, u"RUT_FIELD_LIST"), u"BG_STATUS");
  EXPECT_EQ(requests_->Stored(u"REPORT_USER_TEMPLATES", id.lVal, u"RUT_OWNER_ID"), u"12");
  EXPECT_EQ(server_->TemplateFile(u"USER_TEMPLATE", id.lVal), std::optional<std::string>("user template"));

  // An upload the server refuses: the new template goes again, and the
  // caller hears of the upload's failure.
  server_->FailOperation(u"UploadReportTemplate", static_cast<long long>(static_cast<int>(0x80040777u)),
                         u"The template is too large.");
  ForgetSent();
  // Empties the pointer so that EXPECT_FALSE(made) speaks of the second call. The first template
  // stays alive through created.
  made.Release();
  EXPECT_EQ(manager->CreateReportUserTemplate(Arg(u"big.docx"), TextList({}).get(), Arg(u"WORD"), kReport, Arg(localPath),
                                              &made),
            static_cast<HRESULT>(0x80040777u));
  // The caller gets the text of the upload, not one from the removal that followed it.
  EXPECT_EQ(TakeThreadErrorDescription(), u"The template is too large.");
  EXPECT_FALSE(made);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // One post and one delete: the row was really created on the server before it was taken back.
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity").size(), 1u);
  // The first template alone may be left in the list, so the removal hit the right row.
  EXPECT_EQ(ListIds(ConnectionFactory(&IQvConnection13::get_ReportUserTemplateFactory).get(), u"[force_refresh]"),
            (std::vector<LONG>{id.lVal}));
  std::filesystem::remove(local);
}

TEST_F(Reports, AManagerWithoutItsConnectionFailsEveryMember) {
  CComPtr<IDispatch> made;
  // The manager is made with an empty link and a null second argument. Creating it still succeeds;
  // the lack of a connection shows only when a member is called.
  ASSERT_EQ(CReportManager::Create(CRemApiLinkXPtr(), nullptr, &made), S_OK);
  CComPtr<IReportManager2> manager;
  ASSERT_EQ(made->QueryInterface(IReportManager2::kIid, reinterpret_cast<void**>(&manager)), S_OK);
  constexpr HRESULT kNotConnected = Product(1021);
  LONG task = -1;
  BSTR path = nullptr;
  CComPtr<IDispatch> item;
  EXPECT_EQ(manager->StartGenerateReport(kReport, &task), kNotConnected);
  // Out values are cleared even though nothing was started: the task becomes 0, and the path below
  // stays null.
  EXPECT_EQ(task, 0);
  EXPECT_EQ(manager->StartGenerateVirtualReport(Arg(u"<report/>"), &task), kNotConnected);
  EXPECT_EQ(manager->DownloadReport(Arg(u"r.zip"), &path), kNotConnected);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(manager->DownloadReportUserTemplateFile(1, &path), kNotConnected);
  EXPECT_EQ(manager->DownloadTemplateCreator(&path), kNotConnected);
  EXPECT_EQ(manager->UploadReportProjectTemplateFile(1, Arg(u"t.docx")), kNotConnected);
  // The list is null as well, yet the answer is the missing connection.
  EXPECT_EQ(manager->CreateReportUserTemplate(Arg(u"t"), nullptr, Arg(u"WORD"), 1, Arg(u"t.docx"), &item),
            kNotConnected);
  EXPECT_EQ(manager->DeclineDownloadReport(Arg(u"r.zip")), kNotConnected);
  // Takes the text once, after the last call.
  EXPECT_EQ(TakeThreadErrorDescription(), u"Not connected to a project.");
}

}  // namespace
}  // namespace qv::testing
