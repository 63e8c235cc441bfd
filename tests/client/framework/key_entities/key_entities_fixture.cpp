/*
 * Sets up a client and a loopback gateway that share a small set of folders, items and notes, and
 * makes the factories, entities and tree nodes the tests work with. SetUp installs the type table
 * and customization, fills the store, starts the request handlers and opens the project last;
 * TearDown undoes this from the connection back. Factory wraps a KeyFactory in its COM face, and
 * the entities it makes call back into Factory for the factories of their parents and children.
 * KeyFactory sends list requests over the connection's link, and its get_Item wraps entities of
 * child classes in a NodeObject that forwards tree calls to them.
 */
#include "tests/client/framework/key_entities/key_entities_fixture.h"

#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/link/server_call_text.h"
#include "client/core/module/module_settings.h"
#include "client/framework/factory_overrides/setup_entity.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/subject_tree/tree_node_members.h"
#include "platform/errors/com_error.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/type_records.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

// The types of the tests' tables; notes need the owner's modify grant.
FixedTypeTable& Types() {
  // A function-local static outlives each fixture, so the pointer SetUp installs and the records
  // that factories look up stay valid. BUG is listed only as an owner type; the store has no table
  // for it.
  static FixedTypeTable types({TypeRecord(kFolderType, u"FOLDERS", u"FL_ID", kTreeFactoryKind),
                               TypeRecord(kItemType, u"ITEMS", u"IT_ID", kChildFactoryKind),
                               TypeRecord(kNoteType, u"NOTES", u"NT_ID", kDependentFactoryKind, true),
                               TypeRecord(kBugType, u"BUG", u"BG_BUG_ID", kGenericFactoryKind)});
  return types;
}

Properties Plain() { return {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}; }

std::vector<std::vector<CBstr>> KeyFieldRows() {
  std::vector<std::vector<CBstr>> rows;
  // These names must match the columns SetUp gives the store's tables; a column added in one place
  // is needed in the other.
  const std::pair<const char16_t*, const char16_t*> columns[] = {
      {u"FL_ID", u"FOLDERS"},         {u"FL_PARENT_ID", u"FOLDERS"}, {u"FL_NAME", u"FOLDERS"},
      {u"IT_ID", u"ITEMS"},           {u"IT_FOLDER_ID", u"ITEMS"},   {u"IT_NAME", u"ITEMS"},
      {u"NT_ID", u"NOTES"},           {u"NT_OWNER_ID", u"NOTES"},    {u"NT_OWNER_TYPE", u"NOTES"},
      {u"NT_TEXT", u"NOTES"}};
  for (const auto& [column, table] : columns) rows.push_back(Field(column, table, Plain()));
  return rows;
}

}  // namespace

// Both factories are bound under this folder's own id, so for folder 1 the first lists Child and
// Second and the second lists items a, b and c. If the second cannot be made, the list still holds
// the first, so callers must look at the result before using it.
HRESULT FolderEntity::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr&) {
  factories.clear();
  LONG id = 0;
  HRESULT hr = GetNodeId(&id);
  if (FAILED(hr)) return hr;
  for (const LONG type : {kFolderType, kItemType}) {
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = factories_(type, id, &factory))) return hr;
    factories.push_back(factory);
  }
  return S_OK;
}

LONG KeyFactory::OwnerId() {
  CBstr owner;
  GetOwnerKeyText(owner);
  return CExtensibleID::GetIdFromText(owner);
}

HRESULT KeyFactory::FetchList(FetchListParams& params) {
  CFrec request;
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildListRequest(params.filter, params.fields, 60, request, levels);
  request.Add(u"TABLE_NAME", TableName());
  const LONG owner = OwnerId();
  // Both -1 and 0 leave OWNER_ID out, so a factory without an owner asks for the table without
  // narrowing it to a parent.
  if (owner > 0) request.AddLong(u"OWNER_ID", owner);
  CBstr answer;
  try {
    IQvServerApi* server = link_.operator->();
    const qv::core::InText name(CBstr(u"GetSimpleKeyEntity"));
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    // A failed call is thrown here and turned back into its HRESULT by the catch below, so the
    // caller gets a return code and the answer is not parsed.
    qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
    received.MoveTo(answer);
  } catch (const qv::ComError& error) {
    return error.Error();
  }
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

HRESULT KeyFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = bindings_.For(ItemBinding(), project_, link_);
  // The entity is built on this binding, so a missing one must stop here, before make_ runs.
  if (!binding) return E_FAIL;
  item = RefPtr<ICachedEntity>(make_(binding));
  return S_OK;
}

