/*
 * Sets up and takes down a sample project of libraries, folders, parts, baselines and comparisons,
 * and gives tests short helpers for reading and writing it through the client's COM interfaces.
 * One pair of table lists drives the field rows the client sees, the tables in the store and the
 * tables the gateway serves, so the three agree on columns. SetUp registers the client's factories
 * and fills the store before it opens the project, because the login needs both sides ready. Tests
 * then change permissions with Grant, get factories from an owner or from the connection, and read
 * what was sent with Sent. TearDown disconnects first and then undoes the registrations in
 * reverse.
 */
#include "tests/client/entities/libraries/support/libraries_fixture.h"

#include "client/core/module/module_settings.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/baseline_roots/baseline_root_factory.h"
#include "client/entities/libraries/baselines/baseline_factory.h"
#include "client/entities/libraries/comparison_nodes/comparison_node_factory.h"
#include "client/entities/libraries/comparisons/comparison_factory.h"
#include "client/entities/libraries/content/content_factories.h"
#include "client/entities/libraries/cross_project/cross_project_api.h"
#include "client/entities/libraries/environments/environment.h"
#include "client/entities/libraries/libraries/library_factory.h"
#include "client/entities/libraries/library_folders/library_folder_factory.h"
#include "client/entities/libraries/library_parts/library_part_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/bstr.h"
#include "client/core/entities/entity_key.h"
#include "platform/text/utf.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/gateway/sample_project/sample_libraries.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

// The group that alice is put in during SetUp. Grant permits an action by naming this group, so an
// action with an empty group list is denied to her by these settings.
constexpr LONG kAlicesGroup = 3;

// The libraries' tables as the sample project declares them, with the
// environments, the imported libraries' LIB_CFR_ columns, the library parts,
// the baselines' roots and the content parts besides.
const std::vector<gateway::LibraryTable>& Tables() {
  // Built on the first call and shared after that. LibraryFieldRows and SetUp both walk this list,
  // so a column added here gets its field row and its place in the store together. An entry ends
  // with its parent column and its parent type column. CONTENT_PARTS fills both because its
  // holders live in different tables, while LIBRARIES needs just the parent id.
  static const std::vector<gateway::LibraryTable> tables{
      {u"ENVIRONMENTS", u"ENV_ID", {{u"ENV_NAME", ColumnType::kText}}, u"", u""},
      gateway::ContentDefinitionsTable(),
      gateway::ContentRootsTable(),
      gateway::LibraryFoldersTable(),
      {u"LIBRARIES",
       u"LIB_ID",
       {{u"LIB_NAME", ColumnType::kText},
        {u"LIB_PARENT_ID", ColumnType::kNumber},
        {u"LIB_TYPE", ColumnType::kNumber},
        {u"LIB_CREATED_BY", ColumnType::kText},
        {u"LIB_CREATION_DATE", ColumnType::kText},
        {u"LIB_VER_STAMP", ColumnType::kNumber},
        {u"LIB_CFR_DOMAIN_NAME", ColumnType::kText},
        {u"LIB_CFR_PROJECT_NAME", ColumnType::kText},
        {u"LIB_CFR_LIBRARY_ORIGNAME", ColumnType::kText},
        {u"LIB_CFR_LIBRARY_ID", ColumnType::kNumber},
        {u"LIB_CFR_BASELINE_ORIGNAME", ColumnType::kText},
        {u"LIB_CFR_BASELINE_ID", ColumnType::kNumber}},
       u"LIB_PARENT_ID",
       u""},
      {u"LIBRARY_PARTS_DEFS",
       u"LIBPRT_ID",
       {{u"LIBPRT_NAME", ColumnType::kText},
        {u"LIBPRT_LIB_ID", ColumnType::kNumber},
        {u"LIBPRT_ROOT_ENTITY", ColumnType::kText},
        {u"LIBPRT_ROOT_KEY", ColumnType::kText},
        {u"LIBPRT_ROOT_FILTER", ColumnType::kText},
        {u"LIBPRT_ASSIGNED_ROOT_KEY", ColumnType::kText},
        {u"LIBPRT_VER_STAMP", ColumnType::kNumber}},
       u"LIBPRT_LIB_ID",
       u""},
      gateway::BaselinesTable(),
      {u"BASELINE_ROOTS",
       u"BLR_ID",
       {{u"BLR_BL_ID", ColumnType::kNumber},
        {u"BLR_NAME", ColumnType::kText},
        {u"BLR_ROOT_ENTITY", ColumnType::kText},
        {u"BLR_ROOT_KEY", ColumnType::kText},
        {u"BLR_ROOT_FILTER", ColumnType::kText},
        {u"BLR_IS_OBSOLETE", ColumnType::kText},
        {u"BLR_VER_STAMP", ColumnType::kNumber}},
       u"BLR_BL_ID",
       u""},
      {u"CONTENT_PARTS",
       u"CP_ID",
       {{u"CP_NAME", ColumnType::kText},
        {u"CP_HOLDER_ID", ColumnType::kNumber},
        {u"CP_HOLDER_TYPE", ColumnType::kText},
        {u"CP_ENTITY_TYPE", ColumnType::kText},
        {u"CP_FILTER_DATA", ColumnType::kText},
        {u"CP_VER_STAMP", ColumnType::kNumber}},
       u"CP_HOLDER_ID",
       u"CP_HOLDER_TYPE"},
  };
  return tables;
}

