// The sample session program run against the sample project, as the demo
// script runs it, so that the sample a new user copies keeps working.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/core/module/module_settings.h"
#include "platform/com/activation.h"
#include "platform/com/progid.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "samples/session_demo.h"
#include "shared/frec/file_rec.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/shell_run.h"
#include "tests/gateway/lib/forward_proxy.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_entity_folders.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/shared/temp_folder.h"
#include "tests/test_paths.h"

namespace qv::gateway {
namespace {

using RunResult = qv::testing::ShellRun;

// The line of the output that holds the text; empty when none does.
std::string LineOf(const std::string& output, const std::string& text) {
  const std::size_t at = output.find(text);
  if (at == std::string::npos) return {};
  const std::size_t start = output.rfind('\n', at) == std::string::npos ? 0 : output.rfind('\n', at) + 1;
  return output.substr(start, output.find('\n', at) - start);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The session's steps in the order the program takes them, each printed
// under a header of its own.
constexpr const char* kAreas[] = {"session and customization", "test plan", "test lab and runs",
                                  "requirements", "defects and attachments", "libraries and versions",
                                  "releases and planning", "business components", "analysis and reports",
                                  "closing the session"};

// The header of the step of the area.
std::string HeaderOf(const std::string& area) {
  std::size_t number = 1;
  while (number <= std::size(kAreas) && kAreas[number - 1] != area) ++number;
  return "== step " + std::to_string(number) + " of " + std::to_string(std::size(kAreas)) + ": " + area + "\n";
}

// What the step of the area printed: the lines after its header up to the
// next step's; empty when the step did not begin.
std::string Section(const std::string& output, const std::string& area) {
  const std::string header = HeaderOf(area);
  const std::size_t at = output.find(header);
  if (at == std::string::npos) return {};
  const std::size_t start = at + header.size();
  const std::size_t next = output.find("\n== step ", start - 1);
  return output.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

// The execution controllers still running that a run of the program in
// `folder` started (they inherit its environment, which names the folder).
int ControllersLeft(const std::string& folder) {
  int left = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
    if (unreadable || exe.filename() != "tolvarin.exe") continue;
    std::ifstream file(entry.path() / "environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (environment.find(folder) != std::string::npos) ++left;
  }
  return left;
}

// The libraries the program registers before its session.
struct Libraries {
  std::string wirespan = QV_WIRESPAN_PATH;
  std::string zephClient = QV_ZEPH_CLIENT_PATH;
};

// Where the program keeps its settings, keys and caches: folders of the
// test's own, below its folder.
constexpr struct {
  const char* variable;
  const char* leaf;
} kProgramFolders[] = {{"XDG_CACHE_HOME", "cache"},
                       {"QV_REGISTRY_ROOT", "registry"},
                       {"QV_WINDOWS_DIR", "windows"},
                       {"QV_PROTECT_KEY_DIR", "keys"}};
// The program talks to the loopback gateway straight, whatever proxy the
// machine names.
constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTP_PROXY",
                                           "HTTPS_PROXY", "ALL_PROXY",  "all_proxy"};

// `environment`: more variables for the program, as "NAME='value' ...".
RunResult RunSample(const std::string& arguments, const std::string& folder, const std::string& environment = "",
                    const Libraries& libraries = {}) {
  std::string command = environment;
  for (const auto& programFolder : kProgramFolders)
    command += std::string(" ") + programFolder.variable + "='" + folder + "/" + programFolder.leaf + "'";
  for (const char* proxy : kProxyVariables) command += std::string(" ") + proxy + "=";
  command += std::string(" '") + QV_SESSION_DEMO_PATH + "' --register '" + libraries.wirespan + "' --register '" +
             libraries.zephClient + "' " + arguments;
  const RunResult run = qv::testing::Shell(command);
  // The test set's execution started a controller; it ends with the
  // scheduler, before the program does.
  EXPECT_EQ(ControllersLeft(folder), 0) << run.output;
  return run;
}

GatewayOptions WithTls(bool tls) {
  GatewayOptions options;
  if (tls) options.tls = TlsMode::kOn;
  return options;
}

// The text of every file in the folder.
std::string FilesIn(const std::string& folder) {
  std::string text;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return text;
}

class SampleSession : public ::testing::Test {
 protected:
  explicit SampleSession(bool tls = false, SampleKeepAlive keepAlive = {})
      : gateway_(WithTls(tls)),
        project_(gateway_, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey), keepAlive),
        defects_(gateway_) {
    project_.SetVersionControl(true);
    for (const char* sub : {"registry", "windows"}) std::filesystem::create_directories(folder_.path() + "/" + sub);
  }
  std::vector<std::u16string> Functions() {
    std::vector<std::u16string> functions;
    for (const GatewayRequest& r : gateway_.Log().Requests())
      if (r.call && r.call->function != u"PingToServer" && r.call->function != u"GetProjectCustomizationData")
        functions.push_back(r.call->function);
    return functions;
  }
  // The simple-key posts of the library tree, each as its table, owner and
  // name.
  std::vector<std::string> SimpleKeyPosts() {
    std::vector<std::string> posts;
    for (const GatewayRequest& r : gateway_.Log().Requests()) {
      if (!r.call || r.call->function != u"PostSimpleKeyEntity") continue;
      qv::shared::TQvFileRecT<char16_t> reader(true);
      reader.OpenString(r.call->TextInput(0));
      if (!reader.ReadRecord()) continue;
      const auto& record = reader.Record();
      const std::u16string table = record.GetValue(u"TABLE_NAME");
      if (table != u"LIBRARIES" && table != u"LIBRARY_FOLDERS" && table != u"BASELINES" && table != u"TEST_PARAMS" &&
          table != u"COMPONENT" && table != u"FRAMEWORK_PARAM") {
        continue;
      }
      const std::u16string name = table == u"LIBRARIES"     ? u"LIB_NAME"
                                  : table == u"COMPONENT"   ? u"CO_NAME"
                                  : table == u"FRAMEWORK_PARAM" ? u"FP_NAME"
                                  : table == u"BASELINES"   ? u"BL_NAME"
                                  : table == u"TEST_PARAMS" ? u"TP_NAME"
                                                            : u"LIBFOL_NAME";
      posts.push_back(text::Utf16ToUtf8(table + u" OWNER_ID=" + record.GetValue(u"OWNER_ID") + u" " + name + u"=" +
                                        record.GetValue(name)));
    }
    return posts;
  }
  // The customization's requests come from the opening thread and from its
  // worker, so their place among the others is not fixed: they are checked
  // apart.
  std::vector<std::u16string> CustomizationRequests() {
    std::vector<std::u16string> requests;
    for (const GatewayRequest& r : gateway_.Log().Requests())
      if (r.call && r.call->function == u"GetProjectCustomizationData") requests.push_back(r.call->TextInput(0));
    return requests;
  }

  TempFolder folder_;
  Gateway gateway_;
  SampleProject project_;
  SampleDefects defects_;
};

// The open defects of the sample project, as the program prints their
// number.
std::string OpenDefects() {
  long open = 0;
  for (const SampleDefect& defect : SampleDefects::Rows()) open += defect.status == u"Open" ? 1 : 0;
  return " " + std::to_string(open);
}

// The defect fields of the sample project's customization, each with its
// label, data type and required flag.
void ExpectDefectFields(const RunResult& run) {
  EXPECT_TRUE(EndsWith(LineOf(run.output, "customization Fields"), " ok")) << run.output;
  EXPECT_TRUE(EndsWith(LineOf(run.output, "Fields BUG"), " ok")) << run.output;
  const struct {
    const char* column;
    const char* label;
    const char* type;
    const char* required;
  } fields[] = {
      {"BG_BUG_ID", "Defect ID", "type 0 ", "optional"},     {"BG_DESCRIPTION", "Description", "type 4 ", "optional"},
      {"BG_DETECTED_BY", "Detected By", "type 8 ", "required"}, {"BG_SEVERITY", "Severity", "type 7 ", "required"},
      {"BG_STATUS", "Status", "type 7 ", "required"},         {"BG_SUMMARY", "Summary", "type 3 ", "required"},
      {"BG_USER_01", "Found In Build", "type 3 ", "optional"},
  };
  for (const auto& field : fields) {
    const std::string line = LineOf(run.output, std::string("field ") + field.column + " ");
    EXPECT_NE(line.find(field.label), std::string::npos) << field.column << "\n" << run.output;
    EXPECT_NE(line.find(field.type), std::string::npos) << field.column << "\n" << run.output;
    EXPECT_TRUE(EndsWith(line, field.required)) << field.column << "\n" << run.output;
  }
}

std::vector<std::string> Listed(const std::string& output, const std::string& label);

// `number`: the run's place among the runs against one server. Each run
// commits a new defect field: the customization version moves on by one,
// and the field is the next free user column. `repositoryOpen`: the site
// opened the project's file repository to the account.
void ExpectEveryStep(const RunResult& run, int number = 1, bool repositoryOpen = true) {
  EXPECT_EQ(run.status, 0) << run.output;
  // Every step's header, in order, and none of them stopped.
  std::size_t headerAt = 0;
  for (const char* area : kAreas) {
    const std::size_t at = run.output.find(HeaderOf(area));
    EXPECT_TRUE(at != std::string::npos && at >= headerAt) << area << "\n" << run.output;
    if (at != std::string::npos) headerAt = at;
  }
  EXPECT_EQ(run.output.find(") failed: "), std::string::npos) << run.output;
  const std::string userColumn = "0" + std::to_string(number + 1);
  struct Step {
    const char* text;
    std::string end;
  };
  const Step steps[] = {{"InitConnectionEx", " ok"}, {"Login", " ok"},          {"DomainsList", " ok"},
                        {"    DEMO", "DEMO"},        {"ProjectsListEx DEMO", " ok"}, {"    Release 2.1", "2.1"},
                        {"Connect DEMO Sample", " ok"}, {"ProjectConnected", " true"}, {"ProjectName", " Sample"},
                        {"customization version", " " + std::to_string(SampleProject::kCustomizationVersion + number - 1)},
                        {"Users", " ok"}, {"UsersGroups", " ok"}, {"UserGroupsList", " ok"},
                        {"PolicyStatus", " ok"}, {"policy up to date", " true"},
                        {"ReqFactory", " ok"}, {"Post new requirement", " ok"},
                        // Below the root, with the undefined type, which
                        // takes no direct coverage.
                        {"requirement added", " N/A, Undefined, paragraph 1.3"},
                        {"requirement tree", " Access"},
                        {"CommitListsWithoutReload", " ok"},
                        {"RBT", " ok"}, {"BI thresholds", " 10 5 0"},
                        {"Types", " ok"}, {"requirement types", " Undefined, Folder, Group, Functional, Business"},
                        {"test subtypes", " Flow, Manual, Scripted"},
                        {"TextParam", " ok"}, {"evaluated text", " Open <https://demo.example/login> as <alice>"},
                        {"VarnholmHash", " ok"},
                        {"project fingerprint", " e7ebb41aaa6dce2694be6e79bacc448eeccb1f3c"},
                        {"AddActiveField BUG", " ok"}, {"Commit", " ok"},
                        {"Disconnect to reconnect", " ok"}, {"Reconnect DEMO Sample", " ok"},
                        {"new defect field", " BG_USER_" + userColumn + " Target Build " + userColumn},
                        {"GenericOneParamCall", " ok"}, {"last change", "2026-12-14 09:30:00"},
                        {"BugFactory", " ok"}, {"Filter BG_STATUS = Open", " ok"}, {"NewList", " ok"},
                        {"Count", " ok"},
                        {"open defects", OpenDefects()},
                        {"TestParameterFactory", " ok"}, {"DesignStepFactory", " ok"}, {"AddItem step", " ok"},
                        {"Post step", " ok"}, {"NewList of steps", " ok"}, {"NewList of parameters", " ok"},
                        {"TestSetFactory", " ok"}, {"add test set Smoke", " ok"}, {"ConditionFactory", " ok"},
                        {"add run condition", " ok"}, {"save conditions", " ok"}, {"test sets", " ok"},
                        {"TSTestFactory", " ok"}, {"add tests to Smoke", " ok"}, {"instances of Smoke", " ok"},
                        {"StepFactory", " ok"}, {"add run step", " ok"}, {"run steps", " ok"},
                        {"three run steps", " ok"}, {"step of the run", " ok"}, {"step status", " ok"},
                        {"post step", " ok"},
                        {"StartExecution", " ok"},
                        {"    scheduler", " LogEnabled true, RunAllLocally true, HostTimeOut 0"},
                        {"RunOnHost", " ok"}, {"    run on host", " (any)"},
                        {"execution status", " finished, 0 tests"}, {"Smoke finished", " ok"},
                        {"ApplicationEntityTreeManager", " ok"}, {"Refresh Root", " ok"}, {"SubNodes", " ok"},
                        {"entity folder Root", " ok"}, {"AddNodeDisp Drafts", " ok"},
                        {"FindChildNode Reports", " ok"}, {"Move Drafts", " ok"}, {"FindChildren drafts", " ok"},
                        {"RemoveNodeEx Drafts", " ok"},
                        {"LibraryFolderFactory", " ok"}, {"AddItem folder", " ok"},
                        {"AddItem library in it", " ok"}, {"Post library", " ok"}, {"LibraryPartsEntitiesTables", " ok"},
                        {"library content", " BUG, REQ"}, {"library tree", " ok"},
                        {"LibraryFactory NewList", " ok"}, {"library Login flows", " ok"}, {"AddItem baseline", " ok"},
                        {"Post baseline", " ok"}, {"Capture", " ok"}, {"Refresh baseline", " ok"},
                        {"library baselines", " ok"},
                        {"LibraryInfo", " ok"}, {"AddItem comparison", " ok"},
                        {"Post comparison", " ok"}, {"CompareBaselines", " ok"}, {"NextChange", " ok"},
                        {"CreateBaselineVerification", " ok"},
                        {"HostFactory", " ok"}, {"add hosts", " ok"}, {"HostGroupFactory", " ok"},
                        {"add host group", " ok"}, {"AddHost", " ok"}, {"hosts in group", " ok"},
                        {"CoverRequirementEx", " ok"}, {"NewList of coverage", " ok"},
                        {"Sign in covers", " Export a report to a spreadsheet, by Tests, no run"},
                        {"requirement coverage", " Not Covered, COVER_COUNT 1"},
                        {"TestConfigFactory", " ok"}, {"AddItem configuration", " ok"},
                        {"Post configuration", " ok"}, {"configuration ID", " ok"},
                        {"Item 3 (Lock an account)", " ok"}, {"AddConfigurationsToCoverage", " ok"},
                        {"GetCoverList", " ok"},
                        {"Sign in cover list", " Lock an account after three failures, Export a report to a spreadsheet"},
                        {"LastRun", " ok"}, {"Sign in last run", " Smoke run"},
                        {"Items Sign out, Sign in", " ok"}, {"AssetRelationFactory", " ok"},
                        {"AddItem relation", " ok"}, {"Post relation", " ok"}, {"Using", " ok"},
                        {"ContainsBrokenRelation", " ok"}, {"UsedBy", " ok"}, {"RemoveRelations", " ok"},
                        {"GraphBuilder", " ok"}, {"CreateGraphDefinition", " ok"}, {"Property GroupByField", " ok"},
                        {"BuildGraph", " ok"}, {"graph table", " ok"},
                        {"BugFactory for links", " ok"}, {"requirement Sign-in", " ok"}, {"BugLinkFactory", " ok"},
                        {"AddItem link", " ok"}, {"FindSimilarBugs", " ok"}, {"NewList of defects", " ok"},
                        {"defect 4 for history", " ok"}, {"status Fixed", " ok"}, {"status Closed", " ok"},
                        {"History NewList", " ok"}, {"history record", " ok"},
                        {"ReleaseFolderFactory", " ok"}, {"AddItem release R1", " ok"}, {"Post release", " ok"},
                        {"AddItem cycle C1", " ok"}, {"Post cycle", " ok"}, {"defect 1 target cycle", " ok"},
                        {"release 1", " ok"}, {"AddItem milestone Beta", " ok"}, {"Post milestone", " ok"},
                        {"AddItem scope item Login", " ok"}, {"Post scope item", " ok"}, {"milestone list", " ok"},
                        {"scope item list", " ok"}, {"HasMilestones", " ok"}, {"AddItem KPI", " ok"},
                        {"Post KPI", " ok"}, {"ThresholdValueFactory", " ok"}, {"Post threshold values", " ok"},
                        {"threshold value list", " ok"}, {"HasKPIs", " ok"},
                        {"analysis folder 3", " ok"}, {"AddItem analysis item", " ok"},
                        {"Post analysis item", " ok"}, {"analysis folder items", " ok"},
                        {"dashboard folder 3", " ok"}, {"Post dashboard page", " ok"},
                        {"Post dashboard page item", " ok"}, {"dashboard page items", " ok"},
                        {"ExcelReportManager", " ok"}, {"GetReportQueryExecutor", " ok"},
                        {"ReportManager", " ok"}, {"StartGenerateReport", " ok"}, {"report task", " ok"},
                        {"report task finished", " ok"},
                        {"ComponentFactory", " ok"}, {"AddItem component Login", " ok"},
                        {"component filter", " ok"}, {"component list", " ok"},
                        {"ComponentStepFactory", " ok"}, {"AddItem component step", " ok"},
                        {"SetStepsData", " ok"}, {"step table", " ok"},
                        {"FolderByPath Components\\Login flows", " ok"}, {"AddItem component Checkout", " ok"},
                        {"AddItem parameter", " ok"}, {"Post parameter card", " ok"},
                        {"parameter list", " ok"},
                        {"Templates ComponentFactory", " ok"}, {"application area list", " ok"},
                        {"BPComponentFactory", " ok"}, {"flow row 11", " ok"}, {"BPParams", " ok"},
                        {"AddIteration", " ok"},
                        // Each run adds one after the sample's orders 0, 1, 5.
                        {"iteration order", " " + std::to_string(5 + number)}, {"iteration Order", " ok"},
                        {"business process Search", " ok"}, {"components to place", " ok"},
                        {"AddBPComponent", " ok"}, {"AddIteration of the new row", " ok"}, {"BPComponents", " ok"},
                        {"Models BPModelFolderFactory", " ok"}, {"model folder list", " ok"}, {"model list", " ok"},
                        {"GetLinkedTests", " ok"},
                        {"ApplicativeSessionCookie", " ok"},
                        {"Disconnect", " ok"},       {"Logout", " ok"},         {"session done", "done"}};
  for (const Step& step : steps) EXPECT_TRUE(EndsWith(LineOf(run.output, step.text), step.end)) << step.text << "\n" << run.output;
  // The rich content of Export: its document written, a picture saved to
  // the project's file area and loaded back unchanged.
  if (repositoryOpen) {
    const Step richContent[] = {{"Item 5 for rich content", " ok"},
                                {"GenerateRichContentHTMLDocument", " ok"},
                                {"rich content page", " REQ_5_RichContentDocument.htm"},
                                {"SaveRichContent", " ok"},
                                {"LoadRichContent", " ok"},
                                {"rich content picture", " diagram.png, 2048 bytes, as saved"}};
    for (const Step& step : richContent)
      EXPECT_TRUE(EndsWith(LineOf(run.output, step.text), step.end)) << step.text << "\n" << run.output;
  } else {
    EXPECT_TRUE(EndsWith(LineOf(run.output, "rich content"), "skipped: the repository is closed")) << run.output;
  }
  // The report query's file comes in one exchange, never sent again: the
  // runs that keep file transfers off (repositoryOpen false, a proxy that
  // closes its connections) lose it and go on.
  if (repositoryOpen) {
    EXPECT_TRUE(EndsWith(LineOf(run.output, "Execute report query"), " ok")) << run.output;
    EXPECT_TRUE(EndsWith(LineOf(run.output, "report rows"), " ok")) << run.output;
    EXPECT_TRUE(EndsWith(LineOf(run.output, "DownloadReport"), " ok")) << run.output;
  } else {
    EXPECT_NE(LineOf(run.output, "Execute report query").find("not answered"), std::string::npos) << run.output;
    EXPECT_NE(LineOf(run.output, "DownloadReport").find("not answered"), std::string::npos) << run.output;
  }
  // The dashboard page's report task: running when first read, finished
  // when read again, as the server moves it on.
  EXPECT_EQ(Listed(run.output, "task states"), (std::vector<std::string>{"Running, Finished"})) << run.output;
  ExpectDefectFields(run);
  // The two status changes just posted, newest first.
  EXPECT_EQ(Listed(run.output, "history"),
            (std::vector<std::string>{"BG_STATUS Fixed -> Closed", "BG_STATUS Closed -> Fixed"}))
      << run.output;
  // Each open defect with the summary read from the filter's list.
  for (const SampleDefect& defect : SampleDefects::Rows()) {
    if (defect.status != u"Open") continue;
    const std::string line = LineOf(run.output, "defect " + std::to_string(defect.id) + " ");
    EXPECT_TRUE(EndsWith(line, text::Utf16ToUtf8(defect.summary))) << defect.id << "\n" << run.output;
  }
  // The project's test sets: the default one, and each run's "Smoke" of
  // no folder, under the next id.
  const std::vector<std::string> testSets = Listed(run.output, "test set");
  ASSERT_EQ(testSets.size(), static_cast<std::size_t>(number) + 1) << run.output;
  EXPECT_EQ(testSets.front(), "0" + std::string(10, ' ') + " default") << run.output;
  EXPECT_EQ(testSets.back(), std::to_string(number) + std::string(11 - std::to_string(number).size(), ' ') + " Smoke")
      << run.output;
  // The root's sub-folders, in the server's order, each read once.
  std::vector<std::string> topFolders;
  for (const SampleEntityFolder& folder : SampleEntityFolders()) {
    if (folder.father == 0) topFolders.push_back(text::Utf16ToUtf8(folder.name));
  }
  EXPECT_EQ(Listed(run.output, "entity folder"), topFolders) << run.output;
  // The new folder, moved under Reports, found by name below the root.
  EXPECT_EQ(Listed(run.output, "found folder"), (std::vector<std::string>{"Root\\Reports\\Drafts"})) << run.output;
  // The value added to a customization list has the server's number.
  const std::string node = LineOf(run.output, "new list node");
  EXPECT_GT(std::atol(node.substr(node.find_last_of(' ') + 1).c_str()), 0) << run.output;
  EXPECT_EQ(run.output.find("TEMPLATES"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("FAILED"), std::string::npos) << run.output;
  // The account's alerts newest first (no follow-up), before and after the
  // first unread one was marked read (a second run finds both read).
  std::vector<std::string> alerts;
  for (std::string text : Listed(run.output, "alert")) {
    text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }), text.end());
    alerts.push_back(text);
  }
  // The notes saved to the project's repository, removed and loaded back.
  if (repositoryOpen) {
    for (const char* step : {"ExtendedStorage", "Save demo-notes", "Load demo-notes"})
      EXPECT_TRUE(EndsWith(LineOf(run.output, step), " ok")) << step << "\n" << run.output;
    EXPECT_EQ(Listed(run.output, "loaded back"),
              (std::vector<std::string>{"readme.txt: Notes kept beside the sample project.",
                                        "steps/first.txt: Log in, open the project, list the defects."}))
        << run.output;
    // The run's result: its files up, back into a new folder, the same.
    for (const char* step : {"ResultFactory", "add result", "post result", "UploadResult", "DownloadResult",
                             "result files compared"})
      EXPECT_TRUE(EndsWith(LineOf(run.output, step), " ok")) << step << "\n" << run.output;
    EXPECT_EQ(Listed(run.output, "result"),
              (std::vector<std::string>{"Smoke logs: 2 files uploaded, downloaded and the same"}))
        << run.output;
    // A resource made by name and type, its file named, up and back into
    // a new folder, the same.
    for (const char* step : {"NBResourceFactory", "AddItem resource", "FileName", "Post resource", "UploadResource",
                             "DownloadResource", "resource file compared"})
      EXPECT_TRUE(EndsWith(LineOf(run.output, step), " ok")) << step << "\n" << run.output;
    EXPECT_EQ(Listed(run.output, "resource"),
              (std::vector<std::string>{"Users: users.csv uploaded, downloaded into a new folder and the same"}))
        << run.output;
    // The note attached to defect 1, listed with the others each run
    // attached, and read back as it was written.
    for (const char* step : {"Attachments", "attach notes.txt", "NewList of attachments", "attachment read back"})
      EXPECT_TRUE(EndsWith(LineOf(run.output, step), " ok")) << step << "\n" << run.output;
    EXPECT_EQ(Listed(run.output, "attachment"),
              (std::vector<std::string>{"notes.txt: " + std::to_string(number) +
                                        " attached to defect 1, the content the same"}))
        << run.output;
  } else {
    EXPECT_NE(LineOf(run.output, "defect attachment").find("skipped"), std::string::npos) << run.output;
    EXPECT_NE(LineOf(run.output, "ExtendedStorage").find("refused 0x80040514"), std::string::npos) << run.output;
    EXPECT_TRUE(Listed(run.output, "loaded back").empty()) << run.output;
    EXPECT_NE(LineOf(run.output, "result files").find("skipped"), std::string::npos) << run.output;
    EXPECT_NE(LineOf(run.output, "resource files").find("skipped"), std::string::npos) << run.output;
  }
  // The library tree from its root: each run adds a folder under the root
  // and a library in it.
  std::vector<std::string> tree{"folder Libraries"};
  for (int run = 0; run < number; ++run) {
    tree.insert(tree.end(), {"folder Libraries\\Shared steps", "library Libraries\\Shared steps\\Login flows"});
  }
  EXPECT_EQ(Listed(run.output, "library tree"), tree) << run.output;
  // The baselines of the library found by name, each captured; a later run
  // may find an earlier run's library of the same name.
  const std::vector<std::string> baselines = Listed(run.output, "baseline");
  EXPECT_FALSE(baselines.empty()) << run.output;
  for (const std::string& baseline : baselines) {
    EXPECT_EQ(baseline, "Libraries\\Shared steps\\Login flows\\Sprint 1 captured 3") << run.output;
  }
  // The shared library: where it lives, its baseline compared with itself
  // (the library as each tree's unchanged root) and a capture that may run.
  EXPECT_EQ(Listed(run.output, "library info"), (std::vector<std::string>{"DEMO/Sample Login flows at Sprint 1"}))
      << run.output;
  EXPECT_EQ(Listed(run.output, "compared root"), (std::vector<std::string>{"Login flows, 0 modified"})) << run.output;
  EXPECT_EQ(Listed(run.output, "next change"), (std::vector<std::string>{"none"})) << run.output;
  EXPECT_EQ(Listed(run.output, "capture check"), (std::vector<std::string>{"may run"})) << run.output;
  // The new group's hosts: the two made in the first run, kept as they are
  // by a later one.
  EXPECT_EQ(Listed(run.output, "host in group"), (std::vector<std::string>{"lab-01", "lab-02"})) << run.output;
  // Sign in checked out, described and checked in: each run adds a
  // version to the first.
  std::vector<std::string> versions;
  for (int version = 1; version <= number + 1; ++version) versions.push_back(std::to_string(version));
  EXPECT_EQ(Listed(run.output, "test version"), versions) << run.output;
  // Every run relates Sign out to Sign in afresh and removes it again.
  EXPECT_EQ(Listed(run.output, "Sign out uses"), (std::vector<std::string>{"TEST 1"})) << run.output;
  EXPECT_EQ(Listed(run.output, "broken relation"), (std::vector<std::string>{"none"})) << run.output;
  EXPECT_EQ(Listed(run.output, "Sign in used by"), (std::vector<std::string>{"TEST 2"})) << run.output;
  // The defects by status as the server counts them: one row of the
  // whole table, a column per status in order of name; the sample's own,
  // and "New" for those a session with the grant added.
  std::map<std::string, long> expected, counted;
  for (const SampleDefect& defect : SampleDefects::Rows()) ++expected[text::Utf16ToUtf8(defect.status)];
  const std::vector<std::string> graphRows = Listed(run.output, "defects by status");
  ASSERT_EQ(graphRows.size(), 1u) << run.output;
  ASSERT_EQ(graphRows[0].rfind("BUG: ", 0), 0u) << run.output;
  std::string previous;
  long total = 0;
  for (std::size_t at = 5; at < graphRows[0].size();) {
    const std::size_t end = std::min(graphRows[0].find(", ", at), graphRows[0].size());
    const std::string cell = graphRows[0].substr(at, end - at);
    const std::string status = cell.substr(0, cell.rfind(' '));
    EXPECT_LT(previous, status) << run.output;
    previous = status;
    counted[status] = std::atol(cell.substr(cell.rfind(' ') + 1).c_str());
    total += counted[status];
    at = end + 2;
  }
  if (counted.count("New")) {
    EXPECT_GE(counted["New"], 1) << run.output;
    expected["New"] = counted["New"];
  }
  EXPECT_EQ(counted, expected) << run.output;
  EXPECT_EQ(LineOf(run.output, "defects counted"), "    defects counted      " + std::to_string(total)) << run.output;
  ASSERT_EQ(alerts.size(), 4u) << run.output;
  EXPECT_EQ(alerts[0], "12 read Test 4 changed") << run.output;
  EXPECT_TRUE(alerts[1] == "11 unread Requirement 2 changed" || alerts[1] == "11 read Requirement 2 changed")
      << run.output;
  EXPECT_EQ(std::vector<std::string>(alerts.begin() + 2, alerts.end()),
            (std::vector<std::string>{"12 read Test 4 changed", "11 read Requirement 2 changed"}))
      << run.output;
}

