#include "tests/gateway/sample_project/sample_permissions.h"
#include "tests/gateway/sample_project/sample_tests.h"

#include <string_view>
#include <tuple>

#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/sample_project/sample_bp_models.h"
#include "tests/gateway/sample_project/sample_entity_folders.h"
#include "tests/gateway/sample_project/sample_hosts.h"
#include "tests/gateway/sample_project/sample_libraries.h"
#include "tests/gateway/sample_project/sample_analysis.h"
#include "tests/gateway/sample_project/sample_components.h"
#include "tests/gateway/sample_project/sample_flows.h"
#include "tests/gateway/sample_project/sample_releases.h"

namespace qv::gateway {

PermissionSections SamplePermissions() {
  PermissionSections sections;
  sections.tables = {
      {{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defects"}, {u"TB_GRANT_ADD", u"8"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}, {u"TB_OWNER_SENSIBLE_DELETE", u"1"},
       {u"TB_OWNER_FIELD_NAME", u"BG_DETECTED_BY"}, {u"TB_SUPPORTS_LIBRARIES", u"R"}},
      {{u"TB_TABLE_NAME", u"REQ"}, {u"TB_USER_LABEL", u"Requirements"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}, {u"TB_SUPPORTS_LIBRARIES", u"r"}},
      // The traces between requirements: the sample account traces one and
      // takes it away again.
      {{u"TB_TABLE_NAME", u"REQ_TRACE"}, {u"TB_USER_LABEL", u"Requirement Traces"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The test sets: the sample account makes one and saves its conditions.
      {{u"TB_TABLE_NAME", u"CYCLE"}, {u"TB_USER_LABEL", u"Test Sets"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The sample session adds two tests to the test set it made.
      {{u"TB_TABLE_NAME", u"TESTCYCL"}, {u"TB_USER_LABEL", u"Test Instances"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The sample session runs one of the instances.
      {{u"TB_TABLE_NAME", u"RUN"}, {u"TB_USER_LABEL", u"Runs"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // It adds a step to that run and sets the statuses of its steps.
      // It removes none: without that right its account may not purge runs.
      {{u"TB_TABLE_NAME", u"STEP"}, {u"TB_USER_LABEL", u"Run Steps"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // The sample session keeps the run's result files.
      {{u"TB_TABLE_NAME", u"RESULTS"}, {u"TB_USER_LABEL", u"Results"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The sample session covers a requirement with a test.
      {{u"TB_TABLE_NAME", u"REQ_COVER"}, {u"TB_USER_LABEL", u"Requirement Coverage"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The sample session adds a test to a folder of the test plan.
      {{u"TB_TABLE_NAME", u"TEST"}, {u"TB_USER_LABEL", u"Tests"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // The attachments: a host renames one it adds under another name.
      {{u"TB_TABLE_NAME", u"CROS_REF"}, {u"TB_USER_LABEL", u"Attachments"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The test plan's folders: a host and the dialogs add, rename and
      // remove them. A table the server does not describe is closed to adding.
      {{u"TB_TABLE_NAME", u"ALL_LISTS"}, {u"TB_USER_LABEL", u"Test Plan Folders"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // Its design steps and parameters: the sample session adds some.
      {{u"TB_TABLE_NAME", u"DESSTEPS"}, {u"TB_USER_LABEL", u"Design Steps"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      {{u"TB_TABLE_NAME", u"TEST_PARAMS"}, {u"TB_USER_LABEL", u"Test Parameters"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // The sample session gives a test a configuration.
      {{u"TB_TABLE_NAME", u"TEST_CONFIGS"}, {u"TB_USER_LABEL", u"Test Configurations"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // The sample session makes one test use another and removes it again.
      {{u"TB_TABLE_NAME", u"ASSET_RELATIONS"}, {u"TB_USER_LABEL", u"Asset Relations"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The sample session links a defect to its requirement.
      {{u"TB_TABLE_NAME", u"LINK"}, {u"TB_USER_LABEL", u"Links"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The customization lists: the sample account changes them.
      {{u"TB_TABLE_NAME", u"LISTS"}, {u"TB_USER_LABEL", u"Lists"}, {u"TB_GRANT_MODIFY", u"9"}},
      // The field descriptions: the sample account commits a new defect field.
      {{u"TB_TABLE_NAME", u"SYSTEM_FIELD"}, {u"TB_USER_LABEL", u"Fields"}, {u"TB_GRANT_MODIFY", u"9"}},
      // The library tree: the sample account adds a folder and a library.
      // The sample session makes a release and a cycle in it.
      {{u"TB_TABLE_NAME", u"RELEASE_FOLDERS"}, {u"TB_USER_LABEL", u"Release Folders"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"RELEASES"}, {u"TB_USER_LABEL", u"Releases"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"RELEASE_CYCLES"}, {u"TB_USER_LABEL", u"Cycles"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The sample session gives the release a milestone and a scope item.
      {{u"TB_TABLE_NAME", u"KDW_MILESTONES"}, {u"TB_USER_LABEL", u"Milestones"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"KDW_SCOPE_ITEM"}, {u"TB_USER_LABEL", u"Scope Items"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // ... and the milestone a KPI with its threshold values.
      {{u"TB_TABLE_NAME", u"KDW_KPIS"}, {u"TB_USER_LABEL", u"KPIs"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"KDW_THRESHOLD_VALUES"}, {u"TB_USER_LABEL", u"Threshold Values"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // The sample session makes a component in a folder of components.
      {{u"TB_TABLE_NAME", u"COMPONENT_FOLDER"}, {u"TB_USER_LABEL", u"Component Folders"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"COMPONENT"}, {u"TB_USER_LABEL", u"Components"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // ... adds steps to it, under its manual facet ...
      {{u"TB_TABLE_NAME", u"FACETS"}, {u"TB_USER_LABEL", u"Facets"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"COMPONENT_STEP"}, {u"TB_USER_LABEL", u"Component Steps"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // ... and an iteration to a row of a business-process flow.
      {{u"TB_TABLE_NAME", u"BPTEST_TO_COMPONENTS"}, {u"TB_USER_LABEL", u"Flow Rows"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"BP_ITERATION"}, {u"TB_USER_LABEL", u"Flow Iterations"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      // ... and gives a component one input parameter.
      {{u"TB_TABLE_NAME", u"FRAMEWORK_PARAM"}, {u"TB_USER_LABEL", u"Component Parameters"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"9"}},
      {{u"TB_TABLE_NAME", u"LIBRARY_FOLDERS"}, {u"TB_USER_LABEL", u"Library Folders"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      {{u"TB_TABLE_NAME", u"LIBRARIES"}, {u"TB_USER_LABEL", u"Libraries"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // The sample session adds a resource, uploads its file and downloads
      // it again.
      {{u"TB_TABLE_NAME", u"RESOURCE_FOLDERS"}, {u"TB_USER_LABEL", u"Resource Folders"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      {{u"TB_TABLE_NAME", u"RESOURCES"}, {u"TB_USER_LABEL", u"Resources"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // A release's scope takes its content from the libraries.
      {{u"TB_TABLE_NAME", u"CONTENT_DEFINITIONS"}, {u"TB_USER_LABEL", u"Content Definitions"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      {{u"TB_TABLE_NAME", u"CONTENT_ROOTS"}, {u"TB_USER_LABEL", u"Content Roots"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // The sample account makes a baseline of its library.
      {{u"TB_TABLE_NAME", u"BASELINES"}, {u"TB_USER_LABEL", u"Baselines"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      // The sample session makes two hosts and a host group and fills it.
      {{u"TB_TABLE_NAME", u"HOSTS"}, {u"TB_USER_LABEL", u"Hosts"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      {{u"TB_TABLE_NAME", u"HOST_GROUP"}, {u"TB_USER_LABEL", u"Host Groups"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
  };
  // The field rights travel in the Fields section (SampleFieldRowsWithRights).
  return sections;
}

std::u16string SampleActionsData() {
  const std::vector<customization::SectionRow> actions = {
      {{u"AC_ACTION_NAME", u"ac_capture_baseline"}, {u"AC_GRANT_MASK", u"9"}, {u"AC_OWNER_SENSIBLE", u"-"}},
      {{u"AC_ACTION_NAME", u"ac_compare"}, {u"AC_GRANT_MASK", u"9"}, {u"AC_OWNER_SENSIBLE", u"-"}},
      {{u"AC_ACTION_NAME", u"ac_manage_release_si"}, {u"AC_GRANT_MASK", u"9"}, {u"AC_OWNER_SENSIBLE", u"-"}},
      // The sample session files a private graph of its own.
      {{u"AC_ACTION_NAME", u"ac_manage_Graph_private"}, {u"AC_GRANT_MASK", u"9"}, {u"AC_OWNER_SENSIBLE", u"-"}},
      // It lays the graph out on a private dashboard page of its own.
      {{u"AC_ACTION_NAME", u"ac_manage_DashboardPage_private"}, {u"AC_GRANT_MASK", u"9"},
       {u"AC_OWNER_SENSIBLE", u"-"}},
      {{u"AC_ACTION_NAME", u"ac_manage_kpi"}, {u"AC_GRANT_MASK", u"9"}, {u"AC_OWNER_SENSIBLE", u"-"}},
      {{u"AC_ACTION_NAME", u"ac_manage_kpi_threshold"}, {u"AC_GRANT_MASK", u"9"}, {u"AC_OWNER_SENSIBLE", u"-"}},
  };
  return customization::WriteSectionData({u"AC_ACTION_NAME", u"AC_GRANT_MASK", u"AC_OWNER_SENSIBLE"}, actions,
                                         customization::HeaderConvention::kNamed)
      .Str();
}

std::vector<customization::SectionRow> SampleFieldRowsWithRights() {
  std::vector<customization::SectionRow> rows = SampleFieldRows();
  const auto set = [&rows](std::u16string_view column, std::u16string_view name, std::u16string_view value) {
    for (customization::SectionRow& row : rows) {
      bool match = false;
      for (const auto& [key, text] : row) match = match || (key == u"SF_COLUMN_NAME" && text == column);
      if (!match) continue;
      for (auto& [key, text] : row) {
        if (key == name) text = value;
      }
    }
  };
  set(u"BG_SUMMARY", u"SF_GRANT_MODIFY", u"9");
  set(u"BG_STATUS", u"SF_OWNER_SENSIBLE", u"1");
  // The defects' version stamp, which a change of a defect locks and posts
  // against (the sample session changes defect 4's status).
  rows.push_back(SampleFieldRow(u"BUG", u"BG_BUG_VER_STAMP", u"Version Stamp", u"number", u"0",
                                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_EDIT", u"N"}, {u"SF_IS_CANFILTER", u"N"}}));
  // The defect's target release and cycle, picked from the release tree:
  // the sample session sets the first defect's target cycle.
  for (const auto& [column, label, style] :
       {std::tuple{u"BG_TARGET_REL", u"Target Release", u"ReleaseSingleTreeCombo"},
        std::tuple{u"BG_TARGET_RCYC", u"Target Cycle", u"ReleaseCycleSingleTreeCombo"}}) {
    rows.push_back({{u"SF_TABLE_NAME", u"BUG"},       {u"SF_COLUMN_NAME", column},
                    {u"SF_USER_LABEL", label},        {u"SF_COLUMN_TYPE", u"number"},
                    {u"SF_FIELD_SIZE", u"0"},         {u"SF_IS_SYSTEM", u"Y"},
                    {u"SF_IS_ACTIVE", u"Y"},          {u"SF_IS_EDIT", u"Y"},
                    {u"SF_EDIT_STYLE", style},        {u"SF_GRANT_MODIFY", u"9"},
                    {u"SF_OWNER_SENSIBLE", u"0"}});
  }
  // The test sets' columns the sample session reads and writes.
  const struct {
    std::u16string_view column, label, type, size;
  } testSets[] = {{u"CY_CYCLE_ID", u"Test Set ID", u"number", u"0"},
                  {u"CY_CYCLE", u"Test Set", u"char", u"255"},
                  {u"CY_FOLDER_ID", u"Folder", u"number", u"0"},
                  {u"CY_DESCRIPTION", u"Conditions", u"char", u"4000"},
                  {u"CY_SUBTYPE_ID", u"Type", u"char", u"70"},
                  {u"CY_CYCLE_VER_STAMP", u"Version Stamp", u"number", u"0"},
                  // Where a test set keeps its execution settings, mail per
                  // event and execution report.
                  {u"CY_EXEC_EVENT_HANDLE", u"Execution Settings", u"memo", u"0"},
                  {u"CY_MAIL_SETTINGS", u"Mail Settings", u"memo", u"0"},
                  {u"CY_REPORT_SETTINGS", u"Report Settings", u"memo", u"0"},
                  // The baseline an execution runs the tests of.
                  {u"CY_PINNED_BASELINE", u"Pinned Baseline", u"number", u"0"}};
  for (const auto& field : testSets) {
    rows.push_back({{u"SF_TABLE_NAME", u"CYCLE"},  {u"SF_COLUMN_NAME", std::u16string(field.column)},
                    {u"SF_USER_LABEL", std::u16string(field.label)}, {u"SF_COLUMN_TYPE", std::u16string(field.type)},
                    {u"SF_FIELD_SIZE", std::u16string(field.size)}, {u"SF_IS_SYSTEM", u"Y"},
                    {u"SF_IS_ACTIVE", u"Y"},       {u"SF_IS_EDIT", u"Y"},
                    {u"SF_GRANT_MODIFY", u"9"},    {u"SF_OWNER_SENSIBLE", u"0"},
                    {u"SF_IS_CROSS_SUBTYPE", u"Y"},
                    // Test sets are found by these (the flat API's lookups filter on the name).
                    {u"SF_IS_CANFILTER", u"Y"}});
  }

  // The test instances' columns, with the planning test's name and the
  // configuration's that come with them, which the sample session reads.
  const struct {
    std::u16string_view table, column, label, type, size;
  } instances[] = {{u"TESTCYCL", u"TC_TESTCYCL_ID", u"Test Instance ID", u"number", u"0"},
                   {u"TESTCYCL", u"TC_CYCLE_ID", u"Test Set ID", u"number", u"0"},
                   {u"TESTCYCL", u"TC_TEST_ID", u"Test ID", u"number", u"0"},
                   {u"TESTCYCL", u"TC_TEST_INSTANCE", u"Instance", u"number", u"0"},
                   {u"TESTCYCL", u"TC_TEST_CONFIG_ID", u"Configuration ID", u"number", u"0"},
                   {u"TESTCYCL", u"TC_STATUS", u"Status", u"char", u"70"},
                   // The tester a new instance names and its type, which the
                   // flat API's test-instance functions write and read back.
                   {u"TESTCYCL", u"TC_TESTER_NAME", u"Responsible Tester", u"char", u"60"},
                   {u"TESTCYCL", u"TC_SUBTYPE_ID", u"Type", u"char", u"70"},
                   // The host an instance is planned on, which the sample
                   // session's scheduler reads.
                   {u"TESTCYCL", u"TC_HOST_NAME", u"Planned Host Name", u"char", u"255"},
                   {u"TESTCYCL", u"TC_TESTCYCLE_VER_STAMP", u"Version Stamp", u"number", u"0"},
                   {u"TEST_CONFIGS", u"TSC_NAME", u"Configuration", u"char", u"255"},
                   // The run of an instance the sample session makes, copies
                   // the steps of and sets the status of.
                   {u"RUN", u"RN_RUN_ID", u"Run ID", u"number", u"0"},
                   {u"RUN", u"RN_RUN_NAME", u"Run Name", u"char", u"255"},
                   {u"RUN", u"RN_STATUS", u"Status", u"char", u"70"},
                   {u"RUN", u"RN_TEST_ID", u"Test", u"number", u"0"},
                   {u"RUN", u"RN_CYCLE_ID", u"Test Set", u"number", u"0"},
                   {u"RUN", u"RN_TESTCYCL_ID", u"Test Instance ID", u"number", u"0"},
                   {u"RUN", u"RN_TEST_INSTANCE", u"Test Instance", u"number", u"0"},
                   {u"RUN", u"RN_TESTER_NAME", u"Tester", u"char", u"60"},
                   {u"RUN", u"RN_PATH", u"Location", u"char", u"255"},
                   {u"RUN", u"RN_SUBTYPE_ID", u"Run Type", u"char", u"70"},
                   {u"RUN", u"RN_RUN_VER_STAMP", u"Version Stamp", u"number", u"0"},
                   // Whether a run is a draft: a test's last run is none.
                   {u"RUN", u"RN_DRAFT", u"Draft Run", u"char", u"1"},
                   // When a run ran, which the run picker lists.
                   {u"RUN", u"RN_EXECUTION_DATE", u"Exec Date", u"date", u"0"},
                   {u"RUN", u"RN_EXECUTION_TIME", u"Exec Time", u"char", u"20"},
                   // The run's steps, whose statuses the sample session sets.
                   {u"STEP", u"ST_ID", u"Step ID", u"number", u"0"},
                   {u"STEP", u"ST_RUN_ID", u"Run", u"number", u"0"},
                   {u"STEP", u"ST_STEP_NAME", u"Step Name", u"char", u"255"},
                   {u"STEP", u"ST_DESCRIPTION", u"Description", u"char", u"255"},
                   {u"STEP", u"ST_EXPECTED", u"Expected", u"char", u"255"},
                   {u"STEP", u"ST_STATUS", u"Status", u"char", u"70"},
                   {u"STEP", u"ST_PATH", u"Source Test", u"char", u"255"},
                   {u"STEP", u"ST_LINE_NO", u"Line", u"number", u"0"},
                   {u"STEP", u"ST_REL_OBJ_ID", u"Object Id", u"number", u"0"},
                   {u"STEP", u"ST_EXECUTION_DATE", u"Exec Date", u"char", u"20"},
                   {u"STEP", u"ST_EXECUTION_TIME", u"Exec Time", u"char", u"20"}};
  const auto Filterable = [](std::u16string_view column) {
    for (std::u16string_view filtered : {u"TC_TEST_ID", u"TC_TEST_INSTANCE", u"RN_RUN_ID", u"RN_TEST_ID", u"RN_STATUS",
                                         u"RN_DRAFT", u"RN_CYCLE_ID", u"RN_TEST_INSTANCE", u"RN_RUN_NAME"}) {
      if (column == filtered) return true;
    }
    return false;
  };
  for (const auto& field : instances) {
    rows.push_back({{u"SF_TABLE_NAME", std::u16string(field.table)}, {u"SF_COLUMN_NAME", std::u16string(field.column)},
                    {u"SF_USER_LABEL", std::u16string(field.label)}, {u"SF_COLUMN_TYPE", std::u16string(field.type)},
                    {u"SF_FIELD_SIZE", std::u16string(field.size)}, {u"SF_IS_SYSTEM", u"Y"},
                    {u"SF_IS_ACTIVE", u"Y"},       {u"SF_IS_EDIT", u"Y"},
                    {u"SF_GRANT_MODIFY", u"9"},    {u"SF_OWNER_SENSIBLE", u"0"},
                    {u"SF_IS_CROSS_SUBTYPE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                    // The instances of a test in a test set are found by these
                    // (the flat API's instance lookups filter and sort on them),
                    // and a test's last run and the runs of one name by the
                    // others.
                    {u"SF_IS_CANFILTER", Filterable(field.column) ? u"Y" : u"N"}});
  }
  // The run's result the sample session uploads and downloads, and the
  // records that make its files reachable (found by their owners).
  const struct {
    std::u16string_view table, column, label, type;
  } results[] = {{u"RESULTS", u"RES_ID", u"Result ID", u"number"},
                 {u"RESULTS", u"RES_RUN_ID", u"Run", u"number"},
                 {u"RESULTS", u"RES_NAME", u"Name", u"char"},
                 {u"RESULTS", u"RES_TYPE", u"Type", u"char"},
                 {u"RESULTS", u"RES_DESCRIPTION", u"Description", u"char"},
                 {u"RESULTS", u"RES_MODIFIED_BY", u"Modified By", u"char"},
                 {u"RESULTS", u"RES_VER_STAMP", u"Version Stamp", u"number"},
                 {u"USER_ASSETS", u"UAS_ID", u"Asset ID", u"number"},
                 {u"USER_ASSETS", u"UAS_NAME", u"Name", u"char"},
                 {u"USER_ASSETS", u"UAS_OWNER_ID", u"Owner", u"number"},
                 {u"USER_ASSETS", u"UAS_OWNER_TYPE", u"Owner Type", u"char"},
                 {u"USER_ASSETS", u"UAS_DISPLAY_TYPE", u"Display Type", u"char"},
                 {u"ASSET_REPOSITORY_ITEMS", u"ARI_ID", u"Item ID", u"number"},
                 {u"ASSET_REPOSITORY_ITEMS", u"ARI_PATH", u"Path", u"char"},
                 {u"ASSET_REPOSITORY_ITEMS", u"ARI_OWNER_ID", u"Owner", u"number"},
                 {u"ASSET_REPOSITORY_ITEMS", u"ARI_OWNER_TYPE", u"Owner Type", u"char"},
                 {u"ASSET_REPOSITORY_ITEMS", u"ARI_SUPPORT_COPY_PASTE", u"Copy Paste", u"char"},
                 {u"ASSET_REPOSITORY_ITEMS", u"ARI_SUPPORT_VERSIONING", u"Versioning", u"char"},
                 {u"ASSET_REPOSITORY_ITEMS", u"ARI_FILTER", u"Filter", u"number"}};
  for (const auto& field : results) {
    rows.push_back({{u"SF_TABLE_NAME", std::u16string(field.table)}, {u"SF_COLUMN_NAME", std::u16string(field.column)},
                    {u"SF_USER_LABEL", std::u16string(field.label)}, {u"SF_COLUMN_TYPE", std::u16string(field.type)},
                    {u"SF_FIELD_SIZE", field.type == u"char" ? u"255" : u"0"}, {u"SF_IS_SYSTEM", u"Y"},
                    {u"SF_IS_ACTIVE", u"Y"},       {u"SF_IS_EDIT", u"Y"},
                    {u"SF_GRANT_MODIFY", u"9"},    {u"SF_OWNER_SENSIBLE", u"0"},
                    {u"SF_IS_CROSS_SUBTYPE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                    {u"SF_IS_CANFILTER", u"Y"}});
  }
  // The application-entity folders the sample session lists.
  const std::vector<customization::SectionRow> folders = SampleEntityFolderFields();
  rows.insert(rows.end(), folders.begin(), folders.end());
  // The requirement tree's own columns, which a new requirement fills.
  const customization::SectionRow system = {{u"SF_IS_SYSTEM", u"Y"}};
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_REQ_ID", u"Req ID", u"number", u"0",
                                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}));
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_FATHER_ID", u"Father", u"number", u"0", system));
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_ORDER_ID", u"Order", u"number", u"0", system));
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_TYPE_ID", u"Type", u"number", u"0", system));
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_REQ_STATUS", u"Direct Cover Status", u"char", u"70", system));
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_NO_OF_SONS", u"Children", u"number", u"0", system));
  // The place in the tree, by which the coverage below a requirement is counted.
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_REQ_PATH", u"Path", u"char", u"255", system));
  rows.push_back(SampleFieldRow(u"REQ", u"RQ_REQ_COMMENT", u"Description", u"memo", u"-1", system));
  // A test's configurations, which the sample session adds to a test.
  rows.push_back(SampleFieldRow(u"TEST_CONFIGS", u"TSC_ID", u"Configuration ID", u"number", u"0",
                                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}));
  for (const char16_t* column : {u"TSC_TEST_ID", u"TSC_DATA_STATE"}) {
    rows.push_back(SampleFieldRow(u"TEST_CONFIGS", column, column, u"number", u"0", system));
  }
  for (const char16_t* column : {u"TSC_DESC", u"TSC_EXEC_STATUS", u"TSC_CREATED_BY", u"TSC_CREATION_DATE",
                                 u"TSC_DATA_FILTERING", u"TSC_TEST_NAME"}) {
    rows.push_back(SampleFieldRow(u"TEST_CONFIGS", column, column, u"char", u"255", system));
  }
  // The coverage rows the sample session lists.
  rows.push_back(SampleFieldRow(u"REQ_COVER", u"RC_ITEM_ID", u"Coverage ID", u"number", u"0",
                                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}));
  for (const char16_t* column : {u"RC_REQ_ID", u"RC_ENTITY_ID"}) {
    rows.push_back(SampleFieldRow(u"REQ_COVER", column, column, u"number", u"0", system));
  }
  for (const char16_t* column : {u"RC_ENTITY_TYPE", u"RC_COVERAGE_MODE", u"RC_ENTITY_STATUS", u"RC_ENTITY_NAME"}) {
    rows.push_back(SampleFieldRow(u"REQ_COVER", column, column, u"char", u"70", system));
  }
  // A relation between two assets, by owner and related entity.
  rows.push_back(SampleFieldRow(u"ASSET_RELATIONS", u"ASR_ID", u"Relation ID", u"number", u"0",
                                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}));
  for (const char16_t* column : {u"ASR_OWNER_ID", u"ASR_RELATED_ID", u"ASR_ORDER"}) {
    rows.push_back(SampleFieldRow(u"ASSET_RELATIONS", column, column, u"number", u"0", system));
  }
  for (const char16_t* column : {u"ASR_OWNER_TYPE", u"ASR_RELATED_TYPE", u"ASR_CONDITION", u"ASR_IS_BROKEN"}) {
    rows.push_back(SampleFieldRow(u"ASSET_RELATIONS", column, column, u"char", u"70", system));
  }
  // A link between a defect and another entity.
  rows.push_back(SampleFieldRow(u"LINK", u"LN_LINK_ID", u"Link ID", u"number", u"0",
                                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}));
  for (const char16_t* column : {u"LN_BUG_ID", u"LN_ENTITY_ID"}) {
    rows.push_back(SampleFieldRow(u"LINK", column, column, u"number", u"0", system));
  }
  rows.push_back(SampleFieldRow(u"LINK", u"LN_ENTITY_TYPE", u"LN_ENTITY_TYPE", u"char", u"70", system));
  // The two requirements of a trace.
  rows.push_back(SampleFieldRow(u"REQ_TRACE", u"RT_TRACE_ID", u"Trace ID", u"number", u"0",
                                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_KEY", u"Y"}}));
  rows.push_back(SampleFieldRow(u"REQ_TRACE", u"RT_FROM_REQ_ID", u"Traced From", u"number", u"0", system));
  rows.push_back(SampleFieldRow(u"REQ_TRACE", u"RT_TO_REQ_ID", u"Traced To", u"number", u"0", system));
  for (customization::SectionRow& row : SampleLibraryFieldRows()) rows.push_back(std::move(row));
  for (customization::SectionRow& row : SampleReleaseFieldRows()) rows.push_back(std::move(row));
  for (customization::SectionRow& row : SampleComponentFieldRows()) rows.push_back(std::move(row));
  for (customization::SectionRow& row : SampleFlowFieldRows()) rows.push_back(std::move(row));
  for (customization::SectionRow& row : SampleBPModelFieldRows()) rows.push_back(std::move(row));
  for (customization::SectionRow& row : SampleAnalysisFieldRows()) rows.push_back(std::move(row));
  // The folder trees the sample session walks.
  for (customization::SectionRow& row : SampleFolderFieldRows()) rows.push_back(std::move(row));
  for (customization::SectionRow& row : SampleHostFieldRows()) rows.push_back(std::move(row));
  // The design steps and test parameters the sample session adds to a
  // test, and the values steps give the parameters.
  const struct {
    std::u16string_view table, column, label, type, size;
  } planned[] = {{u"DESSTEPS", u"DS_ID", u"Step ID", u"number", u"0"},
                 {u"DESSTEPS", u"DS_TEST_ID", u"Test", u"number", u"0"},
                 {u"DESSTEPS", u"DS_STEP_NAME", u"Step Name", u"char", u"255"},
                 {u"DESSTEPS", u"DS_DESCRIPTION", u"Description", u"memo", u"-1"},
                 {u"DESSTEPS", u"DS_EXPECTED", u"Expected Result", u"memo", u"-1"},
                 {u"DESSTEPS", u"DS_STEP_ORDER", u"Step Order", u"number", u"0"},
                 {u"DESSTEPS", u"DS_LINK_TEST", u"Calls Test", u"number", u"0"},
                 {u"DESSTEPS", u"DS_HAS_PARAMS", u"Has Parameters", u"char", u"1"},
                 {u"DESSTEPS", u"DS_VER_STAMP", u"Version Stamp", u"number", u"0"},
                 {u"TEST_PARAMS", u"TP_ID", u"Parameter ID", u"number", u"0"},
                 {u"TEST_PARAMS", u"TP_TEST_ID", u"Test", u"number", u"0"},
                 {u"TEST_PARAMS", u"TP_NAME", u"Name", u"char", u"255"},
                 {u"TEST_PARAMS", u"TP_DESCRIPTION", u"Description", u"memo", u"-1"},
                 {u"TEST_PARAMS", u"TP_DEFAULT_VALUE", u"Default Value", u"memo", u"-1"},
                 {u"TEST_PARAMS", u"TP_REF_COUNT", u"Used", u"number", u"0"},
                 {u"STEP_PARAMS", u"SP_ID", u"Value ID", u"number", u"0"},
                 {u"STEP_PARAMS", u"SP_ENTITY", u"Owner Table", u"char", u"40"},
                 {u"STEP_PARAMS", u"SP_OWNER_ID", u"Owner", u"number", u"0"},
                 {u"STEP_PARAMS", u"SP_TEST_PARAM_ID", u"Parameter", u"number", u"0"},
                 {u"STEP_PARAMS", u"SP_PARAM_ACTUAL_VALUE", u"Actual Value", u"memo", u"-1"},
                 // The test the sample session checks out, edits and checks
                 // in, and the version-control columns it reads.
                 {u"TEST", u"TS_DESCRIPTION", u"Description", u"memo", u"-1"},
                 {u"TEST", u"TS_VC_VERSION_NUMBER", u"Version", u"number", u"0"},
                 {u"TEST", u"TS_VC_CHECKOUT_USER_NAME", u"Checked Out By", u"char", u"60"},
                 {u"TEST", u"TS_VC_STATUS", u"Version Status", u"char", u"70"},
                 {u"TEST", u"TEST_VCS_INFO", u"Version Control", u"memo", u"-1"},
                 // The test whose parameter values a test uses, and how many
                 // configurations it has.
                 {u"TEST", u"TS_BASE_TEST_ID", u"Base Test", u"number", u"0"},
                 {u"TEST", u"TS_CONFIGURATIONS_COUNT", u"Configurations", u"number", u"0"},
                 {u"TEST", u"TS_TEST_VER_STAMP", u"Version Stamp", u"number", u"0"},
                 // A test's status, which the flat API's host sets and reads
                 // back by its label.
                 {u"TEST", u"TS_STATUS", u"Status", u"char", u"70"},
                 // Whether a test is a template, which a test's type follows.
                 {u"TEST", u"TS_TEMPLATE", u"Template", u"char", u"1"},
                 // A test's folder below the test repository, which its
                 // full path is made of.
                 {u"TEST", u"TS_PATH", u"Path", u"char", u"255"},
                 // When a test was made, which the test pickers list.
                 {u"TEST", u"TS_CREATION_DATE", u"Creation Date", u"date", u"0"}};
  for (const auto& field : planned) {
    rows.push_back(SampleFieldRow(std::u16string(field.table), std::u16string(field.column),
                                  std::u16string(field.label), std::u16string(field.type),
                                  std::u16string(field.size), system));
  }
  // The sample account writes the test's description.
  set(u"TS_DESCRIPTION", u"SF_GRANT_MODIFY", u"9");
  set(u"TS_STATUS", u"SF_GRANT_MODIFY", u"9");
  return rows;
}

}  // namespace qv::gateway
