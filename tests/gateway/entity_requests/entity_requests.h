#pragma once
// The server's side of an entity's own requests, answered from a project
// store: the fetch of a page of entities (a table's "Get...Value" function
// with IDS and FIELDS) and the locks (ObjectLock, of one row or of a
// factory's list of rows, ObjectUnlock, IsObjectLocked). Every request is
// served as the one session user the handlers are made for; another user's
// lock is put into the store by the test.
//
// The handlers run on the gateway's threads; they and Update take one lock
// around the store.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

struct FetchFunction {
  std::u16string function;  // e.g. GetBugValue
  std::u16string table;     // e.g. BUG
};

// A table's post function (e.g. PostBug): METHOD CREATE inserts a row
// under a new id, METHOD POST updates the row of ID, moving its version
// stamp on. forcedOnCreate: values the server gives a new row whatever the
// client sent (its own rules), echoed in the answer's FIELDS. A list's post
// sends one record per entity, each with TYPE, and is answered with one
// record per entity (ID, and FIELDS for a new row); a list's ObjectUnlock
// sends one record per entity.
struct PostFunction {
  std::u16string function;
  std::u16string table;
  std::u16string versionColumn;
  std::vector<std::pair<std::u16string, std::u16string>> forcedOnCreate;
};

// A tree table whose rows name their parent in a column (0 or empty at a
// root), for GetAncestors.
struct AncestorTable {
  std::u16string table;
  std::u16string parentColumn;
};

// A table the server fetches, lists, posts and deletes by name through the
// simple-key requests ("GetSimpleKeyEntity", "PostSimpleKeyEntity",
// "DeleteSimpleKeyEntity"), each naming the table in TABLE_NAME. A create
// may carry OWNER_ID (stored in ownerIdColumn) and OWNER_TYPE (in
// ownerTypeColumn) and columns of the table under their own names beside
// NEW_VALUES.
// A table whose entities are checked out and in by lists
// ("GetCheckedOutCount", "CheckOut", "CheckIn", "UndoCheckout", each naming
// the table in TABLE_NAME and the entities' ids in OBJKEY): the row's
// version number and the user who checked it out are columns of the table.
// One entity's check-out, check-in or undo (TABLE_NAME, OBJKEY of one id)
// is answered the same way. A check-in keeps a version row of the entity
// (its number, comments, user, date and time), which GetVersions lists, as
// records of ID and FIELDS (VERSION_NUMBER asked), or for a test as the
// VERSIONS names (VERSIONFILTER asked).
//
// A request with OBJTYPE is the test's own version control: the row's
// vcsInfoColumn then holds the test's version-control information record
// (EXISTINVCS, ISLOCKED, VC_USER_NAME, ISCHECKEDOUT, VC_VERSION_NUMBER,
// SINGLE_VER), kept up to date, and the test's requests are answered:
// AddObjectToVcs, DeleteObjectFromVCS, CheckOut, CheckIn, UndoCheckout,
// ForceUndoCheckout (CHECKOUT_USER must hold the check-out),
// SetCurrentVersion, LockVcsObject, GetCurrentVersion (CURVERSION),
// GetVersionsEx, GetCheckoutOrVersionInfo (INFOTYPE VERSION or CHECKOUT),
// RefreshVcsInfo, ClearView, CheckInAndOverrideLastVersion, GetVersionsEx2
// and VersionsRelationsToBaselines (a record per version held in a
// baseline: VERSION_NUMBER and BASELINES_IDS). A check-out held by another
// user is refused, and so are a check-in and an undo of a check-out the
// session user does not hold.
struct VersionedTable {
  std::u16string table;
  std::u16string versionColumn;     // e.g. VC_VERSION_NUMBER
  std::u16string checkedOutColumn;  // e.g. VC_CHECKOUT_USER_NAME; empty while checked in
  std::u16string parentColumn = {};   // GetCheckedOutCount's PARENT_ID counts the rows of that parent
  std::u16string statusColumn = {};   // "Checked_Out" while checked out, else "Checked_In"
  std::u16string vcsInfoColumn = {};  // e.g. TEST_VCS_INFO
};

// A version of an entity as the server keeps it.
struct KeptVersion {
  std::u16string table;
  long long id = 0;
  long version = 1;
  std::u16string comments;
  std::u16string user;
  std::u16string date;
  std::u16string time;
  std::u16string baselineIds;  // comma-separated; empty when no baseline holds it
  // The version text the check-in named (VERSION), which the current
  // version is answered by; empty: the number is the name.
  std::u16string name = {};
};

// A table whose entities have related data: the rows of a store table of
// RelatedDataSchema that name an entity in RD_ENTITY_ID are its texts, one
// each: RD_CODE, RD_INDEX (empty: the code's own text, else an indexed
// one) and RD_DATA. Sent in RELATED_DATA with the entity's records of a
// fetch, a list or a lock whose request asks for INCLUDE_RELATED_DATA.
struct RelatedDataTable {
  std::u16string table;  // the entities' table, e.g. BUG
  std::u16string store;  // the store table of their related data
};

// The schema of a related-data store table of that name (key RD_ID).
TableSchema RelatedDataSchema(const std::u16string& name);

// The test parameters (TP_TEST_ID, TP_NAME, TP_DESCRIPTION,
// TP_DEFAULT_VALUE, TP_REF_COUNT, TP_ORDER, TP_VC_VERSION_NUMBER) and the
// values owners store for them (SP_PARAM_ID, SP_OWNER_ID, SP_ENTITY,
// SP_ORIGIN_TEST, SP_PARAM_NAME, SP_PARAM_ACTUAL_VALUE). Served as
// simple-key tables, a test's parameters are listed by OWNER_ID (the
// test), a name is declared once per test (else 8203), and a removal
// answers HAS_TEST_PARAMS (and AUTO_DELETION_RESULTS when asked for); an
// owner's values are the list of TEST_PARAMS that names SP_ENTITY,
// SP_OWNER_ID and the test (KEY1).
TableSchema TestParamsSchema();
TableSchema StepParamsSchema();
// The tests of the test plan (TS_TEST_ID; listed by folder, TS_SUBJECT)
// and the test folders (AL_ITEM_ID below AL_FATHER_ID), declared once
// (test_requests.cpp).
TableSchema TestSchema();
TableSchema AllListsSchema();
// The design steps of the tests (DS_ID below DS_TEST_ID), declared once
// (design_step_requests.cpp).
TableSchema DesignStepSchema();

