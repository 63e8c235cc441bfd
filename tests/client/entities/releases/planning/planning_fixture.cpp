/*
 * Declares the planning tables in one list and uses it three times: to create them in the project
 * store, to add field rows for their columns and to serve them at the gateway. Set-up runs the
 * base fixture first, then adds tables, rows and factory classes, and ends by clearing the
 * recorded requests, so a test counts just what it causes itself. Tear-down closes the base first
 * and then unregisters the classes. The free functions build the dates, ids and texts that the
 * tests pass in or compare.
 */
#include "tests/client/entities/releases/planning/planning_fixture.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "client/entities/releases/kpis/kpi_factories.h"
#include "client/entities/releases/milestones/milestone_factories.h"
#include "client/entities/releases/tasks/task_factories.h"
#include "client/entities/releases/release_folders/release_folder_factory.h"
#include "client/entities/releases/releases/release_factory.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "platform/automation/oledate.h"

namespace qv::testing {

using gateway::ColumnType;

namespace {

// One table as SetUp needs it. The key column isn't repeated in columns; owner is the column with
// the owner's id, and ownerTable the table that id points into. ownerType names a column holding
// the kind of owner; only KDW_THRESHOLD_VALUES has one, and its ownerTable is left empty.
struct PlanningTable {
  const char16_t* name;
  const char16_t* key;
  std::vector<std::pair<std::u16string, ColumnType>> columns;
  const char16_t* owner;
  const char16_t* ownerTable;
  const char16_t* ownerType = u"";
};

// Built on the first call and shared afterwards. A table without an owner, such as KDW_KPI_TYPES
// or TASKS, has empty texts for both owner entries. A column's name matters beyond this list:
// SetUp treats one that contains "_DATE" as a date.
const std::vector<PlanningTable>& PlanningTables() {
  static const std::vector<PlanningTable> tables{
      {u"RELEASE_FOLDERS", u"RF_ID", {{u"RF_NAME", ColumnType::kText}, {u"RF_PARENT_ID", ColumnType::kNumber},
                                      {u"RF_VER_STAMP", ColumnType::kNumber}},
       u"RF_PARENT_ID", u""},
      {u"RELEASES",
       u"REL_ID",
       {{u"REL_NAME", ColumnType::kText},
        {u"REL_PARENT_ID", ColumnType::kNumber},
        {u"REL_START_DATE", ColumnType::kText},
        {u"REL_END_DATE", ColumnType::kText},
        {u"REL_MILESTONES_COUNT", ColumnType::kNumber},
        {u"REL_SCOPE_ITEMS_COUNT", ColumnType::kNumber},
        {u"REL_VER_STAMP", ColumnType::kNumber}},
       u"REL_PARENT_ID", u""},
      {u"KDW_MILESTONES",
       u"MS_ID",
       {{u"MS_NAME", ColumnType::kText},
        {u"MS_DESCRIPTION", ColumnType::kText},
        {u"MS_START_DATE", ColumnType::kText},
        {u"MS_DUE_DATE", ColumnType::kText},
        {u"MS_RELEASE_ID", ColumnType::kNumber},
        {u"MS_KPIS_COUNT", ColumnType::kNumber},
        {u"MS_MILESTONE_SCOPEITEM_COUNT", ColumnType::kNumber},
        {u"MS_HAS_ATTACHMENTS", ColumnType::kText},
        {u"MS_VER_STAMP", ColumnType::kNumber}},
       u"MS_RELEASE_ID", u"RELEASES"},
      {u"KDW_SCOPE_ITEM",
       u"SCI_ID",
       {{u"SCI_NAME", ColumnType::kText},
        {u"SCI_DESCRIPTION", ColumnType::kText},
        {u"SCI_PRIORITY", ColumnType::kText},
        {u"SCI_PARENT_ID", ColumnType::kNumber},
        {u"SCI_VER_STAMP", ColumnType::kNumber}},
       u"SCI_PARENT_ID", u"RELEASES"},
      {u"KDW_MILESTONE_SCOPEITEM",
       u"MSI_ID",
       {{u"MSI_MILESTONE_ID", ColumnType::kNumber},
        {u"MSI_SCOPE_ITEM_ID", ColumnType::kNumber},
        {u"MSI_VER_STAMP", ColumnType::kNumber}},
       u"MSI_MILESTONE_ID", u"KDW_MILESTONES"},
      {u"KDW_KPIS",
       u"KPI_ID",
       {{u"KPI_NAME", ColumnType::kText},
        {u"KPI_DESCRIPTION", ColumnType::kText},
        {u"KPI_FILTER", ColumnType::kText},
        {u"KPI_DEFINITION_ID", ColumnType::kNumber},
        {u"KPI_OWNER_ID", ColumnType::kNumber},
        {u"KPI_VER_STAMP", ColumnType::kNumber}},
       u"KPI_OWNER_ID", u"KDW_MILESTONES"},
      {u"KDW_KPI_TYPES",
       u"KPIT_ID",
       {{u"KPIT_NAME", ColumnType::kText},
        {u"KPIT_ENTITY_TYPE", ColumnType::kText},
        {u"KPIT_MEASUREMENT_TYPE", ColumnType::kText},
        {u"KPIT_NUM_FILTER", ColumnType::kText},
        {u"KPIT_DEN_FILTER", ColumnType::kText},
        {u"KPIT_TREND_GROWS", ColumnType::kText},
        {u"KPIT_MIN_VALUE", ColumnType::kNumber},
        {u"KPIT_MAX_VALUE", ColumnType::kNumber},
        {u"KPIT_DESCRIPTION", ColumnType::kText}},
       u"", u""},
      {u"KDW_KPI_MILESTONE_SCOPEITEM",
       u"KMSI_ID",
       {{u"KMSI_MILESTONE_SCOPEITEM_ID", ColumnType::kNumber},
        {u"KMSI_KPI_ID", ColumnType::kNumber},
        {u"KMSI_IS_ACTIVE", ColumnType::kText},
        {u"KMSI_IS_THRESHOLD_CUSTOM", ColumnType::kText},
        {u"KMSI_VER_STAMP", ColumnType::kNumber}},
       u"KMSI_MILESTONE_SCOPEITEM_ID", u"KDW_MILESTONE_SCOPEITEM"},
      {u"KDW_THRESHOLD_VALUES",
       u"TV_ID",
       {{u"TV_OWNER_ID", ColumnType::kNumber},
        {u"TV_OWNER_TYPE", ColumnType::kText},
        {u"TV_DATE", ColumnType::kText},
        {u"TV_TARGET_VALUE", ColumnType::kNumber},
        {u"TV_TOLERANCE", ColumnType::kNumber},
        {u"TV_VER_STAMP", ColumnType::kNumber}},
       u"TV_OWNER_ID", u"", u"TV_OWNER_TYPE"},
      {u"TASKS",
       u"TASK_ID",
       {{u"TASK_STATE", ColumnType::kText}, {u"TASK_CONTEXT", ColumnType::kText}, {u"TASK_VER_STAMP", ColumnType::kNumber}},
       u"", u""},
      {u"TASKS_LOG",
       u"TASKL_ID",
       {{u"TASKL_TASK_ID", ColumnType::kNumber}, {u"TASKL_TYPE", ColumnType::kText}},
       u"TASKL_TASK_ID", u"TASKS"},
  };
  return tables;
}

}  // namespace

// The time parts stay zero, so the result is a whole number of days and can be compared exactly:
// Date(2024, 3, 31) is 45382.
DATE Date(int year, int month, int day) {
  SYSTEMTIME parts{};
  parts.wYear = static_cast<WORD>(year);
  parts.wMonth = static_cast<WORD>(month);
  parts.wDay = static_cast<WORD>(day);
  DATE date = 0;
  SystemTimeToVariantTime(&parts, &date);
  return date;
}

// A VT_I4 owns no memory, so the result can be passed straight into a call and never needs
// VariantClear.
VARIANT Number(LONG value) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return number;
}