// The requests of the session, step by step, in the order the server sees
// them.
std::vector<std::u16string> SessionFunctions(bool repositoryOpen = true) {
  // Session and customization.
  std::vector<std::u16string> functions = {u"GetServerSettings", u"Login", u"GetDomainList", u"GetProjectList",
                                           u"ConnectProject", u"GetPolicyStatus",
                                           u"SetProjectCustomizationListsData",
                                           // The new defect field: whether the project is a
                                           // template, the commit and the reconnection.
                                           u"GetPolicyStatus", u"SetProjectCustomizationData",
                                           u"DisconnectProject", u"ConnectProject", u"GetLastChangeTimeRequest",
                                           u"GetAlertValueByUser", u"PostAlert", u"GetAlertValueByUser"};

  // Test plan.
  functions.insert(functions.end(), {
                                        // A new test in a folder, then the manual tests.
                                        u"PostTest", u"GetTestValue",
                                        // The test's new parameter and two steps (the
                                        // test locked for the one the client makes,
                                        // and let go once it is posted), its steps and
                                        // its parameters.
                                        u"PostSimpleKeyEntity", u"PostDesStep", u"ObjectLock", u"PostDesStep",
                                        u"ObjectUnlock", u"GetDesStepValue", u"GetSimpleKeyEntity"});
  // Sign out made to use Sign in (the project's application-area offset
  // worked out from its highest component first, since a relation may name
  // an application area; the relation posted with its owner), the
  // relations Sign out uses (once for the list, once for a broken one) and
  // those that use Sign in, each item from its answer's values; then Sign
  // out's relations removed.
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"GetAssetRelations", u"GetAssetRelations",
                                     u"GetAssetRelations", u"DeleteAssetRelations"});
  if (repositoryOpen) {
    // A resource made by name and type in the root folder and read, locked
    // on its first change and posted with its file name; its file uploaded
    // (the server's other files deleted, the folder listed, the file
    // uploaded) and the stamp renewed; then listed again and downloaded.
    functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"GetSimpleKeyEntity", u"ObjectLock",
                                       u"PostSimpleKeyEntity", u"DeleteRepositoryFiles", u"ListRepositoryFiles",
                                       u"UploadRepositoryFiles", u"UpdateVerStamp", u"ListRepositoryFiles",
                                       u"DownloadRepositoryFiles"});
  }

  // Test lab and runs.
  // The test set by name, its stored conditions read, locked and posted
  // with the new one, then listed.
  functions.insert(functions.end(), {u"PostTestSet", u"GetTestSetValue", u"ObjectLock", u"PostTestSet",
                                     u"GetTestSetValue"});
  // Two tests added to it in one request, and their instances read for
  // their names and tests (the two field groups).
  functions.insert(functions.end(), {u"PostTSTest", u"GetTSTestValue", u"GetTSTestValue"});
  // A run of the first instance made by name and read (its fields, then
  // the owner ids its copy request names), its steps copied from the
  // test's, locked on its first change and its status posted, and the
  // instance's runs listed.
  functions.insert(functions.end(), {u"PostRun", u"GetRunValue", u"GetRunValue", u"CopyDesignSteps", u"ObjectLock",
                                     u"PostRun", u"GetRunValue"});
  // A step added to the run by name, the run's steps listed, and the first
  // three posted with their new statuses.
  functions.insert(functions.end(), {u"PostStep", u"GetStepValue", u"PostStep", u"PostStep", u"PostStep"});
  if (repositoryOpen) {
    // The run's result posted; its user asset looked for and made with its
    // repository item; the run read for the result's server folder (its
    // record, then its test); the folder saved (listed, uploaded, listed
    // again for what the previous copy held) and the stamp renewed; then
    // the asset found again, the run read again and the folder loaded.
    functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"GetSimpleKeyEntity", u"PostSimpleKeyEntity",
                                       u"PostSimpleKeyEntity", u"GetRunValue", u"GetRunValue",
                                       u"ListRepositoryFiles", u"UploadRepositoryFiles", u"ListRepositoryFiles",
                                       u"UpdateVerStamp", u"GetSimpleKeyEntity", u"GetRunValue", u"GetRunValue",
                                       u"ListRepositoryFiles", u"DownloadRepositoryFiles"});
  }
  // The subject root, then the sub-folders and the tests of each folder
  // the walk opens (the root, Account, Catalog; Payments is the third
  // level, not opened); the conversion, and the new test-set folder.
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"GetSimpleKeyEntity",
                                     u"GetTestValue", u"GetSimpleKeyEntity", u"GetTestValue", u"GetSimpleKeyEntity",
                                     u"GetTestValue", u"ConvertEntityToTestSet", u"GetSimpleKeyEntity"});
  // The two hosts in one request, the new host group, its hosts added by
  // name and listed, and the hosts' names read.
  functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"PostSimpleKeyEntity", u"AddHostToGroup",
                                     u"GetHostsInGroup", u"GetSimpleKeyEntity"});

  // Requirements.
  functions.insert(functions.end(), {
                                        // The new requirement below the root.
                                        u"PostReq",
                                        // Its type read, the tree's lists father by
                                        // father, then the status counts (its
                                        // paragraph reads the root from the cache).
                                        u"GetReqValue", u"GetReqValue", u"GetReqValue", u"GetReqValue",
                                        u"GetReqValue", u"GetRequirementsSummaryStatus",
                                        // A trace from requirement 2 to 3 made,
                                        // the traced-to list read, the trace
                                        // removed; the removal's counts reach both
                                        // requirements, which are read again as
                                        // their trace flags are set.
                                        u"PostTrace", u"GetTraceValue", u"DeleteTrace", u"GetReqValue",
                                        u"GetReqValue", u"GetReqValue", u"GetReqValue"});
  // Sign in covers the requirement Export (whose type the tree's lists
  // brought already), and the test's coverage is listed.
  functions.insert(functions.end(), {u"CoverReq", u"GetCoverage"});
  // A configuration of Sign in posted (a new one locks nothing), the
  // requirement Lock an account (read with the tree) covered with it, the
  // test's cover list read afresh, and its last run.
  functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"CoverReq", u"GetReqValue", u"GetRunValue"});
  if (repositoryOpen) {
    // The rich content of Export: its pictures asked for and its HTML read
    // for the document, a picture saved, then the pictures loaded back.
    functions.insert(functions.end(), {u"DownloadRichContentFiles", u"GetReqValue", u"UploadRichContentFiles",
                                       u"DownloadRichContentFiles"});
  }

  // Defects and attachments: the open defects.
  functions.push_back(u"GetBugValue");
  if (repositoryOpen) {
    // The note attached to defect 1: the attachment made, its file
    // uploaded (listed, then sent; the defect, read already, hears that it
    // has one); the attachment read, the defect's attachments listed, the note's name read, and its
    // content downloaded (listed, then taken).
    functions.insert(functions.end(), {u"CreateAttachment", u"ListRepositoryFiles", u"UploadRepositoryFiles",
                                       u"GetAttachmentValue", u"GetAttachmentValue", u"GetAttachmentValue",
                                       u"ListRepositoryFiles", u"DownloadRepositoryFiles"});
  }
  // Without the add grant of defects the project's first defect is linked
  // to the session's requirement (found by its name), the defects similar
  // to a text are searched, and every defect is listed.
  functions.insert(functions.end(), {u"GetReqValue", u"PostLink", u"GetSimilarBugsByText", u"GetBugValue"});
  // A defect's status changed twice, each change locking the defect and
  // posting it, and its field history read in one page.
  functions.insert(functions.end(),
                   {u"ObjectLock", u"PostBug", u"ObjectLock", u"PostBug", u"GetAuditPropertyInfo"});
  if (repositoryOpen) {
    // The notes saved to the repository and loaded back.
    functions.insert(functions.end(), {u"ListRepositoryFiles", u"UploadRepositoryFiles", u"ListRepositoryFiles",
                                       u"DownloadRepositoryFiles"});
  }

  // Libraries and versions.
  // The new library folder and library, the root folder, the lists of the
  // root's and the new folder's sub-folders and libraries.
  functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"PostSimpleKeyEntity", u"GetSimpleKeyEntity",
                                     u"GetSimpleKeyEntity", u"GetSimpleKeyEntity", u"GetSimpleKeyEntity",
                                     u"GetSimpleKeyEntity"});
  // The project's libraries, the new baseline of the library posted and
  // captured, then the baseline and the library's baselines read.
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"CaptureBaseline",
                                     u"GetSimpleKeyEntity"});
  // The same library shared: where it lives, a new comparison posted and
  // run on its baseline, the roots of both trees listed, the next change
  // asked for, and whether a baseline could be captured.
  functions.insert(functions.end(), {u"GetLibraryInfo", u"PostSimpleKeyEntity", u"CompareEntities",
                                     u"GetSimpleKeyEntity", u"GetSimpleKeyEntity", u"GetNextChange",
                                     u"CreateBaselineVerification"});
  // The test Sign in checked out, locked on its first change and posted
  // with its description, checked in, and its versions listed.
  functions.insert(functions.end(), {u"CheckOut", u"ObjectLock", u"PostTest", u"CheckIn", u"GetVersions"});

  // Releases and planning.
  // Release R1 made in the root folder and cycle C1 in it, the first
  // defect locked and posted with its target cycle; then the release tree
  // walked: the root's sub-folders and releases, the release's cycles (the
  // release's own folder and the root are known by then).
  functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"PostSimpleKeyEntity", u"ObjectLock", u"PostBug",
                                     u"GetSimpleKeyEntity", u"GetSimpleKeyEntity", u"GetSimpleKeyEntity",
                                     u"GetSimpleKeyEntity"});
  // Milestone Beta and scope item Login of release R1 created (the
  // release and its dates are known by then), then both factories' lists.
  functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"PostSimpleKeyEntity", u"GetSimpleKeyEntity",
                                     u"GetSimpleKeyEntity"});
  // A KPI of milestone Beta created, its two threshold values created, then
  // the KPI's threshold values listed.
  functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"PostSimpleKeyEntity", u"PostSimpleKeyEntity",
                                     u"GetSimpleKeyEntity"});

  // Business components.
  // Component Login created in its folder by folder and name, then the
  // folder's components listed.
  functions.insert(functions.end(), {u"PostSimpleKeyEntity", u"GetSimpleKeyEntity"});
  // Its manual facet looked for, then posted ahead of the two steps added
  // under it; the component locked for its step table, its facet found
  // again, the facet's steps listed and the table posted.
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"PostSimpleKeyEntity",
                                     u"PostSimpleKeyEntity", u"ObjectLock", u"GetSimpleKeyEntity",
                                     u"GetSimpleKeyEntity", u"PostSimpleKeyEntity"});
  // The components folder found by its path (the root's sub-folders named
  // "Login flows"), component Checkout posted in it and fetched back for
  // its parameters, its parameter card posted and its parameters listed.
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"GetSimpleKeyEntity",
                                     u"PostSimpleKeyEntity", u"GetSimpleKeyEntity"});
  // The templates folder fetched and its application areas listed from
  // the resources; the application areas' folders looked up (the holder
  // folder, "Application Areas", "System Application Areas"), then the
  // path of "Application Areas" read folder by folder, for the list and
  // again for the name the area reads.
  functions.insert(functions.end(), 9, u"GetSimpleKeyEntity");
  // Row 11 of test 5's flow (no field of its own read): its flow
  // parameters, the component parameter of A, its iterations (the new
  // one's order after the last), the new iteration made and read.
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"GetSimpleKeyEntity", u"GetSimpleKeyEntity",
                                     u"PostSimpleKeyEntity", u"GetSimpleKeyEntity"});
  // Test Search's flow: the components listed, two rows made on the
  // server at once, the first one's iterations read and a new one posted,
  // then the flow's rows listed (their components already held).
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"PostSimpleKeyEntity",
                                     u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"GetSimpleKeyEntity"});
  // The sub-folders of the root "Models" listed, folder Orders' models
  // listed, and the tests linked to the model's requirement.
  functions.insert(functions.end(),
                   {u"GetSimpleKeyEntity", u"GetSimpleKeyEntity", u"GetRepresentativeRequirementCoverage"});

  // Analysis and reports.
  // The root's sub-folders, deeper ones with them; a new folder at the
  // top, moved under Reports, found by the search below the root and
  // removed. Then the defects' summary graph by status.
  functions.insert(functions.end(), {u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"PostSimpleKeyEntity",
                                     u"SearchInSimpleKeyEntityTree", u"DeleteSimpleKeyEntity", u"BuildGraph"});
  // The account's analysis folder fetched, its segment read for the new
  // graph's scope, the graph created in it and the folder's items listed.
  functions.insert(functions.end(),
                   {u"GetSimpleKeyEntity", u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"GetSimpleKeyEntity"});
  // The account's dashboard folder fetched, its segment known by then; a
  // page created in it; the item showing the graph created (the new page,
  // whose right to take items is asked, is known by then) and the page's
  // items listed.
  functions.insert(functions.end(),
                   {u"GetSimpleKeyEntity", u"PostSimpleKeyEntity", u"PostSimpleKeyEntity", u"GetSimpleKeyEntity"});
  // The graph's Excel report: its sheet of open defects asked for once
  // (lost on the way where file transfers are kept off).
  if (repositoryOpen) functions.push_back(u"StreamExcelReportQuery");
  // The dashboard page's report started as a server task, the task read
  // (running) and read again (finished), and its file downloaded (lost on
  // the way like the Excel report's where file transfers are kept off).
  functions.insert(functions.end(), {u"StartGenerateCompressedReportTask", u"GetSimpleKeyEntity", u"GetSimpleKeyEntity"});
  if (repositoryOpen) functions.push_back(u"DownloadReport");

  // Closing the session.
  functions.insert(functions.end(), {u"DisconnectProject", u"Logout"});
  return functions;
}