// The test sets (CY_CYCLE, CY_FOLDER_ID, CY_STATUS, CY_DESCRIPTION,
// CY_PINNED_BASELINE, CY_SUBTYPE_ID, CY_HAS_LINKAGE, CY_CYCLE_VER_STAMP,
// and the execution and notification settings CY_EXEC_EVENT_HANDLE,
// CY_MAIL_SETTINGS, CY_REPORT_SETTINGS; owner CY_FOLDER_ID), their folders
// (CF_ITEM_NAME, CF_FATHER_ID), their test instances (TC_CYCLE_ID,
// TC_STATUS, TC_EXEC_EVENT_HANDLE, TC_PLAN_SCHEDULING_DATE,
// TC_PLAN_SCHEDULING_TIME) and runs (RN_CYCLE_ID, RN_TESTCYCL_ID).
TableSchema TestSetSchema();
TableSchema TestSetFolderSchema();
// The folder tables as the folder trees' requests use them: ALL_LISTS with
// AL_ABSOLUTE_PATH, AL_SYSTEM and AL_MEMO, CYCL_FOLD with CF_ITEM_PATH,
// CF_DESCR, CF_VIEW_ORDER, CF_ASSIGN_RCYC and CF_VER_STAMP.
TableSchema FolderTreeTestFolders();
// The path a new test-plan folder takes, as a server gives it: its
// father's AL_ABSOLUTE_PATH and the next step of three letters among its
// brothers. Nothing when the father has no path or one is sent.
void PlaceNewTestFolder(ProjectStore& store, std::vector<std::pair<std::u16string, std::u16string>>& values);
// A test-plan folder posted with another AL_FATHER_ID takes the path of a
// new child of that father (put into the values), and every folder below
// it the same new beginning, as a server moves a folder. Nothing when
// either has no path.
void PlaceMovedTestFolder(ProjectStore& store, long long id,
                          std::vector<std::pair<std::u16string, std::u16string>>& values);
TableSchema FolderTreeTestLabFolders();
TableSchema TestInstanceSchema();
TableSchema RunSchema();
// The results of runs (RES_ID below RES_RUN_ID: RES_NAME, RES_TYPE,
// RES_DESCRIPTION, RES_MODIFIED_BY, RES_VER_STAMP), the user assets
// (UAS_ID: UAS_NAME, UAS_OWNER_ID, UAS_OWNER_TYPE, UAS_DISPLAY_TYPE,
// UAS_DESC, UAS_HAS_DEPENDENCIES, UAS_VER_STAMP), their
// repository items (ARI_ID: ARI_PATH, ARI_OWNER_ID, ARI_OWNER_TYPE,
// ARI_SUPPORT_COPY_PASTE, ARI_SUPPORT_VERSIONING, ARI_FILTER) and the
// records of deleted assets (DAI_ID: DAI_ENTITY_TYPE, DAI_ENTITY_ID,
// DAI_NAME, DAI_DELETED_BY), declared once (result_requests.cpp); all
// served as simple-key tables.
TableSchema ResultSchema();
TableSchema UserAssetSchema();
TableSchema AssetRepositoryItemSchema();
TableSchema DeletedAssetInfoSchema();
// The asset relations (ASR_ID: ASR_OWNER_ID, ASR_OWNER_TYPE,
// ASR_RELATED_ID, ASR_RELATED_TYPE, ASR_CONDITION, ASR_IS_BROKEN, ASR_ORDER),
// declared once (asset_requests.cpp), served as a simple-key table.
TableSchema AssetRelationSchema();
// The steps of the runs (ST_ID below ST_RUN_ID): name, description,
// expected result, status and the design step each was made from.
TableSchema RunStepSchema();
// The run's iterations (RUN_ITERATIONS) and criteria (RUN_CRITERIA), a
// test's criteria (TEST_CRITERIA) and the configuration and criterion
// coverage rows (CONFIGURATION_COVERAGE, CRITERION_COVERAGE), and their
// simple-key declarations (step_requests.cpp).
std::vector<TableSchema> RunCriteriaSchemas();
// The step parameters of business-process runs (BPSP_ID: BPSP_RUN_ID,
// BPSP_STEP_ID, BPSP_NAME, BPSP_VALUE, BPSP_IS_OUT, BPSP_REF_ID), declared
// once (bp_step_param_requests.cpp).
TableSchema BPStepParamSchema();
// The test configurations whose names test instances show (TSC_NAME of
// TSC_ID, belonging to TSC_TEST_ID).
TableSchema TestConfigSchema();

struct SimpleKeyTable {
  std::u16string table;
  std::u16string ownerIdColumn;    // empty: the table has no owner
  std::u16string ownerTypeColumn;  // empty: none
  // A list by OWNER_ID of a tree table (whose owner column names the
  // parent row) holds the rows this many levels below the owner, level by
  // level, as a server answers the sub-folders of a folder tree.
  int ownerLevels = 1;
  // A table whose rows a name stands for (HOSTS, HOST_GROUP): an IDS that
  // is neither a filter nor a list of numbers is a name, answered with the
  // row of that name (nothing when the server knows none); a create may
  // carry several records (TABLE_NAME in the first only), one row each,
  // answered with one record each, and one whose EXITONDUPLICATE is "Y" is
  // answered with the row that already has its name. Empty: none.
  std::u16string nameColumn = {};
  // A table all of whose rows belong to one owner table (RESULTS: RUN): an
  // OWNER_TYPE naming it, in any case, is taken as said and not stored;
  // one naming another is refused. Empty: none.
  std::u16string ownerTable = {};
  // A column the server fills with the session user's name on create,
  // whatever the client sent (ANALYSIS_ITEMS: AI_OWNER). Empty: none.
  std::u16string creatorColumn = {};
  // The server's own work on the table's rows between two reads (a task
  // that moves on each time it is read), run under the store's lock before
  // each fetch or list of the table. Empty: none.
  std::function<void(ProjectStore&)> beforeRead = {};
};

// The simple-key declarations of RunCriteriaSchemas' tables.
std::vector<SimpleKeyTable> RunCriteriaSimpleKeyTables();

// The requirement coverage rows (REQ_COVER: RC_REQ_ID, RC_ENTITY_ID,
// RC_ENTITY_TYPE, RC_COVERAGE_MODE, RC_ENTITY_STATUS, RC_ENTITY_NAME),
// declared once (coverage_requests.cpp).
TableSchema CoverageSchema();

// The hosts (HO_NAME, HO_DESCRIPTION, HO_REX_SERVER, HO_ATTACHMENT), the
// host groups (GH_NAME, GH_DESCRIPTION, GH_ATTACHMENT) and which host is in
// which group (HOST_IN_GROUP: HG_GROUP_ID, HG_HOST_ID, HG_GROUP, HG_HOST),
// declared once (host_requests.cpp).
TableSchema HostSchema();
TableSchema HostGroupSchema();
TableSchema HostInGroupSchema();
// The attachments (CR_REF_ID: CR_REF_TYPE, CR_REF_SUBTYPE, CR_REFERENCE,
// CR_DESCRIPTION, CR_ENTITY, CR_KEY_1, CR_FILE_SIZE, CR_LAST_MODIFIED,
// CROS_REF_CKOUT_PATH; owner CR_KEY_1), declared once
// (attachment_requests.cpp).
TableSchema AttachmentSchema();

// The defects (BUG: BG_STATUS ... BG_USER_HR_06 and ALERT_DATA, as the
// server sends them), declared once (bug_requests.cpp); no version column.
TableSchema BugSchema();