// Keeps the record's order. A record shorter than count gives what it has, so a missing entry
// shows up as a mismatch in the comparison.
std::vector<std::u16string> Head(const Entries& entries, std::size_t count) {
  std::vector<std::u16string> head;
  for (std::size_t i = 0; i < entries.size() && i < count; ++i) {
    head.push_back(entries[i].first + u"=" + entries[i].second);
  }
  return head;
}

void PlanningAtTheGateway::SetUp() {
  // Fixed before anything else runs, so conversions through local time give the same day on each
  // machine. tzset makes the C library take in the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  // A fatal failure in the base would end only the base's own SetUp. The macro ends this one too,
  // before it uses the store, the gateway and the customization, which it doesn't make itself.
  ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
  const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                         {u"SF_IS_CANFILTER", u"Y"}};
  // Differs from plain in the column type alone.
  Properties date = plain;
  date[u"SF_COLUMN_TYPE"] = u"date";
  std::vector<gateway::SimpleKeyTable> served;
  for (const PlanningTable& table : PlanningTables()) {
    store_.AddTable({table.name, table.key, table.columns, table.owner, u""});
    gateway::SimpleKeyTable simple{table.name, table.owner, table.ownerType};
    simple.ownerTable = table.ownerTable;
    served.push_back(simple);
    // The key gets its field row here, because table.columns leaves it out.
    customization_->rows.push_back(Field(table.key, table.name, plain));
    for (const auto& entry : table.columns) {
      const std::u16string& column = entry.first;
      // Decided by the name: MS_START_DATE and TV_DATE match, REL_MILESTONES_COUNT doesn't. The
      // store keeps these columns as text; it is the field row that makes them dates.
      const bool isDate = column.find(u"_DATE") != std::u16string::npos;
      customization_->rows.push_back(Field(column.c_str(), table.name, isDate ? date : plain));
    }
  }
  // Called once, after the loop has collected all the tables.
  requests_->ServeSimpleKeyTables(gateway_, served);
  store_.Insert(u"RELEASE_FOLDERS", 1, {{u"RF_NAME", u"Releases"}, {u"RF_PARENT_ID", u"0"}, {u"RF_VER_STAMP", u"1"}});
  // Both counts are stored as 0. Release 7 below has no counts and no dates, which is a different
  // case: an empty count isn't 0.
  store_.Insert(u"RELEASES", 2,
                {{u"REL_NAME", u"R1"}, {u"REL_PARENT_ID", u"1"}, {u"REL_START_DATE", u"2024-03-01"},
                 {u"REL_END_DATE", u"2024-03-31"}, {u"REL_MILESTONES_COUNT", u"0"},
                 {u"REL_SCOPE_ITEMS_COUNT", u"0"}, {u"REL_VER_STAMP", u"1"}});
  store_.Insert(u"RELEASES", 7, {{u"REL_NAME", u"Undated"}, {u"REL_PARENT_ID", u"1"}, {u"REL_VER_STAMP", u"1"}});
  RegisterReleaseFolderFactory();
  RegisterReleaseFactory();
  store_.Insert(u"KDW_KPI_TYPES", 3,
                {{u"KPIT_NAME", u"Defects closed"}, {u"KPIT_ENTITY_TYPE", u"BUG"}, {u"KPIT_MEASUREMENT_TYPE", u"percent"},
                 {u"KPIT_TREND_GROWS", u"Y"}, {u"KPIT_MIN_VALUE", u"0"}, {u"KPIT_MAX_VALUE", u"100"}});
  store_.Insert(u"TASKS", 4, {{u"TASK_STATE", u"RUNNING"}, {u"TASK_VER_STAMP", u"1"}});
  store_.Insert(u"TASKS_LOG", 1, {{u"TASKL_TASK_ID", u"4"}, {u"TASKL_TYPE", u"INFO"}});
  // The actions of release planning, refused until a test grants them.
  for (const char16_t* action : {u"ac_manage_milestone_si", u"ac_manage_kpi", u"ac_manage_kpi_threshold"}) {
    // try_emplace adds an action only where there is none yet, so an entry already present keeps
    // its value.
    customization_->actions.try_emplace(action);
  }
  RegisterMilestoneFactories();
  RegisterKpiFactories();
  RegisterTaskFactories();
  // Has to stay the last step, or requests made during set-up would turn up in the tests' counts.
  ForgetSent();
}