// The comparisons' tables as the gateway declares them.
const std::vector<gateway::TableSchema>& ComparisonTables() {
  // Kept apart from Tables() because these are already store schemas: SetUp adds them to the store
  // as they are and serves them by their owner column, with no parent type column.
  static const std::vector<gateway::TableSchema> tables{gateway::ComparisonSchema(), gateway::ComparisonNodeSchema()};
  return tables;
}

// Gives one field row for each column of the tables above. The key column is named apart from the
// other columns, so it needs a row of its own: LIBRARY_PARTS_DEFS, with a key and seven columns,
// yields eight rows.
std::vector<std::vector<CBstr>> LibraryFieldRows() {
  const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  std::vector<std::vector<CBstr>> rows;
  // The comparisons' nodes are found by filters on their columns.
  const Properties filtered{
      {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}};
  for (const gateway::TableSchema& table : ComparisonTables()) {
    rows.push_back(Field(table.keyColumn.c_str(), table.name.c_str(), filtered));
    for (const auto& [column, type] : table.columns) {
      rows.push_back(Field(column.c_str(), table.name.c_str(), filtered));
    }
  }
  for (const gateway::LibraryTable& table : Tables()) {
    rows.push_back(Field(table.key, table.name, plain));
    for (const auto& [column, type] : table.columns) {
      // COD_BASELINE_ID is held back here because it gets its own row below, with an edit style
      // and not marked as a system field. Without this check the column would be described twice,
      // in two different ways.
      if (column != u"COD_BASELINE_ID") rows.push_back(Field(column.c_str(), table.name, plain));
    }
  }
  // A field whose values are baselines picked from the library tree.
  rows.push_back(Field(u"COD_BASELINE_ID", u"CONTENT_DEFINITIONS",
                       {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                        {u"SF_EDIT_STYLE", u"BaselineSingleTreeCombo"}}));
  return rows;
}

}  // namespace