// The audit trail (audit_requests.cpp): AUDIT_LOG, one row per action
// (AU_ACTION_ID: AU_FATHER_ID, AU_USER, AU_SESSION_ID, AU_TIME, AU_ACTION,
// AU_ENTITY_TYPE, AU_ENTITY_ID, AU_DESCRIPTION), and AUDIT_PROPERTIES, one
// row per changed field (AP_PROPERTY_ID: AP_ACTION_ID, AP_TABLE_NAME,
// AP_FIELD_NAME, AP_PROPERTY_NAME, AP_OLD_VALUE, AP_NEW_VALUE,
// AP_OLD_LONG_VALUE, AP_NEW_LONG_VALUE, AP_OLD_DATE_VALUE,
// AP_NEW_DATE_VALUE). Declared once.
TableSchema AuditLogSchema();
TableSchema AuditPropertiesSchema();

class EntityRequests {
 public:
  // Installs the handlers; store and gateway outlive this object.
  EntityRequests(Gateway& gateway, ProjectStore& store, std::vector<FetchFunction> fetches, RowLock sessionUser,
                 long lockTimeOutHours = 1);

  // Also answers the posts of these tables and MailEntity (which the
  // gateway's log keeps; the answer is empty).
  void ServePosts(Gateway& gateway, std::vector<PostFunction> posts);

  // Also answers GetAncestors (TABLE_NAME, ID, FIELDS) for these tables:
  // one record per ancestor of the row, the root first, with the fields
  // asked for; none for a root or a row the store does not hold.
  void ServeAncestors(Gateway& gateway, std::vector<AncestorTable> tables);
  // Also answers PasteData: the rows a clipboard record of this project
  // names (TYPE, IDS) are copied under new ids, one answer record with the
  // new ID and the SOURCE_ID per row (test instances join the TARGET test
  // set, requirements go below the TARGET requirement). A record another
  // project copied (ISSAME not "Y") is refused: this server holds one
  // project.
  void ServePaste(Gateway& gateway);
  // The project the pastes may come from: once named, the server does not
  // take the client's ISSAME on trust but reads the record's own DOM1 and
  // DB, and a record of another project is refused with 1591, as the user
  // has no rights there.
  void SetPasteProject(std::u16string domain, std::u16string database);

  // Also answers TextSearch: the rows of TableName any of whose text
  // columns holds PATTERN, at most LIMIT of them, each with its ID and the
  // FIELDS asked for, in key order. Options are the server's to read; this
  // one reads none.
  void ServeTextSearch(Gateway& gateway);
  // Answers the simple-key requests for these tables too (a table named
  // again is served as given last), so that several areas of one project
  // serve theirs; a request naming another table is refused. Called before
  // the requests come.
  void ServeSimpleKeyTables(Gateway& gateway, std::vector<SimpleKeyTable> tables);
  // The actions the session's user is granted, as the server's action
  // permissions answer them. Once given, rows of the release-planning
  // tables are created, changed and removed through the simple-key
  // requests only with their table's action (scope items
  // "ac_manage_release_si", milestone scope items "ac_manage_milestone_si",
  // KPIs "ac_manage_kpi", threshold values "ac_manage_kpi_threshold"),
  // else refused with 1421, 1300 or 1422 and the server's text. Until
  // then nothing is checked.
  void GrantActions(std::set<std::u16string> actions);

