#include "tests/gateway/sample_project/sample_defects.h"

#include "tests/gateway/sample_project/sample_bp_models.h"
#include "tests/gateway/sample_project/sample_entity_folders.h"
#include "tests/gateway/sample_project/sample_hosts.h"
#include "tests/gateway/sample_project/sample_libraries.h"
#include "tests/gateway/sample_project/sample_analysis.h"
#include "tests/gateway/sample_project/sample_components.h"
#include "tests/gateway/sample_project/sample_flows.h"
#include "tests/gateway/sample_project/sample_releases.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/gateway/sample_project/sample_tests.h"
#include "platform/text/utf.h"

namespace qv::gateway {
namespace {

ProjectStore& Seeded(ProjectStore& store) {
  // The server's whole defect table; each run of the sample session adds a
  // user field to the customization, whose database column is there.
  store.AddTable(BugSchema());
  // The audit trail, which every post of a change adds to.
  store.AddTable(AuditLogSchema());
  store.AddTable(AuditPropertiesSchema());
  for (const SampleDefect& row : SampleDefects::Rows()) {
    store.Insert(u"BUG", row.id,
                 {{u"BG_STATUS", row.status}, {u"BG_SEVERITY", row.severity}, {u"BG_SUMMARY", row.summary}});
  }
  // The sample account found defect 4, so it may change its status (an
  // owner-sensible field): the session does, and reads the history back.
  store.Update(u"BUG", 4, u"BG_DETECTED_BY", std::u16string(SampleProject::Account().user));
  // The test sets: the project's default one, of no folder.
  store.AddTable(TestSetSchema());
  // Their folders come with the test plan's (sample_tests.cpp).
  store.Insert(u"CYCLE", 0, {{u"CY_CYCLE", u"default"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
  // Their test instances, none yet, and the configurations they may run.
  store.AddTable(TestInstanceSchema());
  store.AddTable(TestConfigSchema());
  // Their runs and run steps, none yet. A run's steps are made from the
  // design steps the session gives sample test 1 (sample_tests.cpp).
  store.AddTable(RunSchema());
  // A list's new steps carry every step field the project defines, its
  // user field among them.
  TableSchema steps = RunStepSchema();
  steps.columns.push_back({u"ST_USER_01", ColumnType::kText});
  store.AddTable(steps);
  // The runs' results, none yet, and the records that make their files
  // reachable in the project's repository.
  store.AddTable(ResultSchema());
  store.AddTable(UserAssetSchema());
  store.AddTable(AssetRepositoryItemSchema());
  // The requirement tree: its root, below which the sample session adds.
  store.AddTable({u"REQ",
                  u"RQ_REQ_ID",
                  {{u"RQ_FATHER_ID", ColumnType::kNumber},
                   {u"RQ_ORDER_ID", ColumnType::kNumber},
                   {u"RQ_REQ_NAME", ColumnType::kText},
                   {u"RQ_TYPE_ID", ColumnType::kNumber},
                   {u"RQ_REQ_STATUS", ColumnType::kText},
                   {u"RQ_NO_OF_SONS", ColumnType::kNumber},
                   {u"COVER_COUNT", ColumnType::kNumber},
                   // The place in the tree, empty here: no counts below a requirement.
                   {u"RQ_REQ_PATH", ColumnType::kText},
                   // Left out of the lists a test's cover list reads.
                   {u"RQ_REQ_COMMENT", ColumnType::kText},
                   // Whether a requirement has attachments.
                   {u"RQ_ATTACHMENT", ColumnType::kText},
                   // A requirement's rich content: its HTML and whether it has any.
                   {u"RQ_REQ_RICH_CONTENT", ColumnType::kText},
                   {u"RQ_HAS_RICH_CONTENT", ColumnType::kText},
                   // Who wrote a requirement, none in the sample's rows.
                   {u"RQ_REQ_AUTHOR", ColumnType::kText}},
                  u"",
                  u""});
  store.Insert(u"REQ", 0,
               {{u"RQ_FATHER_ID", u"-1"}, {u"RQ_ORDER_ID", u"1"}, {u"RQ_REQ_NAME", u"Requirements"},
                {u"RQ_TYPE_ID", u"1"}, {u"RQ_REQ_STATUS", u"N/A"}, {u"RQ_NO_OF_SONS", u"2"}});
  // Two folders below the root with the requirements the session lists as
  // a tree and counts by status.
  const struct {
    long long id;
    const char16_t* father;
    const char16_t* order;
    const char16_t* name;
    const char16_t* type;
    const char16_t* status;
    const char16_t* sons;
  } requirements[] = {{1, u"0", u"1", u"Access", u"1", u"N/A", u"2"},
                      {2, u"1", u"1", u"Sign in with a password", u"3", u"Passed", u"0"},
                      {3, u"1", u"2", u"Lock an account after three failures", u"3", u"Failed", u"0"},
                      {4, u"0", u"2", u"Reports", u"1", u"N/A", u"1"},
                      {5, u"4", u"1", u"Export a report to a spreadsheet", u"3", u"Not Covered", u"0"}};
  for (const auto& r : requirements) {
    store.Insert(u"REQ", r.id,
                 {{u"RQ_FATHER_ID", r.father}, {u"RQ_ORDER_ID", r.order}, {u"RQ_REQ_NAME", r.name},
                  {u"RQ_TYPE_ID", r.type}, {u"RQ_REQ_STATUS", r.status}, {u"RQ_NO_OF_SONS", r.sons},
                  {u"COVER_COUNT", u"0"}});
  }
  // Export shows one picture, which the session saves and loads back.
  store.Update(u"REQ", 5, u"RQ_REQ_RICH_CONTENT",
               u"<p>The export dialog:</p><img src=\"[IMAGE_BASE_PATH_PLACEHOLDER]diagram.png\"/>");
  store.Update(u"REQ", 5, u"RQ_HAS_RICH_CONTENT", u"Y");
  // Which tests cover which requirements: none yet; the session covers one.
  store.AddTable(CoverageSchema());
  // The attachments of the project's entities, none yet.
  store.AddTable(AttachmentSchema());
  // The links between defects and other entities, none until the sample
  // session links a defect to its requirement.
  store.AddTable({u"LINK",
                  u"LN_LINK_ID",
                  {{u"LN_BUG_ID", ColumnType::kNumber},
                   {u"LN_ENTITY_ID", ColumnType::kNumber},
                   {u"LN_ENTITY_TYPE", ColumnType::kText}},
                  u"",
                  u""});
  // The traces between requirements, none until the sample session traces
  // one and takes it away again.
  store.AddTable({u"REQ_TRACE",
                  u"RT_TRACE_ID",
                  {{u"RT_FROM_REQ_ID", ColumnType::kNumber}, {u"RT_TO_REQ_ID", ColumnType::kNumber}},
                  u"",
                  u""});
  AddSampleLibraryTables(store);
  AddSampleReleaseTables(store);
  AddSampleComponentTables(store);
  AddSampleFlowTables(store);
  AddSampleAnalysisTables(store);
  AddSampleHostTables(store);
  AddSampleBPModelTables(store);
  return store;
}

}  // namespace

const std::vector<SampleDefect>& SampleDefects::Rows() {
  static const std::vector<SampleDefect> rows = {
      {1, u"Open", u"2-Medium", u"Login page accepts an empty password"},
      {2, u"Fixed", u"3-High", u"Report export drops the last column"},
      {3, u"Open", u"4-Very High", u"Test set scheduler starts runs twice"},
      {4, u"Closed", u"1-Low", u"Typo in the requirements tree tooltip"},
      {5, u"Open", u"1-Low", u"Attachment names lose their accents"},
  };
  return rows;
}

SampleDefects::SampleDefects(Gateway& gateway)
    : store_({SampleProject::Account().user, u"2026-12-14"}),
      requests_(gateway, Seeded(store_), {{u"GetBugValue", u"BUG"}, {u"GetReqValue", u"REQ"}},
                RowLock{SampleProject::Account().user, u"sample-pc"}),
      sharing_(gateway, store_, std::u16string(SampleProject::kDomain), std::u16string(SampleProject::kProject)),
      analysis_(gateway, store_),
      excelReports_(
          gateway,
          [this](long long id) {
            bool found = false;
            requests_.Update([&](ProjectStore& store) { found = store.HasRow(u"ANALYSIS_ITEMS", id); });
            return found;
          },
          // The account may open only the sample project itself.
          [](const GatewayRequest&, const std::u16string& projectUid) { return projectUid == u"SAMPLE-PROJECT"; }),
      reports_(gateway, requests_, [](ProjectStore& store, long long id) {
        return store.HasRow(u"ANALYSIS_ITEMS", id) || store.HasRow(u"DASHBOARD_PAGES", id);
      }) {
  QueryTable openDefects{{{u"BG_BUG_ID", 3, 4}, {u"BG_SUMMARY", 8, 255}}, {}};
  for (const SampleDefect& defect : Rows()) {
    if (defect.status == u"Open") openDefects.rows.push_back({text::Utf8ToUtf16(std::to_string(defect.id)), defect.summary});
  }
  excelReports_.AnswerSheet(u"Defects", std::move(openDefects));
  requests_.ServePosts(gateway, {{u"PostBug", u"BUG", u"", {}}});
  // The defects' own requests: a defect made by its summary, removals,
  // similar defects; and the links the session makes.
  requests_.ServeDefects(gateway, {u"PostBug", u"BUG", u"", {}});
  requests_.ServeLinks(gateway);
  requests_.ServeAudit(gateway);
  // The requirement tree's own requests; the server places a requirement
  // posted as new below the root, after the two folders, and answers where.
  requests_.ServeRequirements(gateway, {u"PostReq", u"REQ", u"", {{u"RQ_FATHER_ID", u"0"}, {u"RQ_ORDER_ID", u"3"}}});
  requests_.ServeTraces(gateway);
  requests_.ServeTestSets(gateway);
  requests_.Update(SeedSampleTests);
  requests_.ServeTests(gateway);
  requests_.ServeCoverage(gateway);
  // The tests' versions, each test at its first: the project keeps
  // versions when the sample project says so (SetVersionControl).
  requests_.ServeVersionControl(gateway, {{u"TEST", u"TS_VC_VERSION_NUMBER", u"TS_VC_CHECKOUT_USER_NAME", u"TS_SUBJECT",
                                           u"TS_VC_STATUS", u"TEST_VCS_INFO"}});
  for (const SampleTest& test : SampleTests()) {
    requests_.AddVersion({u"TEST", test.id, 1, u"Created", SampleProject::Account().user, {}, {}, {}});
    requests_.SetCheckedOutBy(u"TEST", test.id, u"");
  }
  requests_.ServeTestInstances(gateway);
  // The tests' configurations, kept by their test; the sample session adds
  // one to Sign in and covers a requirement with it.
  requests_.ServeSimpleKeyTables(gateway, {{u"TEST_CONFIGS", u"TSC_TEST_ID", u"", 1, u"", u"TEST"}});
  requests_.ServeTestConfigs(gateway);
  requests_.ServeRuns(gateway);
  requests_.ServeRunSteps(gateway);
  requests_.ServeSimpleKeyTables(gateway, {{u"RESULTS", u"RES_RUN_ID", u"", 1, u"", u"RUN"},
                                           {u"USER_ASSETS", u"", u""},
                                           {u"ASSET_REPOSITORY_ITEMS", u"", u""}});
  requests_.ServeVersionStamps(gateway);
  ServeSampleEntityFolders(gateway, store_, requests_);
  // The library tree's simple-key tables, beside the folders above.
  requests_.ServeSimpleKeyTables(gateway, SampleLibrarySimpleKeyTables());
  // The release tree's, beside them.
  requests_.ServeSimpleKeyTables(gateway, SampleReleaseSimpleKeyTables());
  // The business components and their folders.
  requests_.ServeSimpleKeyTables(gateway, SampleComponentSimpleKeyTables());
  // The flow of a business-process test.
  requests_.ServeSimpleKeyTables(gateway, SampleFlowSimpleKeyTables());
  // The business-process models, their parts and links.
  requests_.ServeSimpleKeyTables(gateway, SampleBPModelSimpleKeyTables());
  // The analysis area's, beside them.
  requests_.ServeSimpleKeyTables(gateway, AnalysisSimpleKeyTables());
  // The report tasks and templates, beside them.
  requests_.ServeSimpleKeyTables(gateway, reports_.ReportSimpleKeyTables());
  // Capturing the library's baselines.
  requests_.ServeBaselines(gateway);
  // The test plan's and the test lab's folder trees.
  requests_.ServeSimpleKeyTables(gateway, {{u"ALL_LISTS", u"AL_FATHER_ID", u""}, {u"CYCL_FOLD", u"CF_FATHER_ID", u""}});
  requests_.ServeFolderTrees(gateway);
  // The hosts and host groups, beside them.
  requests_.ServeHosts(gateway);
  requests_.ServeDesignSteps(gateway);
  requests_.ServeStepParams(gateway);
  // The tests' parameters and the values their owners give them.
  requests_.ServeSimpleKeyTables(gateway, {{u"TEST_PARAMS", u"TP_TEST_ID", u""}, {u"STEP_PARAMS", u"SP_PARAM_ID", u""}});
  // The assets the tests use and the assets' own requests.
  requests_.ServeSimpleKeyTables(gateway, {{u"ASSET_RELATIONS", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE"}});
  requests_.ServeAssets(gateway);
  // The graphs: the defects counted by status.
  requests_.ServeGraphs(gateway);
  // The defects' attachments, their files in the sample repository.
  requests_.ServeAttachments(gateway);
  // The requirements' rich content pictures.
  requests_.ServeRichContent(gateway);
}

}  // namespace qv::gateway