void LibrariesAtTheGateway::SetUp() {
  // A fatal failure inside a called function ends just that function, so the macro is what makes
  // SetUp stop here as well.
  ASSERT_NO_FATAL_FAILURE(LoadTransport());
  // The table that was in force is kept so that TearDown can put it back for the tests that
  // follow.
  previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
  customization_->rows = LibraryFieldRows();
  customization_->userGroups[u"alice"] = {kAlicesGroup};
  // Starts with nothing permitted, but with the library actions known by name. The request
  // handlers don't exist yet, so this call just records the empty set, which is handed to them
  // further down.
  Grant({});
  // The maker shares this customization object and does not get a snapshot of it, so a later Grant
  // changes what it holds too.
  maker_->customization = customization_;
  InstallProjectServiceMaker(maker_);
  InstallSystemFields();
  InstallFieldObjectCreator();
  RegisterFactoryClasses();
  RegisterEnvironmentFactory();
  RegisterContentFactories();
  RegisterLibraryFolderFactory();
  RegisterLibraryFactory();
  RegisterLibraryPartFactory();
  RegisterBaselineFactory();
  RegisterBaselineRootFactory();
  RegisterComparisonFactory();
  RegisterComparisonNodeFactory();
  InstallCrossProjectAPI();

  // Pairs each stored table with the columns that lead to its parent, so that the gateway can
  // answer for it.
  std::vector<gateway::SimpleKeyTable> served;
  for (const gateway::LibraryTable& table : Tables()) {
    store_.AddTable({table.name, table.key, table.columns, table.parent, u""});
    served.push_back({table.name, table.parent, table.parentType});
  }
  for (const gateway::TableSchema& table : ComparisonTables()) {
    store_.AddTable(table);
    served.push_back({table.name, table.ownerColumn, u""});
  }
  store_.Insert(u"ENVIRONMENTS", 1, {{u"ENV_NAME", u"Staging"}});
  store_.Insert(u"ENVIRONMENTS", 2, {{u"ENV_NAME", u"Production"}});
  store_.Insert(u"CONTENT_DEFINITIONS", 1,
                {{u"COD_NAME", u"Scope 5"}, {u"COD_PARENT_ID", u"5"}, {u"COD_PARENT_TYPE", u"KDW_SCOPE_ITEM"},
                 {u"COD_AUTOCOMPLETE_TYPE", u"4"}, {u"COD_VER_STAMP", u"1"}});
  store_.Insert(u"CONTENT_DEFINITIONS", 2,
                {{u"COD_NAME", u"Scope 6"}, {u"COD_PARENT_ID", u"6"}, {u"COD_PARENT_TYPE", u"KDW_SCOPE_ITEM"},
                 {u"COD_AUTOCOMPLETE_TYPE", u"0"}, {u"COD_VER_STAMP", u"1"}});
  store_.Insert(u"CONTENT_ROOTS", 1,
                {{u"CRT_NAME", u"Tests"}, {u"CRT_CONTENT_ID", u"1"}, {u"CRT_ROOT_ENTITY_ID", u"2"},
                 {u"CRT_ROOT_ENTITY_TYPE", u"TEST_FOLDER"}, {u"CRT_VER_STAMP", u"1"}});
  store_.Insert(u"CONTENT_ROOTS", 2,
                {{u"CRT_NAME", u"Reqs"}, {u"CRT_CONTENT_ID", u"2"}, {u"CRT_ROOT_ENTITY_ID", u"7"},
                 {u"CRT_ROOT_ENTITY_TYPE", u"REQ"}, {u"CRT_VER_STAMP", u"1"}});
  // A holder is found by id and table name together. The id alone is not enough: part 3 below is
  // held by release 4, while a library and a folder also have the id 4.
  const auto part = [&](long long id, const char16_t* name, const char16_t* holder, const char16_t* holderType) {
    store_.Insert(u"CONTENT_PARTS", id,
                  {{u"CP_NAME", name}, {u"CP_HOLDER_ID", holder}, {u"CP_HOLDER_TYPE", holderType},
                   {u"CP_ENTITY_TYPE", u"BUG"}, {u"CP_FILTER_DATA", u"[Filter]{BG_STATUS:Open}"},
                   {u"CP_VER_STAMP", u"1"}});
  };
  const auto folder = [&](long long id, const char16_t* name, const char16_t* parent) {
    store_.Insert(u"LIBRARY_FOLDERS", id, {{u"LIBFOL_NAME", name}, {u"LIBFOL_PARENT_ID", parent}, {u"LIBFOL_VER_STAMP", u"1"}});
  };
  // Folder 1 is the root, under parent 0. B and A hang below it and C below B, so the ancestors of
  // folder 4 are 2 and then 1. B has a lower id than A, so sorting by id and sorting by name give
  // different orders.
  folder(1, u"Libraries", u"0");
  folder(2, u"B", u"1");
  folder(3, u"A", u"1");
  folder(4, u"C", u"2");
  const auto library = [&](long long id, const char16_t* name, const char16_t* parent) {
    store_.Insert(u"LIBRARIES", id,
                  {{u"LIB_NAME", name}, {u"LIB_PARENT_ID", parent}, {u"LIB_TYPE", u"2"}, {u"LIB_CREATED_BY", u"alice"},
                   {u"LIB_CREATION_DATE", u"2026-12-01 10:00:00"}, {u"LIB_VER_STAMP", u"1"}});
  };
  // Zeta comes before Alpha by id but after it by name, again so that the two orders differ. Both
  // are in the root folder, and Beta is in folder B. The LIB_CFR_ columns are left out of these
  // rows.
  library(3, u"Zeta", u"1");
  library(4, u"Alpha", u"1");
  library(5, u"Beta", u"2");
  const auto libraryPart = [&](long long id, const char16_t* name, const char16_t* library) {
    store_.Insert(u"LIBRARY_PARTS_DEFS", id,
                  {{u"LIBPRT_NAME", name}, {u"LIBPRT_LIB_ID", library}, {u"LIBPRT_ROOT_ENTITY", u"TEST_FOLDER"},
                   {u"LIBPRT_ROOT_KEY", u"2"}, {u"LIBPRT_VER_STAMP", u"1"}});
  };
  libraryPart(1, u"Flows", u"4");
  libraryPart(2, u"Checks", u"4");
  // Names library 0, which is not in the store, so this part belongs to no library here.
  libraryPart(3, u"Loose", u"0");
  const auto baseline = [&](long long id, const char16_t* name, const char16_t* library) {
    store_.Insert(u"BASELINES", id,
                  {{u"BL_NAME", name}, {u"BL_LIB_ID", library}, {u"BL_CAPTURE_STATE", u"0"},
                   {u"BL_CREATED_BY", u"alice"}, {u"BL_CREATION_DATE", u"2026-12-02 09:30:00"},
                   {u"BL_VER_STAMP", u"1"}});
  };
  // Both baselines belong to library 4, Alpha; Zeta and Beta have none.
  baseline(7, u"Sprint", u"4");
  baseline(8, u"Release", u"4");
  const auto root = [&](long long id, const char16_t* name, const char16_t* baselineId, const char16_t* obsolete) {
    store_.Insert(u"BASELINE_ROOTS", id,
                  {{u"BLR_NAME", name}, {u"BLR_BL_ID", baselineId}, {u"BLR_ROOT_ENTITY", u"TEST_FOLDER"},
                   {u"BLR_ROOT_KEY", u"2"}, {u"BLR_IS_OBSOLETE", obsolete}, {u"BLR_VER_STAMP", u"1"}});
  };
  // The flag appears as N, y and Y, so code that compares it with a capital Y alone would treat
  // root 2 differently from root 3.
  root(1, u"Tests", u"7", u"N");
  root(2, u"Old tests", u"7", u"y");
  root(3, u"Reqs", u"8", u"Y");
  part(1, u"Open bugs", u"1", u"CONTENT_DEFINITIONS");
  part(2, u"Lib tests", u"3", u"LIBRARIES");
  part(3, u"Stray", u"4", u"RELEASES");

  project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                      std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
  requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                        gateway::RowLock{u"alice", u"alice-pc"});
  requests_->ServeSimpleKeyTables(gateway_, served);
  // Passes on the permissions recorded by the earlier Grant call, which ran before this object
  // existed.
  requests_->GrantActions(granted_);
  requests_->ServeAncestors(gateway_, {{u"LIBRARY_FOLDERS", u"LIBFOL_PARENT_ID"}});
  requests_->ServeBaselines(gateway_);
  sharing_ = std::make_unique<gateway::LibrarySharingRequests>(gateway_, store_, std::u16string(gateway::SampleProject::kDomain),
                                                               std::u16string(gateway::SampleProject::kProject));
  // Runs when the rows and the request handlers are in place but the project is not yet open, so
  // changes made here are already there at login.
  BeforeOpeningProject();
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
  // Opening the project sends requests of its own. They are dropped from view so that Sent reports
  // what the test itself causes.
  ForgetSent();
}