  // Also answers the links of the LINK table (LN_BUG_ID, LN_ENTITY_ID,
  // LN_ENTITY_TYPE, which a test declares): GetLinkValue lists the links
  // of SOURCE_TYPE and SOURCE_ID (TARGET_TYPE "BUG": its links to defects,
  // "OTHERS": a defect's links to other entities) or fetches by IDS and
  // NEW; PostLink creates one link per record (a defect the store lacks is
  // the server's "not found"), DeleteLink removes the IDS listed and
  // answers, in MORE_INFO, each linked requirement's LINK_COUNT.
  void ServeLinks(Gateway& gateway);
  // Also answers the defects' own requests: "PostBug" as post gives it,
  // a new defect's post taking the server's defaults (status "New",
  // detected by the session user) where it sends none, and a direct creation (a record without METHOD: BG_SUMMARY or nothing)
  // of a defect "New", detected by the session user, answered with its ID;
  // "DeleteBug" removes the IDS listed (all or none; the change sets that
  // linked them lose them and their links go) and answers them in IDS
  // with DATA, a record per defect of its ID and CHLINKS, the change sets
  // that linked it; "GetSimilarBugsByText" and "GetSimilarBugsById" answer
  // a record (BG_BUG_ID, Ratio) per defect whose summary and description
  // hold at least Ratio percent of the words (three characters and more)
  // of the text, or of the other defect's summary, the most similar first;
  // "GetChangeValue" with IDS "[BUGLINKS]" and a defect's id lists the
  // change sets that link it (the test declares CHANGE), and the changes'
  // other requests as ServeChanges.
  void ServeDefects(Gateway& gateway, PostFunction post);
  // Also answers the audit trail's requests, over AUDIT_LOG and
  // AUDIT_PROPERTIES (which the test declares): "GetAuditInfo" lists the
  // actions of ENTITY_TYPE and ENTITY_IDS (numbers only, else the request
  // is refused) or those IDS names; "GetAuditPropertyInfo" lists the
  // changed fields of AP_ACTION_ID, ENTITY_TYPE and ENTITY_IDS, or in the
  // history's form (AUDIT_ORDER_FIELD) the changes of the entities, of the
  // second entity too, of FIELD_NAME's field, newest first, OFFSET and
  // LIMIT taken, each with its action's columns; "GetHistAuditPropertyInfo"
  // the same of a VERSION_NUMBER; "AddAuditEvent" (typed or generic, a
  // custom action only: CA_ in any case) and "AddAuditEventProperty" add a
  // row of NEW_VALUES; "UpdateAuditEvent" changes a custom action's row of
  // ID to NEW_VALUES; "ClearHistory" removes the changes its AUDIT_LOG and
  // AUDIT_PROPERTIES conditions select ("=" value, or a comparison of
  // AU_TIME), and an action left with no change. Once declared, every post
  // of a change of a row writes an "UPDATE" action and its changed fields,
  // at times one second apart from 2026-01-01 00:00:00.
  void ServeAudit(Gateway& gateway);
  // The ID a direct creation answers without making a defect (0 or -1:
  // the server failed); none: defects are made again.
  void SetCreatedBugId(std::optional<long long> id);
  // Also answers the traces of REQ_TRACE (RT_FROM_REQ_ID, RT_TO_REQ_ID):
  // "GetTraceValue" lists the traces of REQ_ID in TRACE_DIRECTION
  // ("TRACED_TO": from it, "TRACED_FROM": to it) or fetches by IDS and NEW;
  // "PostTrace" creates a trace of NEW_VALUES, "DeleteTrace" removes the
  // IDS listed and answers each requirement's TRACES_COUNT in MORE_INFO.
  void ServeTraces(Gateway& gateway);
  // Also answers the graphs: "BuildGraph" of a Spec whose ChartGroup is 0
  // (a summary) counts the rows of TableName by GroupByField (the
  // columns, in order of value) and XAxisField (the rows; one row named
  // by the table without it); other graph types get the dated fixture
  // (columns "Open" and "Closed", days 2 and 5 from 2026-01-01).
  void ServeGraphs(Gateway& gateway);
  // Also answers the change sets (CHANGE: CH_DESCRIPTION ... CH_BUG_LINKS)
  // and their file entries (CHANGE_ENTRY, CE_CHANGE_ID naming the change):
  // "GetChangeValue" fetches and lists changes, "GetChangeEntryValue" the
  // entries of OWNER_ID; "PostChange" and "PostChangeEntry" create (METHOD
  // CREATE; an entry under CHANGE_ID, which must exist) or update (POST of
  // ID) a row, a change's ADD_LINK and DEL_LINK changing its CH_BUG_LINKS
  // (a defect the store lacks is the server's "not found"); the removals
  // take IDS (an entry's only with its CHANGE_ID), a change's answering
  // each removed change's BUGLINKS in DATA.
  void ServeChanges(Gateway& gateway);
  // Also answers an owner's parameter values ("GetStepParams",
  // "GetHistStepParams") from TEST_PARAMS and STEP_PARAMS; their posts and
  // removals are the simple-key requests of STEP_PARAMS, which a test
  // serves with ServeSimpleKeyTables (a second value of one parameter for
  // one owner is refused with 8203). A "GetHistStepParams" in the
  // simple-key shape (TABLE_NAME) is that list, as the rows are now.
  // "GetTestInstancesParametersSummary" answers, for each test instance of
  // IDS, its stored values by parameter name.
  void ServeStepParams(Gateway& gateway);
  // Also answers the test sets of CYCLE (TestSetSchema): GetTestSetValue
  // lists a FOLDER's test sets (all without FOLDER) or fetches by IDS and
  // NEW; PostTestSet creates one by name (ID) in FOLDER, or by an entity's
  // CREATE (FOLDER beside NEW_VALUES), in a folder of CYCL_FOLD (when the
  // test declares it) or -2, and updates one by an entity's POST; DeleteTestSet removes the IDS
  // listed (never 0) and answers them in IDS; PurgeExecutions resets the
  // TESTCYCL rows of TESTSET (and deletes its RUN rows when RUN_INFO is
  // "Y"), answering them in TSTESTS and RUNS; CheckTestInstances answers
  // TESTSET and the IDS asked about (MISSING).
  void ServeTestSets(Gateway& gateway);
  // Also answers the test instances of TESTCYCL (TestInstanceSchema):
  // GetTSTestValue reads instances by IDS (an entity's fetch, NEW), one by
  // TESTID and TEST_INSTANCE in TESTSET, or lists TESTSET's (all of them
  // for -1), grouped when asked; each record's FIELDS also carry the
  // planning test's TS_ fields and the configuration's TSC_NAME asked for,
  // and a list asking INCLUDE_RELATED_DATA is followed by one record of
  // the TEST table per planning test. PostTSTest adds one instance per
  // record (TESTSET, TESTID; a test the store lacks is the server's "not
  // found"), creates one by an entity's CREATE (TESTSET, TESTID,
  // TESTCONFIGID, NEW_VALUES) and updates one by an entity's POST; each
  // new instance is numbered after the test's others in the set.
  // DeleteTSTest removes the IDS of TESTSET and answers them in IDS.
  // "GenerateTestInstanceXML" answers an XML text naming the instance and
  // whether design steps were asked for; "GenerateTestConfigFromInstance"
  // adds a TEST_CONFIGS row named NEW_CONFIG_NAME and answers its
  // NEW_CONFIG_ID.
  void ServeTestInstances(Gateway& gateway);
  // Also answers "ResetSelectedInstancesParameters" of a configuration of
  // TEST_CONFIGS (TESTCONFIGID, of the test TESTID; IDS "All" or ids): an
  // empty record, the server's "not found" for a configuration the store
  // lacks or that is not the test's.
  void ServeTestConfigs(Gateway& gateway);
  // Also answers the runs of RUN (RunSchema) and their steps (STEP,
  // RunStepSchema, when the test declares it): GetRunValue reads runs by
  // IDS (an entity's fetch, NEW) or lists those of TEST_INSTANCE (of
  // TESTSET when no instance is named; all for -1 in both); PostRun makes
  // a run from NAME, TESTER and LOCATION (TESTKEY, TESTSET, TEST_INSTANCE,
  // the client machine in NEW_VALUES), creates one by an entity's CREATE
  // and changes one by an entity's POST; a new run's instance must be one
  // of TESTCYCL's in that test set and of that test ("not found"
  // otherwise). DeleteRun removes the IDS and answers them in IDS, with the
  // instance's recalculated TC_STATUS in DATA (TS_FIELDS); the server's own
  // rule refuses (6100) the removal of another user's run or of a run that
  // has a status other than "Not Completed" or "No Run". CopyDesignSteps
  // makes one STEP row per design step of the test of DATA (RUNKEY,
  // TESTKEY); CopyStepsToTest writes a run's steps back into its test's
  // design steps; SetStepParams (TYPE 9, KEY1 the run) fills the values of
  // DATA into the run steps' descriptions ("<<<name>>>") and, with OutData
  // "Y", answers "9*" and a record per step (ID, FIELDS).
  void ServeRuns(Gateway& gateway);
  // Also answers the steps of a run (STEP, RunStepSchema): GetStepValue
  // (an entity's fetch, or the list of RUNKEY's steps), PostStep (a new
  // step of RUNKEY from STEPNAME, STATUS, DESCRIPTION, PATH, LINENUMBER and
  // RELOBJID, or an entity's CREATE, a list's new steps together, all made
  // or none; a change as any table's post; a step without a name is
  // refused) and DeleteStep (the IDS of RUNKEY's steps,
  // answered with those removed).
  void ServeRunSteps(Gateway& gateway);
  // Also answers the step parameters of BP_STEP_PARAM (BPStepParamSchema):
  // "GetBPStepParamValue" reads them by IDS (an entity's fetch, NEW) or
  // lists them by a filter in IDS; "PostBPStepParam" creates (METHOD
  // CREATE) or changes (POST of ID) one per record, as ServePosts does.
  void ServeBPStepParams(Gateway& gateway);
  // Also answers the flow's rules over BPTEST_TO_COMPONENTS and BP_PARAM
  // (flow_requests.cpp): "MoveBpToComponents" puts the rows of IDS below
  // OWNER_ID of OWNER_TYPE ("TEST" or a group, "BPTEST_TO_COMPONENTS"), in
  // the order named from STARTING_ORDER on, answering MOVED_BPCOMPS (each
  // row's new order) and CHANGED_PARENT when a row changed its parent;
  // rows of the new place that were not moved keep their orders.
  // "GetPrecedingBPParams" answers the output parameters (BPP_IS_OUT "Y")
  // of the rows that run before the row of ID in its test's flow (each
  // group's rows at its place), as ids joined by ",".
  void ServeFlowRules(Gateway& gateway);
  // Also answers the asset requests from the store's ASSET_RELATIONS rows:
  // "GetAssetRelations" (the relations ASSET_TYPE and ASSET_ID own, or with
  // USEDBY "Y" those that relate to it, in id order, at most LIMIT of them
  // from OFFSET on, each as ID and FIELDS), "GetContainsAssetRelations"
  // (USEDBY "Y" when a relation relates to a CONTAINED_ASSET_TYPE row of
  // IDS), "DeleteAssetRelations" (the relations ASSET_TYPE and ASSET_ID own,
  // with DELETE_ALL "Y" also those that relate to it) and
  // "GetDownloadAssetInfo" (the FILTER_INFO and XML SetDownloadAssetInfo
  // gave).
  void ServeAssets(Gateway& gateway);
  void SetDownloadAssetInfo(std::u16string filterInfo, std::u16string xml);
  // Also answers "UpdateVerStamp" (TABLE_NAME, IDS): each row's version
  // stamp column (RES_VER_STAMP of RESULTS, RSC_VER_STAMP of RESOURCES,
  // UAS_VER_STAMP of USER_ASSETS)
  // moves on by one; a row the store lacks is the server's "not found".
  void ServeVersionStamps(Gateway& gateway);
  // Also answers the tests' own requests from the store's TEST rows:
  // GetTestValue (an entity's fetch, or a list narrowed to SUBJECT_ID's
  // folder), GetHistTestValue (read as the row is now), PostTest (a new
  // test from NAME, TYPE, TESTER and SUBJECT, with or without the entity's
  // CREATE and NEW_VALUES; a name the folder holds refused with 1055 and
  // the ID of the test holding it; a change as any table's post) and
  // DeleteTest (IDS, answered with the IDS removed).
  void ServeTests(Gateway& gateway);
  // Also answers the design steps' requests from the store's DESSTEPS rows:
  // GetDesStepValue and GetHistDesStepValue (an entity's fetch, or a list
  // narrowed to TESTID's test), PostDesStep (a new step from TESTID, NAME,
  // ORDER, DESC and NEW_VALUES, or the entity's CREATE; -4 or no ORDER
  // puts it last; a change as any table's post) and DeleteDesStep (IDS,
  // answered with the IDS removed and the test's parameter data "Empty").
  void ServeDesignSteps(Gateway& gateway);
  // Also answers the folder trees' own requests, from ALL_LISTS and
  // CYCL_FOLD (both served as simple-key tables by the test, ALL_LISTS
  // with AL_ABSOLUTE_PATH, CYCL_FOLD with CF_ITEM_PATH: FolderTreeSchemas):
  // GetTestSetFolderValue (the test-lab folders' list, as
  // GetSimpleKeyEntity), TreeSearch (the folders below ID, or with TESTS
  // "Y" the tests in them, whose names hold PATTERN, in any case unless
  // MATCH_CASE, the whole name with EXACT_MATCH), TestSetFolderTreeSearch
  // (the same below the folder of PATH, "AAA" the root; TESTSETS "Y": the
  // test sets in them; TESTINSTANCE "Y": a record stream, per test set in
  // them its ID and the IDS of its instances whose test's name matches),
  // GetTestSetFolderMetaData (CF_ITEM_ID: TOTAL_INST
  // and TOTAL_UNEXECUTED of the TESTCYCL rows of its test sets, "No Run"
  // the unexecuted), ConvertEntityToTestSet (a new CYCL_FOLD row named Name
  // under FATHERID, its ID answered) and ImportTestAndTestSet (answered
  // empty). A removal of CYCL_FOLD rows with TESTSETS "N" moves their test
  // sets to -2, with "Y" deletes them.
  void ServeFolderTrees(Gateway& gateway);
  // Also answers the requirement tree's own requests from the store's REQ
  // rows (RQ_FATHER_ID, RQ_ORDER_ID, RQ_NO_OF_SONS, RQ_REQ_STATUS):
  // PostReq of FATHERID and ORDER (no METHOD) makes a requirement under the
  // father at the order (-4 or beyond the last: last), the later sons
  // moving one on (MOVED_REQ), and METHOD MOVE records move requirements
  // (ID, OLD_FATHER, MOVED_REQ per record); any other PostReq is the
  // table's post. DeleteReq removes IDS and the rows below it (LockedBy
  // for a row another user locked, ID 0 for none), the later sons moving
  // back. GetRequirementsSummaryStatus counts the statuses of each IDS
  // requirement and those below it; GetRequirementsByStatus answers the
  // ID of each requirement with one of the STATUSES (joined by " Or ");
  // RefreshRoute answers nothing. post: how the table's own posts are
  // answered.
  void ServeRequirements(Gateway& gateway, PostFunction post = {u"PostReq", u"REQ", u"", {}});
  // Also answers the requirements' traceability matrix from REQ and
  // REQ_TRACE (RT_FROM_REQ_ID, RT_TO_REQ_ID; the test declares both), with
  // the relations "REQ_TRACED_TO" and "REQ_TRACED_FROM" (another is
  // refused), each narrowed by its FILTER's IDS (EXISTS_IN_IDS "N": the
  // requirements it does not select): "CalculateTraceabilityMatrix" (per
  // requirement of the core filter and relation the number linked; per
  // relation how many of them link any), "GetRequirementLinkedEntities"
  // (TABLE_NAME REQ and the TARGET_IDS of SOURCE_ID),
  // "GetAllRequirementsLinkedEntities" (per ID of CORE_REQUIREMENTS_IDS the
  // LINKED_ENTITIES_IDS of each relation) and the stream
  // "DownloadTraceabilityMatrixExportTemplate" (kTraceabilityTemplate). The
  // requirement lists serve the cross filters "REQ-FROM-TO-REQ" (the
  // requirements those IN_IDS selects trace to) and "REQ-TO-FROM-REQ".
  void ServeTraceabilityMatrix(Gateway& gateway);
  // Also answers the baselines' own requests from the store's BASELINES
  // rows (BL_ID, BL_CAPTURE_STATE): "CaptureBaseline" of BL_ID (an unknown
  // baseline is the server's "not found"; refused with 8012 while captures
  // are not permitted) sets the state to complete, or with ASYNCHRONOUS
  // "Y" to in progress and answers a new TASK_ID; "GetBaselineIds" answers
  // in BASELINES_IDS the baselines whose contents (AddBaselineContent)
  // hold the entity of TABLE_NAME and ID, at VERSION_NUMBER when given.
  // From now on an entity's fetch that names a BASELINE_ID the store does
  // not hold is the server's "not found".
  void ServeBaselines(Gateway& gateway);
  // A baseline holds the entity (version: the version it holds; -1 for
  // none in particular).
  void AddBaselineContent(long long baselineId, const std::u16string& table, long long entityId, long version = -1);
  // Whether the session user may capture (the server's own check).
  void SetCapturePermitted(bool permitted);

