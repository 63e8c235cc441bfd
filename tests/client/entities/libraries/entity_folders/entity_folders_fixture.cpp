/*
 * Sets up a project with a small folder tree behind a test gateway, logs a connection in to it,
 * and gives tests short ways to read folders and sent requests. SetUp first registers the client's
 * factories and services, then fills the store, then puts the project and its tables on the
 * gateway, and connects last. TearDown closes the connection while the gateway still runs and then
 * takes the registrations back. The helpers go from a connection to a tree manager, from there to
 * a node, and from the node to its name, path or sub-folders. A failed read comes back as an empty
 * pointer or a marker text, so it surfaces in the test's own comparison.
 */
#include "tests/client/entities/libraries/entity_folders/entity_folders_fixture.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/module/module_settings.h"
#include "client/core/factories/extension_services.h"
#include "client/entities/libraries/entity_folders/tree_manager.h"
#include "client/framework/extensions/extension_service_provider.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/stub_factories/stub_factory.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/gateway/entity_requests/entity_folder_tables.h"

#include <map>
#include <string>

namespace qv::testing {
namespace {

// The folder tables' fields: the columns a list of sub-folders reads are
// system fields; the description is a user field.
std::vector<std::vector<CBstr>> FolderFieldRows() {
  std::vector<std::vector<CBstr>> rows;
  // Every field is active and not virtual; the system flag is all that varies.
  const auto add = [&rows](const char16_t* column, const char16_t* table, const char16_t* system) {
    rows.push_back(Field(column, table, {{u"SF_IS_SYSTEM", system}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
  };
  for (const char16_t* column : {u"AEF_ITEM_ID", u"AEF_ITEM_NAME", u"AEF_FATHER_ID", u"AEF_NO_OF_SONS",
                                 u"AEF_VIEW_ORDER", u"AEF_VER_STAMP", u"AEF_ATTACHMENT"}) {
    add(column, u"APPLICATION_ENTITY_FOLDER", u"Y");
  }
  add(u"AEF_ITEM_PATH", u"APPLICATION_ENTITY_FOLDER", u"Y");
  add(u"AEF_DESCR", u"APPLICATION_ENTITY_FOLDER", u"N");
  for (const char16_t* column : {u"TRS_TRANSACTION_ID", u"TRS_NAME", u"TRS_FOLDER_ID", u"TRS_VER_STAMP"}) {
    add(column, u"TRANSACTIONS", u"Y");
  }
  for (const char16_t* column : {u"CIT_CEF_ITEM_ID", u"CIT_CEF_ITEM_NAME", u"CIT_CEF_FATHER_ID",
                                 u"CIT_CEF_NO_OF_SONS"}) {
    add(column, u"CHANGE_ENTITY_FOLDER", u"Y");
  }
  return rows;
}

// The server's path of each folder, from its fathers (a folder whose
// fathers loop or are missing is found by no path).
std::map<long long, std::u16string> g_paths;

// Stores one folder and works out its path from its father's, so a father has to be inserted
// before its sons. Folder 3 under 2 builds on the path of 2, which builds on that of 1. A father
// not in g_paths yet, such as 0, -2 or 99, makes the path start from "A". The number of sons is
// stored as given and not counted, so it must be kept in step by hand.
void InsertFolder(gateway::ProjectStore& store, long long id, const char16_t* name, const char16_t* father,
                  const char16_t* sons, const char16_t* description = u"") {
  // Narrows the text character by character, which suits digits and a minus sign: u"-2" becomes
  // -2. std::stoll throws on text that does not start with a number.
  const long long above = std::stoll(std::string(father, father + std::char_traits<char16_t>::length(father)));
  const auto known = g_paths.find(above);
  g_paths[id] = gateway::EntityFolderPath(known != g_paths.end() ? known->second : u"A", id);
  store.Insert(u"APPLICATION_ENTITY_FOLDER", id,
               {{u"AEF_ITEM_NAME", name},
                {u"AEF_ITEM_PATH", g_paths[id]},
                {u"AEF_FATHER_ID", father},
                {u"AEF_NO_OF_SONS", sons},
                {u"AEF_DESCR", description},
                {u"AEF_VIEW_ORDER", u"1"},
                {u"AEF_VER_STAMP", u"1"},
                {u"AEF_ATTACHMENT", u"N"}});
}

}  // namespace

void EntityFoldersAtTheGateway::SetUp() {
  ASSERT_NO_FATAL_FAILURE(LoadTransport());
  // Kept before the next line installs another object type manager, so that TearDown can put the
  // earlier table back.
  previousTypes_ = ObjectTypeTable();
  InstallObjectTypeManager();
  customization_->rows = FolderFieldRows();
  maker_->customization = customization_;
  InstallProjectServiceMaker(maker_);
  InstallSystemFields();
  entity_folders::InstallEntityFolderTreeManagers();
  RegisterFactoryClasses();
  RegisterStubFactoryClasses();
  SetExtensionServiceProviderCreator(&CExtensionServiceProvider::Create);
  // The map outlives a single test. Without this, folder 7 would find the path that its father 8
  // got in the previous test, and its own path would depend on which tests ran before.
  g_paths.clear();

  store_.AddTable(gateway::ApplicationEntityFolderSchema());
  store_.AddTable(gateway::ChangeEntityFolderSchema());
  // Alpha (1) holds beta (2) and Delta (4), beta holds Gamma (3), and Zeta (6) stands beside Alpha
  // under father 0. The others lie outside that tree: Stray (5) has father -2, Loop (7) and Back
  // (8) are each other's father, and Orphan (9) names a father 99 that has no row.
  InsertFolder(store_, 1, u"Alpha", u"0", u"2", u"the first");
  InsertFolder(store_, 2, u"beta", u"1", u"1");
  InsertFolder(store_, 3, u"Gamma", u"2", u"0", u"deep");
  InsertFolder(store_, 4, u"Delta", u"1", u"0");
  InsertFolder(store_, 5, u"Stray", u"-2", u"0");
  InsertFolder(store_, 6, u"Zeta", u"0", u"0");
  InsertFolder(store_, 7, u"Loop", u"8", u"0");
  InsertFolder(store_, 8, u"Back", u"7", u"0");
  InsertFolder(store_, 9, u"Orphan", u"99", u"0");
  store_.AddTable(gateway::ApplicationEntitySchema());
  // One entity lies directly in Alpha, one in Gamma two levels below it, one in Zeta, and one
  // under -2 outside the tree. Three names contain "invoice", in differing case, so a search by
  // name and a search by folder give different results.
  const struct {
    long long id;
    const char16_t* name;
    const char16_t* folder;
  } entities[] = {{1, u"Invoice", u"1"}, {2, u"Invoice copy", u"3"}, {3, u"Payment", u"6"}, {4, u"Stray invoice", u"-2"}};
  for (const auto& entity : entities) {
    store_.Insert(u"TRANSACTIONS", entity.id,
                  {{u"TRS_NAME", entity.name}, {u"TRS_FOLDER_ID", entity.folder}, {u"TRS_VER_STAMP", u"1"}});
  }
  store_.Insert(u"CHANGE_ENTITY_FOLDER", 1,
                {{u"CIT_CEF_ITEM_NAME", u"Changes"}, {u"CIT_CEF_FATHER_ID", u"0"}, {u"CIT_CEF_NO_OF_SONS", u"0"}});

  project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                      std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
  requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                        gateway::RowLock{u"alice", u"alice-pc"});
  requests_->ServeSimpleKeyTables(gateway_, {{u"APPLICATION_ENTITY_FOLDER", u"AEF_FATHER_ID", u"", 2},
                                             {u"CHANGE_ENTITY_FOLDER", u"CIT_CEF_FATHER_ID", u"", 1},
                                             {u"TRANSACTIONS", u"", u""}});
  // Connecting comes last, when the gateway already has the project and the tables it is to serve.
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
}

void EntityFoldersAtTheGateway::TearDown() {
  // The connection is still empty if SetUp stopped before the login. Otherwise it is closed first,
  // while the gateway can still answer it.
  if (connection_) {
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
  }
  requests_.reset();
  gateway_.Stop();
  project_.reset();
  for (const char16_t* manager : {u"CApplicationEntityTreeManager", u"CChangeEntityTreeManager"}) {
    // An empty creator takes the place of the one registered for each of the two tree managers, so
    // none stays behind for later tests.
    RegisterConnectionObjectCreator(manager, {});
  }
  SetExtensionServiceProviderCreator(nullptr);
  UnregisterStubFactoryClasses();
  UnregisterFactoryClasses();
  InstallProjectServiceMaker(nullptr);
  SetObjectTypeTable(previousTypes_);
  CoUninitialize();
}

CFrec FirstRecordOf(const std::u16string& text) {
  CFrec record{CBstr(text)};
  record.ReadRecord();
  return record;
}

std::vector<std::u16string> ItemNamesOf(const CFrec& record) {
  std::vector<std::u16string> names;
  for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
  return names;
}

// Gives the first text input of each logged call to the function, in the order of the log. A
// request without a decoded call is skipped, and that check must come before call is dereferenced.
std::vector<std::u16string> EntityFoldersAtTheGateway::Sent(std::u16string_view function) {
  std::vector<std::u16string> sent;
  for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
    if (request.call && request.call->function == function) sent.push_back(request.call->TextInput(0));
  }
  return sent;
}

CComPtr<IBaseHierarchyTreeManager> EntityFoldersAtTheGateway::Manager(IQvConnection13* connection,
                                                                     bool application) {
  CComPtr<IDispatch> made;
  const HRESULT hr = application ? connection->get_ApplicationEntityTreeManager(&made)
                                 : connection->get_ChangeEntityTreeManager(&made);
  CComPtr<IBaseHierarchyTreeManager> manager;
  // A getter that fails or yields nothing leads to an empty pointer, so a test can check for a
  // missing manager without handling the HRESULT.
  if (SUCCEEDED(hr) && made) {
    made->QueryInterface(IID_IBaseHierarchyTreeManager, reinterpret_cast<void**>(&manager));
  }
  return manager;
}

// A null node and a node without the folder face both give an empty pointer, which lets NameOf
// accept any object from a list.
CComPtr<IBaseEntityFolder2> EntityFoldersAtTheGateway::Folder(IDispatch* node) {
  CComPtr<IBaseEntityFolder2> folder;
  if (node) node->QueryInterface(IID_IBaseEntityFolder2, reinterpret_cast<void**>(&folder));
  return folder;
}

CComPtr<IBaseEntityFolder2> EntityFoldersAtTheGateway::NodeById(LONG id, bool application) {
  CComPtr<IDispatch> node;
  if (FAILED(Manager(application)->get_NodeById(id, &node))) return {};
  return Folder(node.get());
}

std::u16string EntityFoldersAtTheGateway::NameOf(IDispatch* node) {
  const CComPtr<IBaseEntityFolder2> folder = Folder(node);
  BSTR name = nullptr;
  if (!folder || FAILED(folder->get_Name(&name))) return u"(failed)";
  // The text is copied before the BSTR is freed, since the view merely points into it.
  std::u16string text(qv::BstrView(name));
  SysFreeString(name);
  return text;
}

std::u16string EntityFoldersAtTheGateway::PathOf(IBaseEntityFolder2* node) {
  BSTR path = nullptr;
  if (FAILED(node->get_Path(&path))) return u"(failed)";
  std::u16string text(qv::BstrView(path));
  SysFreeString(path);
  return text;
}

std::vector<std::u16string> EntityFoldersAtTheGateway::SubNames(IBaseEntityFolder2* node) {
  std::vector<std::u16string> names;
  CComPtr<IList> list;
  // A failed read gives the single entry "(failed)", which keeps it apart from a folder without
  // sub-folders, whose result is empty.
  if (FAILED(node->get_SubNodes(&list)) || !list) return {u"(failed)"};
  LONG count = 0;
  list->get_Count(&count);
  for (LONG index = 1; index <= count; ++index) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(index, &item);
    // An item that is no object still takes its place as "(no folder)", so the number and order of
    // the names match the list.
    names.push_back(item.vt == VT_DISPATCH ? NameOf(item.pdispVal) : u"(no folder)");
    VariantClear(&item);
  }
  return names;
}

}  // namespace qv::testing