// The test framework runs this even when SetUp stopped early, which is why the connection is
// checked before use.
void LibrariesAtTheGateway::TearDown() {
  if (connection_) {
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
  }
  // The gateway stops before the objects that answer its requests are destroyed, so that no
  // request can reach one that is gone.
  gateway_.Stop();
  sharing_.reset();
  requests_.reset();
  project_.reset();
  // From here the registrations are undone in the reverse of the order in which SetUp made them.
  RemoveCrossProjectAPI();
  UnregisterComparisonNodeFactory();
  UnregisterComparisonFactory();
  UnregisterBaselineRootFactory();
  UnregisterBaselineFactory();
  UnregisterLibraryPartFactory();
  UnregisterLibraryFactory();
  UnregisterLibraryFolderFactory();
  UnregisterContentFactories();
  UnregisterEnvironmentFactory();
  UnregisterFactoryClasses();
  InstallProjectServiceMaker(nullptr);
  SetObjectTypeTable(previousTypes_);
  // COM is left last, after the connection has been released, because interface pointers must not
  // be used once the thread has left it.
  CoUninitialize();
}

// Replaces the earlier permissions and does not add to them: Grant({u"ac_compare"}) followed by
// Grant({u"ac_sync_library"}) leaves only the second permitted. Client and server must agree, so
// both are updated here.
void LibrariesAtTheGateway::Grant(std::initializer_list<const char16_t*> actions) {
  // The group lists are emptied but the entries stay, so an action that is no longer permitted is
  // still a known one.
  for (auto& [name, action] : customization_->actions) action.permitted.clear();
  for (const char16_t* name : actions) customization_->actions[name].permitted = {kAlicesGroup};
  // The server answers from the same permissions.
  granted_ = std::set<std::u16string>(actions.begin(), actions.end());
  if (requests_) requests_->GrantActions(granted_);
  // try_emplace adds an entry only where there is none, so an action granted above keeps its
  // group. The others become known actions that no group is permitted.
  customization_->actions.try_emplace(u"ac_manage_release_si");
  customization_->actions.try_emplace(u"ac_capture_baseline");
  for (const char16_t* action : {u"ac_compare", u"ac_import_library", u"ac_sync_library"}) {
    customization_->actions.try_emplace(action);
  }
}