  // Also answers RunQuery by running the client's statement on the store
  // (ProjectStore::RunStatement): a SELECT, or an UPDATE or DELETE, of the
  // declared tables only. A statement the store refuses is the server's
  // error 1002 with the reason. Its answer: the rows (at most the request's
  // maximum when that is above 0), the rows changed, the columns with
  // their types (3: a number, 8: a text).
  void ServeQueries(Gateway& gateway);
  // Also answers the requirement coverage of REQ_COVER (CoverageSchema;
  // the test declares REQ and TEST, and TESTCYCL for instances' coverage):
  // GetCoverage fetches rows by IDS and NEW or lists the rows of the
  // RC_ENTITY_ID and RC_ENTITY_TYPE of a test or instance, or of the
  // RC_REQ_ID of a requirement (ID_FIELD names which; RECURSIVE: the
  // requirements whose RQ_REQ_PATH begins with it), each record's FIELDS
  // with the other side's columns asked for; CoverReq covers by a cover
  // request (MAIN_TABLE ...; a requirement's RECURSIVE: the tests of the
  // folder TS_SUBJECT or the instances of the test set TC_CYCLE_ID; a
  // test's: the requirements below the path) or a new row's post, a pair
  // already covered once, and answers the first new ID and MORE_INFO with
  // the counts changed; "PostReqCover" changes a row's RC_COVERAGE_MODE
  // only; RemoveReqCover removes IDS and answers a first record with
  // COVER_COUNT, then REQID and TESTID records with their counts (or, given
  // REQ, the TEST rows of the requirements of ID and the tests of TESTID,
  // answered with the REQID and TESTID records alone); the two
  // summaries count the rows' RC_ENTITY_STATUS (by RC_REQ_ID for the
  // coverage filter's). The stored COVER_COUNT, TEST_COVER_COUNT and
  // TEST_INSTANCE_COVER_COUNT columns follow the rows where declared. A
  // cover the session user may not make is refused (SetCoverPermitted).
  // A GetReqValue with COVERAGE_SUMMARY counts the RC_ENTITY_STATUS of the
  // rows of the requirements below its RQ_REQ_PATH. A removal the session
  // user may not make is refused (SetCoverRemovalPermitted); a pairs'
  // removal of a requirement's tests also answers each requirement's
  // RQ_REQ_STATUS ("Not Covered" once no row is left).
  // "GetRepresentativeRequirementCoverage" answers the tests (TEST rows
  // with the FIELDS asked for, in id order) that cover the requirement ID
  // (DIRECT_LINKAGE "Y"), the requirements below it by RQ_FATHER_ID
  // (RECURSIVE "Y") and the requirements its BPM_LINKS lead to (OTHERS
  // "Y", where declared).
  void ServeCoverage(Gateway& gateway);
  void SetCoverPermitted(bool permitted);
  void SetCoverRemovalPermitted(bool permitted);
  // A requirement's rich content (rich_content_requests.cpp): the archive
  // of "UploadRichContentFiles" kept per ENTITY_TYPE and ENTITY_ID, handed
  // back by "DownloadRichContentFiles" (empty before any).
  void ServeRichContent(Gateway& gateway);
  std::string RichContentArchive(const std::u16string& type, long long id);
  void SetRichContentArchive(const std::u16string& type, long long id, std::string archive);
  // Also answers the hosts and host groups (their simple-key requests, by
  // name too) and their membership: AddHostToGroup and DeleteHostFromGroup
  // (one record per host: the group's ID and the host's name in HOSTS; a
  // record with ALL "Y" removes the host from every group; a group or host
  // the store lacks is the server's "not found"), GetHostsInGroup (ID: the
  // answer's VALUE holds one record per host of the group, ID its name and
  // HO_ID its number). The test declares the three tables.
  void ServeHosts(Gateway& gateway);
  // Also answers the version control of these tables, as the session user.
  void ServeVersionControl(Gateway& gateway, std::vector<VersionedTable> tables);
  // A version the server holds of an entity, as a check-in leaves it (in
  // place of a kept one of the same number); with a table's vcsInfoColumn
  // the row's information record is written too.
  void AddVersion(KeptVersion version);
  // The versions the server keeps of an entity, in the order kept.
  std::vector<KeptVersion> VersionsOf(const std::u16string& table, long long id);
  // The entity's check-out held by a user (empty: none), with the
  // information record written.
  void SetCheckedOutBy(const std::u16string& table, long long id, const std::u16string& user);
  // Whether the session user holds the right to undo another user's
  // check-out (ForceUndoCheckout is refused without it); not held at first.
  void SetForceUndoPermitted(bool permitted);
  // The files of an older version the client is to delete after a call
  // that changes a test's files (DELETE_FILTER of the answers); none when
  // empty, as at first.
  void SetDeleteFilter(std::u16string filter);