HRESULT KeyFactory::get_Item(const VARIANT& key, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  CQvBaseField* entity = nullptr;
  RefPtr<ICachedEntity> held;
  const HRESULT hr = GetItem(key, &entity, &held);
  if (FAILED(hr)) return hr;
  // The pointer shares ownership of a heap-held RefPtr but points at the entity. When the last
  // copy goes, the RefPtr drops its reference; a plain shared_ptr would delete an object whose
  // lifetime is reference counted.
  const std::shared_ptr<CQvBaseField> shared(std::make_shared<RefPtr<ICachedEntity>>(held), entity);
  // The cast shares the same ownership, so the node keeps the cached entity alive by itself.
  if (auto child = std::dynamic_pointer_cast<CQvBaseChildField>(shared)) return NodeObject::Create(child, link_, item);
  return CBaseFieldObject::Create(shared, item);
}

HRESULT KeyFactory::InitItemSubtype(CQvBaseField& item, const VARIANT&, const CRemApiLinkXPtr& link) {
  return SetupEntity(*this, item, link);
}

HRESULT NodeObject::Create(std::shared_ptr<CQvBaseChildField> entity, const CRemApiLinkXPtr& link, IDispatch** node) {
  CComObject<NodeObject>* made = nullptr;
  const HRESULT hr = CComObject<NodeObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->entity_ = std::move(entity);
  made->link_ = link;
  // CreateInstance hands back an object with no references yet; this call takes the first one for
  // the caller, so the members have to be filled before it.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(node));
}

HRESULT NodeObject::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  CBstr name;
  // The entity names its own column, so one node class serves FL_NAME and IT_NAME. The out string
  // is assigned even when the read fails, so the caller frees it either way.
  const HRESULT hr = entity_->GetFieldString(entity_->GetNameColumn(), name);
  *pVal = name.AllocSysString();
  return hr;
}

HRESULT NodeObject::get_NodeID(LONG* pVal) { return GetNodeIdAsLong(*entity_, pVal); }

HRESULT NodeObject::get_Father(IDispatch** pNode) { return GetFatherNode(*entity_, Self(), link_, pNode); }

void KeyEntitiesAtTheGateway::SetUp() {
  ASSERT_NO_FATAL_FAILURE(LoadTransport());
  // The former table is kept because the setting is global and TearDown has to put it back.
  previousTypes_ = SetObjectTypeTable(&Types());
  customization_->rows = KeyFieldRows();
  maker_->customization = customization_;
  InstallProjectServiceMaker(maker_);
  InstallSystemFields();

  store_.AddTable({u"FOLDERS", u"FL_ID", {{u"FL_PARENT_ID", ColumnType::kNumber}, {u"FL_NAME", ColumnType::kText}},
                   u"FL_PARENT_ID", u""});
  store_.AddTable({u"ITEMS", u"IT_ID", {{u"IT_FOLDER_ID", ColumnType::kNumber}, {u"IT_NAME", ColumnType::kText}},
                   u"IT_FOLDER_ID", u""});
  store_.AddTable({u"NOTES",
                   u"NT_ID",
                   {{u"NT_OWNER_ID", ColumnType::kNumber},
                    {u"NT_OWNER_TYPE", ColumnType::kText},
                    {u"NT_TEXT", ColumnType::kText}},
                   u"NT_OWNER_ID",
                   u""});
  // Root holds Child and Second; Child holds Leaf. Root also holds three
  // items.
  store_.Insert(u"FOLDERS", 1, {{u"FL_PARENT_ID", u"0"}, {u"FL_NAME", u"Root"}});
  store_.Insert(u"FOLDERS", 2, {{u"FL_PARENT_ID", u"1"}, {u"FL_NAME", u"Child"}});
  store_.Insert(u"FOLDERS", 3, {{u"FL_PARENT_ID", u"2"}, {u"FL_NAME", u"Leaf"}});
  store_.Insert(u"FOLDERS", 4, {{u"FL_PARENT_ID", u"1"}, {u"FL_NAME", u"Second"}});
  // Three items here make the next created one number 4, and the single note below makes the next
  // one number 2; the create tests rely on both ids.
  store_.Insert(u"ITEMS", 1, {{u"IT_FOLDER_ID", u"1"}, {u"IT_NAME", u"a"}});
  store_.Insert(u"ITEMS", 2, {{u"IT_FOLDER_ID", u"1"}, {u"IT_NAME", u"b"}});
  store_.Insert(u"ITEMS", 3, {{u"IT_FOLDER_ID", u"1"}, {u"IT_NAME", u"c"}});
  store_.Insert(u"NOTES", 1, {{u"NT_OWNER_ID", u"7"}, {u"NT_OWNER_TYPE", u"BUG"}, {u"NT_TEXT", u"first"}});

  project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                      std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
  requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                        gateway::RowLock{u"alice", u"alice-pc"});
  // Only these three tables are answered as simple-key tables, so a request naming BUG is refused,
  // which the delete test uses. Notes alone name an owner type column.
  requests_->ServeSimpleKeyTables(gateway_, {{u"FOLDERS", u"FL_PARENT_ID", u""},
                                             {u"ITEMS", u"IT_FOLDER_ID", u""},
                                             {u"NOTES", u"NT_OWNER_ID", u"NT_OWNER_TYPE"}});
  // Opening comes last because the login already talks to the gateway and needs the project to be
  // there.
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
}