// The lines of the output that begin with a label, their texts after it.
std::vector<std::string> Listed(const std::string& output, const std::string& label) {
  std::vector<std::string> texts;
  const std::string start = "    " + label + " ";
  for (std::size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
    if (at != 0 && output[at - 1] != '\n') continue;
    const std::size_t end = output.find('\n', at);
    std::string text = output.substr(at + start.size(), end - at - start.size());
    text.erase(0, text.find_first_not_of(' '));
    texts.push_back(text);
  }
  return texts;
}

TEST_F(SampleSession, RunsEveryStepAgainstTheSampleProject) {
  const RunResult run = RunSample(gateway_.BaseUrl() + " alice sample-password DEMO Sample", folder_.path());
  ExpectEveryStep(run);
  // The sample project's users, and its groups in the collection's order.
  EXPECT_EQ(Listed(run.output, "user"), (std::vector<std::string>{"alice", "bob", "carol"})) << run.output;
  EXPECT_EQ(Listed(run.output, "group"),
            (std::vector<std::string>{"QvAdmin", "Viewer", "Testers", "Reviewers", "Designers", "Developer",
                                      "Template Group", "QATester", "Project Manager"}))
      << run.output;
  EXPECT_EQ(Functions(), SessionFunctions());
  // The first defect linked to the session's requirement, the defects
  // whose texts share "password" with the search, and every defect of the
  // project in id order.
  EXPECT_TRUE(EndsWith(LineOf(run.output, "AddItem by summary"), "refused 0x8004058D: You do not have the required "
                                                                  "permissions to execute this action."))
      << run.output;
  EXPECT_EQ(Listed(run.output, "defect linked"), (std::vector<std::string>{"1 to requirement 6"})) << run.output;
  EXPECT_EQ(Listed(run.output, "similar defect"), (std::vector<std::string>{"1, 50%"})) << run.output;
  EXPECT_EQ(Listed(run.output, "defect list").size(), SampleDefects::Rows().size()) << run.output;
  // The requirement tree father by father, the new requirement last below
  // the root, and the statuses below the root as the server counts them.
  EXPECT_EQ(Listed(run.output, "requirement tree"),
            (std::vector<std::string>{"Access", "Access\\Sign in with a password",
                                      "Access\\Lock an account after three failures", "Reports",
                                      "Reports\\Export a report to a spreadsheet",
                                      "Sign-in from the sample session"}))
      << run.output;
  EXPECT_TRUE(EndsWith(LineOf(run.output, "requirement status"), "Passed 1, Failed 1, Not Covered 1, N/A 3 of 6"))
      << run.output;
  // Sign in traced to the lock-out, and nothing else: each run takes its
  // trace away again.
  EXPECT_EQ(Listed(run.output, "traced to"), (std::vector<std::string>{"Lock an account after three failures"}))
      << run.output;
  // The run's first three steps with the statuses the session gave them,
  // each with the execution date the status stamped from the server's
  // clock (the sample server's date).
  const std::vector<std::string> runSteps = Listed(run.output, "run step");
  ASSERT_EQ(runSteps.size(), 3u) << run.output;
  const char* const stamped[] = {"Open the sign-in page | Passed | 2026-12-14",
                                 "Type the user name | Passed | 2026-12-14",
                                 "See the welcome page | Failed | 2026-12-14"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(EndsWith(runSteps[i], stamped[i])) << runSteps[i];
  // The two tests the session added to Smoke, each its first instance.
  EXPECT_EQ(Listed(run.output, "test instance"), (std::vector<std::string>{"[1] Sign in", "[1] Sign out"}))
      << run.output;
  // The test the session added to folder 3, with the manual tests before it.
  EXPECT_EQ(Listed(run.output, "planned test"), (std::vector<std::string>{"Sign in", "Sign out", "Checkout"})) << run.output;
  // The subject tree to depth 3, each folder's sub-folders after it, and
  // the test-set folder the conversion made under the root.
  EXPECT_EQ(Listed(run.output, "subject path"),
            (std::vector<std::string>{"Subject", "Subject\\Account", "Subject\\Account\\Payments",
                                      "Subject\\Catalog"}))
      << run.output;
  EXPECT_EQ(Listed(run.output, "test-set folder"), (std::vector<std::string>{"Account regression"})) << run.output;
  // The release tree: the root, the release with the days left of its 30
  // days from today's midnight (asked after midnight: 29), and its cycle.
  EXPECT_EQ(Listed(run.output, "release tree"),
            (std::vector<std::string>{"Releases", "Releases\\R1, 29 days left", "Releases\\R1\\C1"}))
      << run.output;
  // Release R1's milestone and scope item listed back from its factories.
  EXPECT_EQ(Listed(run.output, "milestone"), (std::vector<std::string>{"Beta, due in 20 days"})) << run.output;
  EXPECT_EQ(Listed(run.output, "scope item"), (std::vector<std::string>{"Login"})) << run.output;
  // The graph filed in the account's own folder, private as its segment.
  EXPECT_EQ(Listed(run.output, "analysis item"), (std::vector<std::string>{"Defects by status, private"}))
      << run.output;
  // The dashboard page laid out with the graph, two columns wide.
  EXPECT_EQ(Listed(run.output, "page layout"),
            (std::vector<std::string>{"analysis item 1 at row 0, column 0, 1 x 2"}))
      << run.output;
  // Its Excel report's sheet, as the server answered it: the open defects.
  EXPECT_EQ(Listed(run.output, "report columns"), (std::vector<std::string>{"BG_BUG_ID, BG_SUMMARY; 3 rows"}))
      << run.output;
  // The dashboard page's report file, as the server made it: the name of
  // the start operation and the page's id.
  EXPECT_EQ(Listed(run.output, "report file"), (std::vector<std::string>{"45 bytes"})) << run.output;
  // The component made in folder "Login flows", its name trimmed.
  EXPECT_EQ(Listed(run.output, "component"), (std::vector<std::string>{"Login"})) << run.output;
  // Login's step table, a row per step in their order, the HTML of the
  // second one as it was given.
  EXPECT_EQ(Listed(run.output, "step row"),
            (std::vector<std::string>{
                "<tr><td width=\"7%\" height=\"19\">1</td>    <td width=\"93%\" height=\"19\">Open the login page</td></tr>",
                "<tr><td width=\"7%\" height=\"19\">2</td>    <td width=\"93%\" height=\"19\">Sign in as <b>user</b></td></tr>"}))
      << run.output;
  // Component Checkout's one parameter, posted under it.
  EXPECT_EQ(Listed(run.output, "parameter"), (std::vector<std::string>{"card"})) << run.output;
  // Resource 7 of type "Application Area" in "Resources\Application Areas",
  // shown as a component of the templates folder.
  EXPECT_EQ(Listed(run.output, "application area"),
            (std::vector<std::string>{"Resources:Application Areas:My Area"}))
      << run.output;
  // Inputs A and B both want place 2 and C's 7 is out of range: B, C, A,
  // then the output.
  EXPECT_EQ(Listed(run.output, "flow parameter"), (std::vector<std::string>{"B", "C", "A", "Out"})) << run.output;
  // The model folder below the root, its model, and the test that covers
  // Export, below the model's requirement Reports (covered by the session).
  EXPECT_EQ(Listed(run.output, "model folder"), (std::vector<std::string>{"Orders"})) << run.output;
  EXPECT_EQ(Listed(run.output, "process model"), (std::vector<std::string>{"Order to cash"})) << run.output;
  EXPECT_EQ(Listed(run.output, "linked test"), (std::vector<std::string>{"Sign in"})) << run.output;
  // Search's flow holds the two components placed, in the order they were
  // added (new rows go after the last).
  EXPECT_EQ(Listed(run.output, "flow component"), (std::vector<std::string>{"Login", "Checkout"})) << run.output;
  // Of them only A stands for a component parameter: Login's "user".
  EXPECT_EQ(Listed(run.output, "instance of component parameter"), (std::vector<std::string>{"user"}))
      << run.output;
  // The threshold values of the milestone's KPI, as the server keeps them.
  EXPECT_EQ(Listed(run.output, "threshold value"),
            (std::vector<std::string>{"in 10 days, target 50, tolerance 5", "in 20 days, target 80, tolerance 5"}))
      << run.output;
  // The library folder is made under the root by name, the library in the
  // new folder by name.
  // The test's parameter is declared by the test's id and its name.
  EXPECT_EQ(SimpleKeyPosts(), (std::vector<std::string>{"TEST_PARAMS OWNER_ID=1 TP_NAME=user",
                                                         "LIBRARY_FOLDERS OWNER_ID=1 LIBFOL_NAME=Shared steps",
                                                         "LIBRARIES OWNER_ID=2 LIB_NAME=Login flows",
                                                         "BASELINES OWNER_ID=1 BL_NAME=Sprint 1",
                                                         "COMPONENT OWNER_ID=4 CO_NAME=Login",
                                                         // Login again with its step table: an update names neither
                                                         "COMPONENT OWNER_ID= CO_NAME=",
                                                         "COMPONENT OWNER_ID=4 CO_NAME=Checkout",
                                                         "FRAMEWORK_PARAM OWNER_ID=2 FP_NAME=card"}));
  // The test's steps and its parameter, each by its name.
  EXPECT_EQ(Listed(run.output, "design step"),
            (std::vector<std::string>{"Open the sign-in page", "Type the user name"}))
      << run.output;
  EXPECT_EQ(Listed(run.output, "test parameter"), (std::vector<std::string>{"user"})) << run.output;
  // The foreground sections, then the worker's "Lists" and "Users"; the
  // same again after reconnecting.
  EXPECT_EQ(CustomizationRequests().size(), 4u);
}

// The sections the answers of one load (its opening thread's request and
// its worker's, in either order) carried, sorted.
std::vector<std::u16string> SentByLoad(const std::vector<std::vector<std::u16string>>& sent, std::size_t first) {
  std::vector<std::u16string> sections(sent.at(first));
  sections.insert(sections.end(), sent.at(first + 1).begin(), sent.at(first + 1).end());
  std::sort(sections.begin(), sections.end());
  return sections;
}

TEST_F(SampleSession, ASecondRunSendsOnlyDigests) {
  const std::string arguments = gateway_.BaseUrl() + " alice sample-password DEMO Sample";
  ExpectEveryStep(RunSample(arguments, folder_.path()), 1);
  const auto first = project_.Customization().SentSections();
  ASSERT_EQ(first.size(), 4u);
  // Groups, the permission tables ("Tables"), Fields, RBT, Actions, the five
  // sections of the kinds of entities and the logged-in user's "Users"
  // text on the opening thread; "Lists" and "Users" on the worker.
  EXPECT_EQ(first[0].size() + first[1].size(), 13u);
  // Reconnecting after the commits: the logged-in user, and the lists the
  // lists' commit changed without a reload. The committed fields came with
  // the commit's answer and were cached with their new digest.
  EXPECT_EQ(SentByLoad(first, 2), (std::vector<std::u16string>{u"Lists", u"Users"}));
  ExpectEveryStep(RunSample(arguments, folder_.path()), 2);
  const auto requests = CustomizationRequests();
  const auto second = project_.Customization().SentSections();
  ASSERT_EQ(second.size(), 8u);
  // Only the logged-in user, which a new process always asks for, comes
  // again; every other section comes from the cache, the lists as the
  // first run's reconnection loaded them.
  EXPECT_EQ(SentByLoad(second, 4), std::vector<std::u16string>{u"Users"});
  // The cached digests went out in place of "@$@": the fields' is the one
  // the first run's commit gave them.
  std::string both = text::Utf16ToUtf8(requests[4] + requests[5]);
  const std::string fields = "Fields:Fields@" + std::to_string(SampleProject::kCustomizationVersion + 1) + ",";
  for (const std::string& digest : {std::string("5f0c11a2"), std::string("0b7e4d19"), std::string("Lists:lists-2"), fields,
                                    std::string("9d41b6e2")}) {
    EXPECT_NE(both.find(digest), std::string::npos) << digest << " in " << both;
  }
}

// The sample account's groups lack the add grant of defects: the client
// refuses the new defect before sending anything. As site administrator
// the same session adds it, and the server stores it.
TEST_F(SampleSession, ADefectIsAddedOnlyWithTheGrant) {
  const std::string arguments = gateway_.BaseUrl() + " alice sample-password DEMO Sample";
  const RunResult refused = RunSample(arguments, folder_.path());
  ExpectEveryStep(refused);
  const std::string defects = Section(refused.output, "defects and attachments");
  EXPECT_NE(LineOf(defects, "AddItem").find("refused 0x8004058D: You do not have the required permissions"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(Functions(), SessionFunctions());

  project_.SetAccountIsSystem(true);
  const RunResult added = RunSample(arguments, folder_.path());
  ExpectEveryStep(added, 2);
  EXPECT_TRUE(EndsWith(LineOf(Section(added.output, "defects and attachments"), "AddItem"), " ok")) << added.output;
  EXPECT_TRUE(EndsWith(LineOf(added.output, "Post new defect"), " ok")) << added.output;
  const auto functions = Functions();
  // The new defect of the first step, and the one made from its summary
  // alone, which is linked to the session's requirement and found first
  // among the similar defects; beside them each of the two runs posts
  // defect 4's two status changes and the first defect with its target
  // cycle.
  EXPECT_EQ(std::count(functions.begin(), functions.end(), u"PostBug"), 2 + 2 * 2 + 2 * 1) << added.output;
  EXPECT_TRUE(EndsWith(LineOf(added.output, "AddItem by summary"), " ok")) << added.output;
  const std::vector<std::string> similar = Listed(added.output, "similar defect");
  ASSERT_FALSE(similar.empty()) << added.output;
  EXPECT_TRUE(EndsWith(similar.front(), ", 100%")) << added.output;
  EXPECT_TRUE(EndsWith(Listed(added.output, "defect list").back(), "| New | Sign-in page rejects a valid password"))
      << added.output;
}

// Pings every 50 ms, and one of them is in flight when the client logs out.
SampleKeepAlive PingOverLogout() {
  SampleKeepAlive keepAlive;
  keepAlive.pingInterval = 50;
  keepAlive.holdPingOverLogout = true;
  return keepAlive;
}

TEST_F(SampleSession, RunsEveryStepThroughAProxyThatClosesAfterEachAnswer) {
  // The proxy ends its client connection after every answer just as the
  // client sends its next request on it: that request never reaches the
  // server and goes out again; the server sees every request once.
  ProxyOptions options;
  options.closeAfterEachAnswer = true;
  ForwardProxy proxy(options);
  {
    qv::sys::ScopedEnv registry("QV_REGISTRY_ROOT", folder_.path() + "/registry");
    qv::registry::ResetForTesting();
    ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"UseBRProxy", u"Y"));
    ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"Proxy", u"127.0.0.1"));
    ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"ProxyPort", text::Utf8ToUtf16(std::to_string(proxy.Port()))));
    qv::registry::ResetForTesting();
  }
  // A file transfer is one exchange, never sent again: an upload that meets
  // a closed connection cannot get through this proxy, so the site keeps
  // its repository closed here.
  project_.SetRepositoryOpen(false);
  ExpectEveryStep(RunSample(gateway_.BaseUrl() + " alice sample-password DEMO Sample", folder_.path()), 1, false);
  EXPECT_EQ(Functions(), SessionFunctions(false));
  std::size_t givenUp = 0;
  for (const ProxyLogEntry& entry : proxy.Log()) givenUp += entry.givenUp ? 1 : 0;
  EXPECT_GE(givenUp, SessionFunctions(false).size() - 1)
      << "the requests after the first met a closed connection first";
}