  // Sends the related data of these tables' entities when asked.
  void ServeRelatedData(std::vector<RelatedDataTable> tables);

  // Also answers the attachments of CROS_REF (AttachmentSchema, which the
  // test declares): GetAttachmentValue fetches rows by IDS and NEW or
  // lists the rows of the owner TABLE (CR_ENTITY) and KEY (CR_KEY_1);
  // "GetHistAttachmentValue" lists them as they are now. CreateAttachment
  // makes a row of NAME, MODE (1 a file, 3 an address), DESC and SUBTYPE,
  // or of an entity's CREATE with BASE and SAVENAME; a file's stored name
  // is "<TABLE>_<id>_<SAVENAME or NAME>", answered in NEW_NAME with the ID,
  // MODE and BASE. SetAttachmentValue changes a row; RenameAttachment of ID
  // stores "<TABLE>_<id>_<NEW_NAME>" and answers FIELDS; DeleteAttachment
  // removes the owner's IDS and answers them, with EMPTY "Y" once the
  // owner has none left; "HandleAttachmentUpdate" is answered empty;
  // "CopyAttachmentToResource" refuses (8205) a name the resource already
  // holds (TakeResourceName).
  void ServeAttachments(Gateway& gateway);
  // From now on a file's creation answers this NEW_NAME (empty: the
  // server's own name again).
  void SetAttachmentNewName(std::u16string name);
  void TakeResourceName(long long resource, std::u16string name);

  // From now on a lock, unlock or lock query is made as the user this
  // answers for the request's session (the session user when it answers
  // none), so that two sessions of different users can meet each other's
  // locks.
  void SetLockUserOfSession(std::function<std::optional<RowLock>(long long session)> userOf);

  // Changes the store between requests.
  void Update(const std::function<void(ProjectStore&)>& change);
  // The value one column of a row holds now; "(no row)" for none.
  std::u16string Stored(const std::u16string& table, long long id, const std::u16string& column);