void PlanningAtTheGateway::BeforeOpeningProject() { InstallSubscriptionRegistry(); }

void PlanningAtTheGateway::TearDown() {
  // The base goes first, so the factory classes are still registered while it shuts down. They are
  // then unregistered in the reverse of the order in which SetUp registered them.
  LibrariesAtTheGateway::TearDown();
  UnregisterTaskFactories();
  UnregisterKpiFactories();
  UnregisterMilestoneFactories();
  UnregisterReleaseFactory();
  UnregisterReleaseFolderFactory();
}

CComPtr<IBaseFactory> PlanningAtTheGateway::Releases() {
  return ConnectionFactory(&IQvConnection13::get_ReleaseFactory);
}

// Asks for a new release factory on each call; the temporary lives until ItemOf has returned.
CComPtr<IRelease2> PlanningAtTheGateway::Release(LONG id) { return ItemOf<IRelease2>(Releases().get(), id); }

LONG PlanningAtTheGateway::IdOf(IBaseField* item) {
  VARIANT id;
  VariantInit(&id);
  // A null item and an id that can't be read both give -1.
  if (!item || FAILED(item->get_ID(&id))) return -1;
  LONG number = -1;
  // Converted in place because the id may come in another type: the text "12" becomes 12. If the
  // conversion fails, number stays -1, and the variant is cleared in both cases.
  if (SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) number = id.lVal;
  VariantClear(&id);
  return number;
}

}  // namespace qv::testing