class SampleSessionOverTls : public SampleSession {
 protected:
  SampleSessionOverTls() : SampleSession(true, PingOverLogout()) {}
};

TEST_F(SampleSessionOverTls, RunsEveryStepThroughAKeptProxyTunnel) {
  // The client trusts the test authority and takes the proxy through its
  // settings.
  const TestPki::Files files = gateway_.Pki()->WriteFiles(folder_.path());
  ForwardProxy proxy;
  {
    qv::sys::ScopedEnv registry("QV_REGISTRY_ROOT", folder_.path() + "/registry");
    qv::registry::ResetForTesting();
    ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"TrustedCAFile", text::Utf8ToUtf16(files.caCert)));
    ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"UseBRProxy", u"Y"));
    ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"Proxy", u"127.0.0.1"));
    ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"ProxyPort", text::Utf8ToUtf16(std::to_string(proxy.Port()))));
    qv::registry::ResetForTesting();
  }
  const std::string log = folder_.path() + "/log";
  std::filesystem::create_directories(log);
  ExpectEveryStep(RunSample(gateway_.BaseUrl() + " alice sample-password DEMO Sample", folder_.path(),
                            "VUVAZAD_LOG_MASK=ALL VUVAZAD_LOG_PATH='" + log + "'"));
  EXPECT_EQ(Functions(), SessionFunctions());
  // The keep-alive thread pinged through its own tunnel all along; the ping
  // in flight when the program logged out was still unanswered when the
  // Logout reached the server, which then told it the session was gone.
  // The client had given that ping up before sending Logout, so no
  // keep-alive verdict ended the session after Logout succeeded.
  EXPECT_EQ(project_.PingsHeldOverLogout(), 1);
  const std::string transportLog = FilesIn(log);
  EXPECT_NE(transportLog.find("Result recieved"), std::string::npos) << "no ping was answered";
  EXPECT_EQ(transportLog.find("Disconnecting due error"), std::string::npos)
      << "the keep-alive thread judged the session after its Logout";
  // Every request went through a tunnel, and tunnels carried several.
  const auto entries = proxy.Log();
  ASSERT_FALSE(entries.empty());
  for (const ProxyLogEntry& entry : entries) EXPECT_TRUE(entry.tunnel) << entry.method << " " << entry.target;
  EXPECT_LT(entries.size(), gateway_.Log().Requests().size());
}