 private:
  // A table's "Get...Value" serves an entity's fetch (it sends NEW) and a
  // factory's list request (everything else).
  Reply Fetch(const std::u16string& table, const GatewayRequest& request);
  // ownerTypeColumn: where the table keeps its rows' owner table, which
  // OWNER_TYPE selects by; empty: the table has none.
  Reply List(const std::u16string& table, const CFrec& asked, const std::u16string& ownerTypeColumn = u"");
  // The answer's record text.
  std::u16string ListText(const std::u16string& table, const CFrec& asked, const std::u16string& ownerTypeColumn);
  Reply Ancestors(const std::vector<AncestorTable>& tables, const GatewayRequest& request);
  Reply AncestorsOf(const std::vector<AncestorTable>& tables, const GatewayRequest& request);
  // One row's lock, or a factory's lock of several rows of a table in one
  // call (a first record without KEY).
  // An entity's fetch (IDS, FIELDS, NEW), under the lock.
  Reply FetchEntities(const std::u16string& table, const CFrec& asked);
  Reply Lock(const GatewayRequest& request);
  Reply LockBatch(const GatewayRequest& request);
  // The answer record of one row's lock: its lock record under table + "_"
  // + id, and the row's fields under the same + "_DATA" when the client's
  // version was out of date.
  // asked: the request (or a batch's header), for INCLUDE_RELATED_DATA.
  std::u16string LockAnswer(const RowLock& by, const std::u16string& table, long long id,
                            const std::optional<std::u16string>& version,
                            const std::vector<std::u16string>& fields, const CFrec& asked);
  Reply Unlock(const GatewayRequest& request);
  Reply LockState(const GatewayRequest& request);
  Reply Post(const PostFunction& post, const GatewayRequest& request);
  Reply Paste(const GatewayRequest& request);
  Reply Search(const GatewayRequest& request);
  // The simple-key requests; simpleKeyTables_ is set before they are
  // installed and not changed afterwards.
  const SimpleKeyTable& SimpleKeyTableOf(const CFrec& asked) const;
  Reply SimpleKeyFetch(const GatewayRequest& request);
  // A tree table's list by OWNER_ID down its ownerLevels.
  Reply TreeLevels(const SimpleKeyTable& table, const CFrec& asked);
  Reply SimpleKeyPost(const GatewayRequest& request);
  Reply SimpleKeyDelete(const GatewayRequest& request);
  // The refusal (code) of a change to a row of the table, when the action
  // the table needs is not granted; nothing when it is allowed.
  std::optional<Reply> RefusedAction(const std::u16string& table, long long code);
  // The entity folder trees' own creates, moves, removals and searches
  // (entity_folder_requests.cpp).
  bool IsEntityFolderPost(const CFrec& asked) const;
  Reply EntityFolderPost(const GatewayRequest& request);
  Reply EntityFolderDelete(const GatewayRequest& request);
  Reply EntityFolderSearch(const GatewayRequest& request);
  // A named table's row of a name; a create of named rows (host_requests.cpp).
  Reply NameLookup(const SimpleKeyTable& table, const CFrec& asked);
  Reply NamedCreate(const SimpleKeyTable& table, const GatewayRequest& request);
  Reply HostMembers(const GatewayRequest& request, bool add);
  Reply HostsInGroup(const GatewayRequest& request);
  // The id of the first row whose name column holds the name (any case).
  std::optional<long long> RowOfName(const std::u16string& table, const std::u16string& column,
                                     const std::u16string& name);
  std::vector<SimpleKeyTable> simpleKeyTables_;
  // An owner's parameter values (step_param_requests.cpp); a post of
  // STEP_PARAMS carries several records.
  Reply StepParamsList(const GatewayRequest& request);
  Reply StepParamsPost(const GatewayRequest& request);
  // An owner's parameter values ("GetSimpleKeyEntity" of TEST_PARAMS with
  // SP_ENTITY), under the lock.
  Reply ParameterValuesList(const CFrec& asked);
  // "GetTestInstancesParametersSummary": a record per test instance of
  // IDS, its ID and its stored values by parameter name.
  Reply TestInstancesParametersSummary(const GatewayRequest& request);
  // The tests' requests (test_requests.cpp).
  Reply TestFetch(const GatewayRequest& request);
  Reply TestPost(const GatewayRequest& request);
  Reply TestDelete(const GatewayRequest& request);
  // The design steps' requests (design_step_requests.cpp).
  Reply DesignStepFetch(const GatewayRequest& request);
  Reply DesignStepPost(const GatewayRequest& request);
  Reply DesignStepDelete(const GatewayRequest& request);
  // Links, traces and version control (link_requests.cpp,
  // trace_requests.cpp, version_requests.cpp).
  Reply LinkList(const GatewayRequest& request);
  Reply LinkPost(const GatewayRequest& request);
  Reply LinkDelete(const GatewayRequest& request);
  Reply TraceList(const GatewayRequest& request);
  Reply TracePost(const GatewayRequest& request);
  Reply TraceDelete(const GatewayRequest& request);
  Reply GraphBuild(const GatewayRequest& request);
  // Defects (bug_requests.cpp).
  Reply BugPost(const PostFunction& post, const GatewayRequest& request);
  Reply BugDelete(const GatewayRequest& request);
  Reply SimilarBugs(const GatewayRequest& request, bool byId);
  std::optional<long long> createdBugId_;
  // Requirement coverage (coverage_requests.cpp).
  Reply CoverageList(const GatewayRequest& request);
  Reply CoverageCover(const GatewayRequest& request);
  Reply CoverageModePost(const GatewayRequest& request);
  Reply CoverageRemove(const GatewayRequest& request);
  Reply CoverageSummary(const GatewayRequest& request, bool byCoverageFilter);
  Reply RepresentativeCoverage(const GatewayRequest& request);
  Reply ReqCoverageSummary(const CFrec& asked);
  std::set<long long> RequirementsBelow(const std::u16string& path);
  bool coverPermitted_ = true;
  bool coverRemovalPermitted_ = true;
  std::map<std::u16string, std::string> richContent_;
  Reply ChangeEntryList(const GatewayRequest& request);
  Reply ChangePost(const GatewayRequest& request, bool entry);
  Reply ChangeDelete(const GatewayRequest& request, bool entry);
  // The requirement tree (req_requests.cpp).
  Reply ReqPost(const PostFunction& post, const GatewayRequest& request);
  Reply ReqDelete(const GatewayRequest& request);
  Reply ReqSummaryStatus(const GatewayRequest& request);
  Reply ReqByStatus(const GatewayRequest& request);
  // The traceability matrix (traceability_requests.cpp).
  Reply MatrixCalculate(const GatewayRequest& request);
  Reply MatrixLinked(const GatewayRequest& request);
  Reply MatrixAllLinked(const GatewayRequest& request);
  // A client's statement (query_requests.cpp).
  Reply Query(const GatewayRequest& request);
  // Test sets (test_set_requests.cpp).
  Reply TestSetList(const GatewayRequest& request);
  Reply TestSetPost(const GatewayRequest& request);
  Reply TestSetDelete(const GatewayRequest& request);
  Reply TestSetPurge(const GatewayRequest& request);
  Reply TestInstancesCheck(const GatewayRequest& request);
  // The folder trees (folder_tree_requests.cpp).
  Reply TreeSearch(const GatewayRequest& request, bool testLab);
  std::u16string InstancesByTestSet(const std::vector<long long>& scope, const std::u16string& pattern, bool matchCase,
                                    bool exact);
  Reply TestSetFolderMetaData(const GatewayRequest& request);
  Reply ConvertToTestSet(const GatewayRequest& request);
  // Test instances (test_instance_requests.cpp).
  Reply TestInstanceFetch(const GatewayRequest& request);
  Reply TestInstancePost(const GatewayRequest& request);
  Reply TestInstanceDelete(const GatewayRequest& request);
  Reply TestInstanceXml(const GatewayRequest& request);
  Reply TestConfigFromInstance(const GatewayRequest& request);
  Reply ResetInstancesParameters(const GatewayRequest& request);
  // Runs (run_requests.cpp).
  Reply RunFetch(const GatewayRequest& request);
  Reply RunPost(const GatewayRequest& request);
  Reply RunDelete(const GatewayRequest& request);
  Reply RunCopyDesignSteps(const GatewayRequest& request);
  Reply RunCopyStepsToTest(const GatewayRequest& request);
  Reply RunSetStepParams(const GatewayRequest& request);
  // Run steps (step_requests.cpp).
  Reply RunStepFetch(const GatewayRequest& request);
  Reply RunStepPost(const GatewayRequest& request);
  Reply MoveFlowRows(const GatewayRequest& request);
  Reply PrecedingFlowParams(const GatewayRequest& request);
  Reply RunStepDelete(const GatewayRequest& request);
  // Asset relations (asset_requests.cpp), under the lock.
  Reply AssetRelations(const GatewayRequest& request);
  Reply ContainsAssetRelations(const GatewayRequest& request);
  Reply DeleteAssetRelations(const GatewayRequest& request);
  std::u16string downloadFilterInfo_;
  std::u16string downloadXml_;
  // Version stamps (result_requests.cpp).
  Reply VersionStampUpdate(const GatewayRequest& request);
  // The answer's records with the planning test's and configuration's
  // fields added to each instance's FIELDS, as the names asked for say.
  std::u16string WithRelatedFields(const std::u16string& answer, const CFrec& asked);
  const VersionedTable& VersionedTableOf(const CFrec& asked) const;
  Reply CheckedOutCount(const GatewayRequest& request);
  Reply VersionChange(const std::u16string& operation, const GatewayRequest& request);
  // The test's own version control (vcs_requests.cpp), under the lock.
  Reply TestVersionRequest(const std::u16string& operation, const CFrec& asked);
  void WriteVcsInfo(const VersionedTable& table, long long id);
  std::u16string VcsFieldsAnswer(const VersionedTable& table, long long id);
  std::u16string VersionList(const VersionedTable& table, const CFrec& asked);
  KeptVersion* LastVersionOf(const std::u16string& table, long long id);
  void CheckIn(const VersionedTable& table, long long id, const std::u16string& comments,
               const std::u16string& name = {});
  void CheckOutRow(const std::u16string& table, long long id, const std::u16string& user);
  std::vector<VersionedTable> versionedTables_;
  std::vector<KeptVersion> versions_;
  bool forceUndoPermitted_ = false;
  std::u16string deleteFilter_;
  // Baselines (baseline_requests.cpp), under the lock.
  Reply CaptureBaseline(const GatewayRequest& request);
  Reply BaselineIds(const GatewayRequest& request);
  // NotFound when the request names a baseline the store does not hold.
  void CheckBaselineNamed(const CFrec& asked);
  struct BaselineContent {
    long long baseline;
    std::u16string table;
    long long entity;
    long version;
  };
  bool baselinesServed_ = false;
  bool capturePermitted_ = true;
  long long nextTaskId_ = 501;
  std::vector<BaselineContent> baselineContents_;
  // The RELATED_DATA value of the entity when the request asks for it and
  // its table has related data; none otherwise. Under the lock.
  std::optional<std::u16string> RelatedDataOf(const std::u16string& table, long long id, const CFrec& asked);
  std::vector<RelatedDataTable> relatedTables_;
  // Attachments (attachment_requests.cpp), under the lock.
  Reply AttachmentFetch(const GatewayRequest& request, bool history);
  Reply AttachmentCreate(const GatewayRequest& request);
  Reply AttachmentRename(const GatewayRequest& request);
  Reply AttachmentDelete(const GatewayRequest& request);
  Reply AttachmentToResource(const GatewayRequest& request);
  std::u16string attachmentNewName_;
  // The audit trail (audit_requests.cpp), under the lock.
  Reply AuditInfo(const GatewayRequest& request);
  Reply AuditPropertyInfo(const GatewayRequest& request);
  Reply AuditAdd(const GatewayRequest& request, bool property);
  Reply AuditUpdate(const GatewayRequest& request);
  Reply AuditClear(const GatewayRequest& request);
  // The old values of the columns a post changes, and the action that
  // records them once changed; nothing while the trail is not declared.
  std::vector<std::pair<std::u16string, std::u16string>> AuditedBefore(
      const std::u16string& table, long long id, const std::vector<std::pair<std::u16string, std::u16string>>& changes);
  void WriteAudit(const std::u16string& table, long long id,
                  const std::vector<std::pair<std::u16string, std::u16string>>& before,
                  const std::vector<std::pair<std::u16string, std::u16string>>& after);
  std::vector<std::pair<long long, std::u16string>> resourceNames_;