// Returns the records sent to one server function since the point marked by seen_, in the order
// they were sent, each as its name and value pairs. The result is empty when the function was not
// called.
std::vector<Entries> LibrariesAtTheGateway::Sent(std::u16string_view function) {
  std::vector<Entries> sent;
  const auto& requests = gateway_.Log().Requests();
  for (std::size_t i = seen_; i < requests.size(); ++i) {
    const gateway::GatewayRequest& request = requests[i];
    // A logged request may carry no call at all, so that is tested before the function name is
    // read.
    if (!request.call || request.call->function != function) continue;
    CFrec record(CBstr(request.call->TextInput(0)));
    // The record has to be read before its count and entries are asked for.
    record.ReadRecord();
    Entries entries;
    for (int k = 0; k < record.GetCount(); ++k) {
      entries.emplace_back(record.GetNameAt(k).Str(), record.GetValueAt(k).Str());
    }
    sent.push_back(std::move(entries));
  }
  return sent;
}

// Makes the factory for the children of one owner, such as the parts of library 4. The owner's
// type number is turned into its table name, which goes into the key with the domain, project and
// id. The result is null when the type is unknown or the factory can't be made, so callers should
// check it.
CComPtr<IBaseFactory> LibrariesAtTheGateway::OwnedFactory(const char16_t* factoryClass, LONG ownerType, LONG ownerId) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* owner = types ? types->FindByNumber(ownerType) : nullptr;
  if (!owner) return {};
  const CBstr key = CExtensibleID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject),
                                  ownerId, owner->tableName)
                        .ToString();
  CComPtr<IDispatch> made;
  if (FAILED(CreateOwnedChildFactory(factoryClass, ownerType, key, false, connectionObject_->Link(),
                                     &made)) ||
      !made) {
    return {};
  }
  CComPtr<IBaseFactory> factory;
  // The result is not checked because a failed query leaves the pointer null, and null is what the
  // caller then gets.
  made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
  return factory;
}

// Takes the connection's getter as a member pointer, so one helper serves each getter of this
// shape. It returns null on failure, as OwnedFactory does.
CComPtr<IBaseFactory> LibrariesAtTheGateway::ConnectionFactory(HRESULT (IQvConnection13::*getter)(IDispatch**)) {
  CComPtr<IDispatch> made;
  if (FAILED((connection_.get()->*getter)(&made)) || !made) return {};
  CComPtr<IBaseFactory> factory;
  made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
  return factory;
}

std::vector<LONG> LibrariesAtTheGateway::ListIds(IBaseFactory* factory, const char16_t* filter) {
  std::vector<LONG> ids;
  CComPtr<IList> list;
  BSTR text = qv::AllocBstr(filter);
  // A null factory is turned into an error code, so it shows up as a failed check below and does
  // not crash the test.
  const HRESULT hr = factory ? factory->NewList(text, &list) : E_POINTER;
  SysFreeString(text);
  // The check is not fatal: the test goes on, with an empty result if there is no list. The error
  // description is taken only when the check fails, because the message is not evaluated
  // otherwise.
  EXPECT_EQ(hr, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  return list ? IdsOf(list.get()) : ids;
}

// Reads a field as text. A null item or a failed read gives "(failed)", so a test can tell an
// error from a field that is empty.
std::u16string FieldText(IBaseField* item, const char16_t* field) {
  BSTR name = qv::AllocBstr(field);
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = item ? item->get_Field(name, &value) : E_POINTER;
  SysFreeString(name);
  // The text is copied into a string of its own before the variant that holds it is cleared.
  const std::u16string text = SUCCEEDED(hr) ? std::u16string(CBstr(value).View()) : u"(failed)";
  VariantClear(&value);
  return text;
}

// Writes a field as text and returns the result for the caller to check. Unlike FieldText, it
// needs an item that is not null.
HRESULT PutFieldText(IBaseField* item, const char16_t* field, const char16_t* value) {
  BSTR name = qv::AllocBstr(field);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = qv::AllocBstr(value);
  const HRESULT hr = item->put_Field(name, text);
  // Clearing the variant also frees the string inside it, so only the name is left to be freed by
  // hand.
  VariantClear(&text);
  SysFreeString(name);
  return hr;
}

// Takes over a string that a COM call handed out: it copies the text and frees the original, which
// the caller must not use or free again.
std::u16string Taken(BSTR text) {
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

}  // namespace qv::testing
