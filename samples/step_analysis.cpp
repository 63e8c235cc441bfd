// Step "analysis and reports": the application-entity folders, a graph of
// the defects by status, an analysis item and a dashboard page showing it,
// the graph's Excel report and the page's report made by a server task.
#include <filesystem>

#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// The project's application-entity folders, read by name as a script reads
// them: the root of the connection's tree manager, refreshed, and the
// names of its sub-folders.
bool ListEntityFolders(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> manager =
      ObjectOf(Invoke(connection, u"ApplicationEntityTreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("ApplicationEntityTreeManager", manager ? S_OK : E_FAIL)) return false;
  CComPtr<IDispatch> root = ObjectStep("Root", manager.get(), u"Root");
  if (!root) return false;
  if (!Step("Refresh Root", Invoke(root.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr))) return false;
  CComPtr<IDispatch> folders = ObjectStep("SubNodes", root.get(), u"SubNodes");
  if (!folders) return false;
  long count = 0;
  if (FAILED(CountOf(folders.get(), count))) return Step("Count", E_FAIL);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> folder = ObjectOf(Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!folder || FAILED(Invoke(folder.get(), u"Name", DISPATCH_PROPERTYGET, {}, &value))) return Step("Name", E_FAIL);
    if (value.vt == VT_BSTR) {
      std::printf("    %-20s %s\n", "entity folder", qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str());
    }
    VariantClear(&value);
  }
  return true;
}

// A new application-entity folder at the top of the tree, moved under
// "Reports" and found again by name through the server's search below the
// root; then removed, so that the project is as it was.
bool MoveAndFindEntityFolder(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> manager =
      ObjectOf(Invoke(connection, u"ApplicationEntityTreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  CComPtr<IDispatch> root =
      manager ? ObjectOf(Invoke(manager.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value), value) : nullptr;
  if (!Step("entity folder Root", root ? S_OK : E_FAIL)) return false;
  // Every text argument is freed once its call is made.
  const auto call = [&](IDispatch* object, const char16_t* member, WORD flags, std::vector<VARIANT> args) {
    const HRESULT hr = Invoke(object, member, flags, args, &value);
    for (VARIANT& arg : args) VariantClear(&arg);
    return hr;
  };
  HRESULT got = call(root.get(), u"AddNodeDisp", DISPATCH_METHOD, {TextArg(u"Drafts")});
  CComPtr<IDispatch> drafts = ObjectOf(got, value);
  if (!Step("AddNodeDisp Drafts", drafts ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = call(root.get(), u"FindChildNode", DISPATCH_METHOD, {TextArg(u"Reports")});
  CComPtr<IDispatch> reports = ObjectOf(got, value);
  if (!Step("FindChildNode Reports", reports ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT father;
  VariantInit(&father);
  father.vt = VT_DISPATCH;
  father.pdispVal = reports.get();
  if (!Step("Move Drafts", Invoke(drafts.get(), u"Move", DISPATCH_METHOD, {father}, nullptr))) return false;
  got = call(root.get(), u"FindChildren", DISPATCH_METHOD, {TextArg(u"drafts"), NumberArg(0), TextArg(u"")});
  CComPtr<IDispatch> found = ObjectOf(got, value);
  if (!Step("FindChildren drafts", found ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  long count = 0;
  if (FAILED(CountOf(found.get(), count))) return Step("Count", E_FAIL);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDispatch> folder =
        ObjectOf(Invoke(found.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    if (!folder || FAILED(Invoke(folder.get(), u"Path", DISPATCH_PROPERTYGET, {}, &value))) return Step("Path", E_FAIL);
    if (value.vt == VT_BSTR) {
      std::printf("    %-20s %s\n", "found folder", qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str());
    }
    VariantClear(&value);
  }
  return Step("RemoveNodeEx Drafts",
              call(reports.get(), u"RemoveNodeEx", DISPATCH_METHOD, {TextArg(u"Drafts"), NumberArg(0)}));
}

// The project's defects counted by status on the server: the connection's
// GraphBuilder makes a summary definition of the defect module grouped by
// BG_STATUS, builds the graph, and the graph's table is printed, a column
// per status with its count (the one row counts the whole table).
bool GraphDefectsByStatus(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"GraphBuilder", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> builder = ObjectOf(got, value);
  if (!Step("GraphBuilder", builder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // The defect module (0), a summary (0).
  CComPtr<IDispatch> definition =
      ObjectStep("CreateGraphDefinition", builder.get(), u"CreateGraphDefinition", DISPATCH_METHOD, {NumberArg(0), NumberArg(0)});
  if (!definition) return false;
  VARIANT groupBy = TextArg(u"BG_STATUS");
  got = Invoke(definition.get(), u"Property", DISPATCH_PROPERTYPUT, {NumberArg(1), groupBy}, nullptr);
  VariantClear(&groupBy);
  if (!Step("Property GroupByField", got)) return false;
  VARIANT byDefinition;
  VariantInit(&byDefinition);
  byDefinition.vt = VT_DISPATCH;
  byDefinition.pdispVal = definition.get();
  CComPtr<IDispatch> graph = ObjectStep("BuildGraph", builder.get(), u"BuildGraph", DISPATCH_METHOD, {byDefinition});
  if (!graph) return false;
  const auto number = [&](const char16_t* member, std::vector<VARIANT> args) {
    VARIANT read;
    if (FAILED(Invoke(graph.get(), member, DISPATCH_PROPERTYGET, std::move(args), &read)) ||
        FAILED(VariantChangeType(&read, &read, 0, VT_I4))) {
      VariantClear(&read);
      return -1L;
    }
    return static_cast<long>(read.lVal);
  };
  const auto text = [&](const char16_t* member, LONG index) {
    VARIANT read;
    std::string shown;
    if (SUCCEEDED(Invoke(graph.get(), member, DISPATCH_PROPERTYGET, {NumberArg(index)}, &read)) &&
        read.vt == VT_BSTR) {
      shown = qv::text::Utf16ToUtf8(qv::BstrView(read.bstrVal));
    }
    VariantClear(&read);
    return shown;
  };
  const long columns = number(u"ColCount", {});
  const long rows = number(u"RowCount", {});
  if (!Step("graph table", columns >= 0 && rows >= 0 ? S_OK : E_FAIL)) return false;
  for (long row = 0; row < rows; ++row) {
    std::string line;
    for (long column = 0; column < columns; ++column) {
      line += (column ? ", " : "") + text(u"ColName", column) + " " +
              std::to_string(number(u"Data", {NumberArg(column), NumberArg(row)}));
    }
    std::printf("    %-20s %s: %s\n", "defects by status", text(u"RowName", row).c_str(), line.c_str());
  }
  std::printf("    %-20s %ld\n", "defects counted", number(u"GraphTotal", {}));
  return true;
}

// A private graph filed in the sample account's own folder of the private
// analysis tree (folder 3, whose segment makes the item private), then the
// folder's items listed with their scope; the graph is kept for the
// dashboard.
bool FileAnalysisItem(IQvConnection* connection, CComPtr<IDispatch>& filed) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"AnalysisItemFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(3)}, &value) : got;
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("analysis folder 3", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(folder.get(), u"AnalysisItemFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> items = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new item in the factory's folder
  got = items ? Invoke(items.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> item = ObjectOf(got, value);
  if (!Step("AddItem analysis item", item ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const struct {
    const char16_t* property;
    const char16_t* text;
  } values[] = {{u"Name", u"Defects by status"}, {u"Type", u"Graph"}, {u"Module", u"Dashboard"}};
  for (const auto& set : values) {
    VARIANT text = TextArg(set.text);
    got = Invoke(item.get(), set.property, DISPATCH_PROPERTYPUT, {text}, nullptr);
    VariantClear(&text);
    if (FAILED(got)) break;
  }
  if (SUCCEEDED(got)) got = Invoke(item.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post analysis item", got)) return false;
  filed = item;

  VARIANT filter = TextArg(u"");
  got = Invoke(items.get(), u"NewList", DISPATCH_METHOD, {filter}, &value);
  VariantClear(&filter);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  VARIANT count;
  VariantInit(&count);
  if (listed) got = Invoke(listed.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
  for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
    got = Invoke(listed.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
    CComPtr<IDispatch> entry = ObjectOf(got, value);
    VARIANT name;
    VariantInit(&name);
    VARIANT isPublic;
    VariantInit(&isPublic);
    if (entry) got = Invoke(entry.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    if (entry && SUCCEEDED(got)) got = Invoke(entry.get(), u"Public", DISPATCH_PROPERTYGET, {}, &isPublic);
    if (SUCCEEDED(got) && name.vt == VT_BSTR) {
      const bool shared = isPublic.vt == VT_BOOL && isPublic.boolVal != VARIANT_FALSE;
      std::printf("    %-20s %s, %s\n", "analysis item", qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str(),
                  shared ? "public" : "private");
    }
    VariantClear(&name);
  }
  return Step("analysis folder items", got);
}

// A private dashboard page in the account's own dashboard folder (3) with
// one item showing the graph in its first row and column, one row high and
// two columns wide; then the page's layout
// printed from its item factory's list.
bool LayOutDashboardPage(IQvConnection* connection, IDispatch* graph, CComPtr<IDispatch>& laidOut) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"DashboardFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(3)}, &value) : got;
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("dashboard folder 3", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new entity of the factory's owner
  got = Invoke(folder.get(), u"DashboardPageFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> pages = ObjectOf(got, value);
  got = pages ? Invoke(pages.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> page = ObjectOf(got, value);
  VARIANT name = TextArg(u"Defects");
  if (page) got = Invoke(page.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (page && SUCCEEDED(got)) got = Invoke(page.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post dashboard page", page ? got : FAILED(got) ? got : E_FAIL)) return false;
  laidOut = page;

  VARIANT graphId;
  VariantInit(&graphId);
  got = Invoke(graph, u"ID", DISPATCH_PROPERTYGET, {}, &graphId);
  got = SUCCEEDED(got) ? Invoke(page.get(), u"DashboardPageItemFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> items = ObjectOf(got, value);
  got = items ? Invoke(items.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> item = ObjectOf(got, value);
  if (item) got = Invoke(item.get(), u"AnalysisItemId", DISPATCH_PROPERTYPUT, {graphId}, nullptr);
  VariantClear(&graphId);
  const struct {
    const char16_t* member;
    LONG value;
  } placed[] = {{u"Row", 0}, {u"Column", 0}, {u"Width", 2}};
  for (const auto& set : placed) {
    if (item && SUCCEEDED(got)) got = Invoke(item.get(), set.member, DISPATCH_PROPERTYPUT, {NumberArg(set.value)}, nullptr);
  }
  if (item && SUCCEEDED(got)) got = Invoke(item.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post dashboard page item", item ? got : FAILED(got) ? got : E_FAIL)) return false;

  VARIANT filter = TextArg(u"");
  got = Invoke(items.get(), u"NewList", DISPATCH_METHOD, {filter}, &value);
  VariantClear(&filter);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  VARIANT count;
  VariantInit(&count);
  if (listed) got = Invoke(listed.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
  for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
    got = Invoke(listed.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
    CComPtr<IDispatch> entry = ObjectOf(got, value);
    LONG place[5] = {};
    const char16_t* members[] = {u"AnalysisItemId", u"Row", u"Column", u"Height", u"Width"};
    for (int m = 0; entry && SUCCEEDED(got) && m < 5; ++m) {
      VARIANT read;
      VariantInit(&read);
      got = Invoke(entry.get(), members[m], DISPATCH_PROPERTYGET, {}, &read);
      if (SUCCEEDED(got) && read.vt == VT_I4) place[m] = read.lVal;
      VariantClear(&read);
    }
    if (SUCCEEDED(got)) {
      std::printf("    %-20s analysis item %d at row %d, column %d, %d x %d\n", "page layout", place[0],
                  place[1], place[2], place[3], place[4]);
    }
  }
  return Step("dashboard page items", got);
}

// The ID of an entity as a number.
HRESULT IdOf(IDispatch* entity, LONG& id) {
  id = 0;
  VARIANT value;
  VariantInit(&value);
  HRESULT got = Invoke(entity, u"ID", DISPATCH_PROPERTYGET, {}, &value);
  if (SUCCEEDED(got)) got = VariantChangeType(&value, &value, 0, VT_I4);
  if (SUCCEEDED(got)) id = value.lVal;
  VariantClear(&value);
  return got;
}

// The Excel report of the analysis item filed above: its "Defects" sheet
// run on the server for the open defects (a parameter the server binds,
// never part of the query), then the columns and the row count printed.
bool QueryAnalysisReport(IQvConnection* connection, IDispatch* graph) {
  VARIANT value;
  VariantInit(&value);
  LONG item = 0;
  HRESULT got = IdOf(graph, item);
  if (SUCCEEDED(got)) got = Invoke(connection, u"ExcelReportManager", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> manager = ObjectOf(got, value);
  if (!Step("ExcelReportManager", manager ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT sheet = TextArg(u"Defects");
  got = Invoke(manager.get(), u"GetReportQueryExecutor", DISPATCH_METHOD, {NumberArg(item), sheet}, &value);
  VariantClear(&sheet);
  CComPtr<IDispatch> executor = ObjectOf(got, value);
  CComPtr<IExcelReportQuery> query;
  if (executor) got = executor->QueryInterface(IExcelReportQuery::kIid, reinterpret_cast<void**>(&query));
  if (!Step("GetReportQueryExecutor", query ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = query->SetParamValue(Text("Status"), Text("Open"));
  INT truncation = 0;
  CComPtr<IDispatch> rows;
  if (SUCCEEDED(got)) got = query->Execute(100, &truncation, VARIANT_TRUE, &rows);
  // The report's file comes in one exchange that is never sent again, so a
  // connection closed under it loses the report; nothing after depends on
  // it, so the session goes on.
  if (!rows) {
    std::printf("%-28s not answered: %s\n", "Execute report query", ErrorText(FAILED(got) ? got : E_FAIL).c_str());
    return true;
  }
  Step("Execute report query", S_OK);
  VARIANT count;
  VariantInit(&count);
  got = Invoke(rows.get(), u"ColCount", DISPATCH_PROPERTYGET, {}, &count);
  std::string columns;
  for (LONG i = 0; SUCCEEDED(got) && count.vt == VT_I4 && i < count.lVal; ++i) {
    VARIANT name;
    got = Invoke(rows.get(), u"ColName", DISPATCH_PROPERTYGET, {NumberArg(i)}, &name);
    if (SUCCEEDED(got) && name.vt == VT_BSTR)
      columns += (i ? ", " : "") + qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal));
    VariantClear(&name);
  }
  if (SUCCEEDED(got)) got = Invoke(rows.get(), u"RecordCount", DISPATCH_PROPERTYGET, {}, &count);
  if (!Step("report rows", SUCCEEDED(got) && count.vt == VT_I4 ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  std::printf("    %-20s %s; %ld rows\n", "report columns", columns.c_str(), static_cast<long>(count.lVal));
  return true;
}

// The report of the dashboard page, made on the server: its generation
// starts as a server task, which the session reads again (Refresh) until
// its state is "Finished"; the task's context names the report file, which
// is downloaded and is the session's to delete.
bool GenerateDashboardReport(IQvConnection* connection, IDispatch* page) {
  VARIANT value;
  LONG pageId = 0;
  HRESULT got = IdOf(page, pageId);
  if (SUCCEEDED(got)) got = Invoke(connection, u"ReportManager", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> manager = ObjectOf(got, value);
  if (!Step("ReportManager", manager ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT task;
  got = Invoke(manager.get(), u"StartGenerateReport", DISPATCH_METHOD, {NumberArg(pageId)}, &task);
  if (SUCCEEDED(got)) got = VariantChangeType(&task, &task, 0, VT_I4);
  if (!Step("StartGenerateReport", got)) return false;
  const LONG taskId = task.lVal;

  got = Invoke(connection, u"TaskFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tasks = ObjectOf(got, value);
  got = tasks ? Invoke(tasks.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(taskId)}, &value) : got;
  CComPtr<IDispatch> report = ObjectOf(got, value);
  if (!Step("report task", report ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // The server says when the task is done; the session only reads again.
  std::string states;
  bool finished = false;
  for (int read = 0; read < 10 && !finished && SUCCEEDED(got); ++read) {
    if (read > 0) got = Invoke(report.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr);
    VARIANT state;
    VariantInit(&state);
    if (SUCCEEDED(got)) got = Invoke(report.get(), u"State", DISPATCH_PROPERTYGET, {}, &state);
    if (SUCCEEDED(got) && state.vt == VT_BSTR) {
      const std::string text = qv::text::Utf16ToUtf8(qv::BstrView(state.bstrVal));
      states += (states.empty() ? "" : ", ") + text;
      finished = text == "Finished";
    }
    VariantClear(&state);
  }
  if (!Step("report task finished", finished ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  std::printf("    %-20s %s\n", "task states", states.c_str());

  VARIANT context = TextArg(u"TASK_CONTEXT");
  VARIANT fileName;
  got = Invoke(report.get(), u"Field", DISPATCH_PROPERTYGET, {context}, &fileName);
  VariantClear(&context);
  if (SUCCEEDED(got)) got = VariantChangeType(&fileName, &fileName, 0, VT_BSTR);
  VARIANT path;
  VariantInit(&path);
  if (SUCCEEDED(got)) got = Invoke(manager.get(), u"DownloadReport", DISPATCH_METHOD, {fileName}, &path);
  VariantClear(&fileName);
  // Like the Excel report's, the file comes in one exchange that a closed
  // connection loses; nothing after depends on it.
  if (FAILED(got) || path.vt != VT_BSTR) {
    std::printf("%-28s not answered: %s\n", "DownloadReport", ErrorText(FAILED(got) ? got : E_FAIL).c_str());
    VariantClear(&path);
    return true;
  }
  Step("DownloadReport", S_OK);
  const std::filesystem::path file = qv::text::Utf16ToUtf8(qv::BstrView(path.bstrVal));
  VariantClear(&path);
  std::error_code failed;
  const auto size = std::filesystem::file_size(file, failed);
  std::filesystem::remove(file, failed);
  std::printf("    %-20s %llu bytes\n", "report file", static_cast<unsigned long long>(size));
  return true;
}

}  // namespace

bool AnalysisAndReports(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  if (!ListEntityFolders(connection) || !MoveAndFindEntityFolder(connection) || !GraphDefectsByStatus(connection))
    return false;
  CComPtr<IDispatch> graph;
  if (!FileAnalysisItem(connection, graph)) return false;
  CComPtr<IDispatch> page;
  return LayOutDashboardPage(connection, graph.get(), page) && QueryAnalysisReport(connection, graph.get()) &&
         GenerateDashboardReport(connection, page.get());
}

}  // namespace sample