// gtest runs this even when SetUp stopped at a failed assertion, hence the check for a connection.
// The disconnect comes before the gateway stops, while there is still a server to answer it.
void KeyEntitiesAtTheGateway::TearDown() {
  if (connection_) {
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
  }
  requests_.reset();
  gateway_.Stop();
  project_.reset();
  InstallProjectServiceMaker(nullptr);
  SetObjectTypeTable(previousTypes_);
  CoUninitialize();
}

// Requests are returned in log order and count from the start of the test. Entries that carry no
// call are skipped, and only the first input text of each call is kept.
std::vector<std::u16string> KeyEntitiesAtTheGateway::Sent(std::u16string_view function) {
  std::vector<std::u16string> sent;
  for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
    if (request.call && request.call->function == function) sent.push_back(request.call->TextInput(0));
  }
  return sent;
}

// Each call builds a separate factory. A type without an entity class, such as kBugType, passes
// the table lookup but ends in the default branch and yields a null pointer.
CComPtr<IBaseFactory> KeyEntitiesAtTheGateway::Factory(LONG type, LONG ownerId) {
  const EntityTypeInfo* info = Types().FindByNumber(type);
  if (!info) return {};
  // The lambda holds the fixture's address, so entities that carry it must not be asked for
  // parents or children after the fixture is gone.
  const FactoryMaker factories = [this](LONG made, LONG owner, IBaseFactory** factory) {
    CComPtr<IBaseFactory> found = Factory(made, owner);
    if (!found) return E_FAIL;
    *factory = found.Detach();
    return S_OK;
  };
  EntityMaker make;
  switch (type) {
    case kFolderType:
      make = [factories](std::shared_ptr<CItemBinding> b) -> CFactoryEntity* { return new FolderEntity(b, factories); };
      break;
    case kItemType:
      make = [factories](std::shared_ptr<CItemBinding> b) -> CFactoryEntity* { return new ItemEntity(b, factories); };
      break;
    case kNoteType:
      make = [](std::shared_ptr<CItemBinding> b) -> CFactoryEntity* { return new NoteEntity(b); };
      break;
    default:
      return {};
  }
  auto* object = new KeyFactoryObject(std::make_unique<KeyFactory>(type, info->tableName, std::move(make)));
  // From here the pointer owns the object, so the early return on a failed InitializeFactory also
  // frees it.
  CComPtr<IBaseFactory> face(static_cast<IBaseFactory3*>(object));
  if (FAILED(object->factory->InitializeFactory(type, Key(ownerId), false, Link()))) return {};
  return face;
}

CComPtr<ISysTreeNode2> KeyEntitiesAtTheGateway::Node(IBaseFactory* factory, LONG id) {
  VARIANT key;
  VariantInit(&key);
  if (id == 0) {
    // A null key asks the factory for a new item, so 0 can stand for "new" in the tests, whose
    // stored ids start at 1.
    key.vt = VT_NULL;
  } else {
    key = Key(id);
  }
  CComPtr<IDispatch> item;
  if (FAILED(factory->get_Item(key, &item)) || !item) return {};
  CComPtr<ISysTreeNode2> node;
  item->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node));
  return node;
}

std::shared_ptr<CQvBaseChildField> KeyEntitiesAtTheGateway::EntityOf(ISysTreeNode2* node) {
  // The downcast is unchecked: pass only nodes that came from NodeObject::Create, as those of Node
  // do.
  return static_cast<NodeObject*>(node)->Entity();
}

std::shared_ptr<CQvBaseField> KeyEntitiesAtTheGateway::Entity(IBaseFactory* factory, LONG id) {
  VARIANT key;
  VariantInit(&key);
  if (id == 0) {
    key.vt = VT_NULL;
  } else {
    key = Key(id);
  }
  CQvBaseField* entity = nullptr;
  RefPtr<ICachedEntity> held;
  // Goes past the COM face to the factory itself, which gives the bare entity instead of a
  // wrapper. The cast is unchecked, so the factory must be one made by Factory.
  if (FAILED(static_cast<KeyFactoryObject*>(static_cast<IBaseFactory3*>(factory))->factory->GetItem(key, &entity, &held))) {
    return nullptr;
  }
  return std::shared_ptr<CQvBaseField>(std::make_shared<RefPtr<ICachedEntity>>(held), entity);
}

}  // namespace qv::testing