  // The user a lock request is made as.
  RowLock LockUser(const GatewayRequest& request) const;

  ProjectStore& store_;
  const RowLock user_;
  std::function<std::optional<RowLock>(long long session)> lockUserOf_;
  const long lockTimeOut_;
  std::mutex lock_;
  std::u16string pasteDomain_, pasteDatabase_;  // under lock_; empty: not named
  std::optional<std::set<std::u16string>> grantedActions_;  // under lock_; none: not checked
};

// The test sets of these test-lab folders moved to -2 ("Unattached"), or
// deleted, as a removal of the folders asks (folder_tree_requests.cpp).
void MoveOrDeleteTestSetsOf(ProjectStore& store, const std::vector<long long>& folders, bool deleteThem);
// A removal of test-plan folders as a server makes it: the folders below
// them go too, and the tests of all of them are deleted or moved to -2
// ("Unattached") as TESTS ("Y" or "N") asks (folder_tree_requests.cpp).
void RemoveTestFolderContent(ProjectStore& store, const std::vector<long long>& folders, bool deleteTests);

// The bytes of the traceability matrix's export template the server sends.
inline constexpr std::string_view kTraceabilityTemplate = "PK\x03\x04 traceability matrix export template";

// The server's errors for a request it cannot read and for an object it
// does not hold, as the client receives them.
inline constexpr long long kBadRequestError = static_cast<long long>(static_cast<int>(0x80040000u + 1002));
inline constexpr long long kLockedByOtherError = static_cast<long long>(static_cast<int>(0x80040000u + 10720));
inline constexpr long long kPasteSourceRefused = static_cast<long long>(static_cast<int>(0x80040000u + 1591));
inline constexpr long long kNoSuchObjectError = static_cast<long long>(static_cast<int>(0x80040000u + 10750));

}  // namespace qv::gateway