// With --out-of-process the transport runs in its own program beside the
// transport library. The libraries are linked into a folder of the test's
// own, so that the client ini file the flag changes, beside them, is the
// test's alone. Without the link's program the binding fails: the flag
// took effect.
TEST_F(SampleSession, RunsEveryStepWithTheTransportOutOfProcess) {
  const std::filesystem::path libs = std::filesystem::path(folder_.path()) / "libs";
  std::filesystem::create_directories(libs);
  for (const char* file : {QV_WIRESPAN_PATH, QV_ZEPH_CLIENT_PATH, QV_LINK_SERVER_PATH, QV_FAKE_CONTROLLER_PATH}) {
    const std::filesystem::path to = libs / std::filesystem::path(file).filename();
    std::error_code linked;
    std::filesystem::create_hard_link(file, to, linked);
    if (linked) {
      ASSERT_TRUE(std::filesystem::copy_file(file, to));
    }
  }
  Libraries libraries;
  libraries.wirespan = (libs / "libWirespan.so").string();
  libraries.zephClient = (libs / "libZephClient.so").string();
  const std::string arguments = "--out-of-process " + gateway_.BaseUrl() + " alice sample-password DEMO Sample";

  // Each run meets local servers in a folder of its own: the second never
  // finds the first one's link server still on its way out.
  for (const char* run : {"run1", "run2"}) std::filesystem::create_directories(libs / run);
  // The leak check at the program's exit stays with the in-process runs of
  // the same session: here, after the session's reconnection, the leak
  // checker's walk of the threads at exit now and then crashes on the main
  // thread's dynamic TLS record (the checker's own fault, and the run's
  // status would be its crash).
  const RunResult run = RunSample(arguments, folder_.path(),
                                  "XDG_RUNTIME_DIR='" + (libs / "run1").string() +
                                      "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"",
                                  libraries);
  ExpectEveryStep(run);
  EXPECT_TRUE(EndsWith(LineOf(run.output, "transport out of process"), " ok")) << run.output;
  EXPECT_EQ(Functions(), SessionFunctions());
  // The setting is put back as it was (not there) once the session ends.
  std::ifstream ini(libs / "Orvalis-Platform-Client.ini");
  const std::string settings((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_EQ(settings.find("OutProcVuvAzad=1"), std::string::npos) << settings;

  std::filesystem::remove(libs / "qv_link_server");
  const RunResult without =
      RunSample(arguments, folder_.path(), "XDG_RUNTIME_DIR='" + (libs / "run2").string() + "'", libraries);
  EXPECT_EQ(without.status, 1) << without.output;
  EXPECT_NE(LineOf(without.output, "InitConnectionEx").find("qv_link_server"), std::string::npos) << without.output;
}

TEST_F(SampleSession, AWrongPasswordStopsAtTheLogin) {
  const RunResult run = RunSample(gateway_.BaseUrl() + " alice not-the-password DEMO Sample", folder_.path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(LineOf(run.output, "Login").find("FAILED"), std::string::npos) << run.output;
  // The run says which step stopped and at which call, and goes no further.
  EXPECT_EQ(LineOf(run.output, "step 1 ("),
            "step 1 (session and customization) failed: Login 0x800403EC: Wrong password.")
      << run.output;
  EXPECT_EQ(Section(run.output, "test plan"), "") << run.output;
  EXPECT_EQ(run.output.find("session done"), std::string::npos) << run.output;
  const std::vector<std::u16string> expected = {u"GetServerSettings", u"Login"};
  EXPECT_EQ(Functions(), expected);
}

// Runs the sample program's session inside this process with the program's
// arguments; what it prints is caught in a file of the folder.
RunResult RunSampleHere(std::vector<std::string> arguments, const std::string& folder) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string caught = folder + "/output.txt";
  RunResult run;
  std::fflush(stdout);
  const int terminal = dup(STDOUT_FILENO);
  const int file = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (terminal < 0 || file < 0 || dup2(file, STDOUT_FILENO) < 0) {
    ADD_FAILURE() << "cannot catch the program's output in " << caught;
    return run;
  }
  close(file);
  run.status = RunSessionDemo(static_cast<int>(arguments.size()), argv.data());
  std::fflush(stdout);
  dup2(terminal, STDOUT_FILENO);
  close(terminal);
  std::ifstream output(caught, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
  EXPECT_EQ(ControllersLeft(folder), 0) << run.output;
  return run;
}

// The whole session inside this process, the client library loaded as a
// program loads it (registered, then found through the registry and asked
// through its DllGetClassObject): once the session let go of its last
// object nothing of the library lives, so the library could be unloaded.
// A connection made afterwards the same way keeps it loaded until its
// release, so the answer follows the live objects.
TEST_F(SampleSession, LeavesNoObjectOfTheClientLibraryAlive) {
  // What RunSample gives the program, given to this process.
  for (const auto& programFolder : kProgramFolders)
    setenv(programFolder.variable, (folder_.path() + "/" + programFolder.leaf).c_str(), 1);
  for (const char* proxy : kProxyVariables) unsetenv(proxy);
  const RunResult run = RunSampleHere({"session_demo", "--register", QV_WIRESPAN_PATH, "--register",
                                       QV_ZEPH_CLIENT_PATH, gateway_.BaseUrl(), "alice", "sample-password", "DEMO",
                                       "Sample"},
                                      folder_.path());
  ExpectEveryStep(run);

  void* library = dlopen(QV_ZEPH_CLIENT_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the session did not load the client library";
  const auto canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
  ASSERT_NE(canUnloadNow, nullptr);
  // A worker the session started (a report task, a cache pass) lets go of
  // its objects as it ends, which may come just after the session returns:
  // wait for that, so that only an object kept for good fails the check.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  HRESULT unloadable = canUnloadNow();
  while (unloadable != S_OK && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    unloadable = canUnloadNow();
  }
  EXPECT_EQ(unloadable, S_OK);

  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid), S_OK);
  IUnknown* connection = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&connection)),
            S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  connection->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
  CoUninitialize();
  dlclose(library);
}

}  // namespace
}  // namespace qv::gateway
