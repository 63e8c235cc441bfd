/*
 * Builds a loopback project holding a small tree of favorites and favorite folders, opens a
 * connection to it, and gives tests short ways to reach the objects. SetUp installs process-wide
 * type, field and factory registrations, fills the store, then opens the connection; TearDown
 * undoes this with the connection going first. The lookup helpers all go through that connection,
 * so they need a finished SetUp, and they answer with an empty pointer when a step fails. Grant
 * and SetUp share one customization, where rights hang on the group of the user alice.
 */
#include "tests/client/framework/favorites/favorites_fixture.h"

#include "client/core/module/module_settings.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/favorites/favorite_factories.h"
#include "client/framework/fields/system_fields_service.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/type_records.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

// Links the two halves of a permission: SetUp lists this group as alice's, and Grant puts it among
// an action's permitted groups.
constexpr LONG kAlicesGroup = 3;

// SetUp installs the table by address, so it is a function-local static that outlives each single
// test.
FixedTypeTable& Types() {
  static FixedTypeTable types({TypeRecord(49, u"FAVORITE_FOLDERS", u"FF_ID", kTreeFactoryKind),
                               TypeRecord(50, u"FAVORITES", u"FAV_ID", kChildFactoryKind)});
  return types;
}

// The key column is left out here and in the list below; FavoriteFieldRows adds it by itself and
// AddTable takes it as a separate argument.
constexpr const char16_t* kFolderColumns[] = {u"FF_PARENT_ID", u"FF_NAME", u"FF_IS_PUBLIC", u"FF_MODULE",
                                              u"FF_OWNER"};
constexpr const char16_t* kFavoriteColumns[] = {u"FAV_PARENT_ID", u"FAV_NAME",        u"FAV_IS_PUBLIC",
                                                u"FAV_MODULE",    u"FAV_OWNER",       u"FAV_FILTER_DATA",
                                                u"FAV_LAYOUT_DATA"};

// Gives one field row per column, the two keys included: 2 keys, 5 folder columns and 7 favorite
// columns make 14 rows.
std::vector<std::vector<CBstr>> FavoriteFieldRows() {
  const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  std::vector<std::vector<CBstr>> rows{Field(u"FF_ID", u"FAVORITE_FOLDERS", plain),
                                      Field(u"FAV_ID", u"FAVORITES", plain)};
  for (const char16_t* column : kFolderColumns) rows.push_back(Field(column, u"FAVORITE_FOLDERS", plain));
  for (const char16_t* column : kFavoriteColumns) rows.push_back(Field(column, u"FAVORITES", plain));
  return rows;
}

// The face of an object, or null.
template <class I>
CComPtr<I> FaceOf(IUnknown* object) {
  CComPtr<I> face;
  // The result code can be dropped because a failed QueryInterface sets the pointer to null under
  // COM's rules. On success the reference it took belongs to the returned pointer.
  if (object) object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
  return face;
}

}  // namespace

void FavoritesAtTheGateway::SetUp() {
  ASSERT_NO_FATAL_FAILURE(LoadTransport());
  // The table in force before is kept so that TearDown can put it back for later tests.
  previousTypes_ = SetObjectTypeTable(&Types());
  customization_->rows = FavoriteFieldRows();
  customization_->userGroups[u"alice"] = {kAlicesGroup};
  maker_->customization = customization_;
  InstallProjectServiceMaker(maker_);
  InstallSystemFields();
  // The factories' field lists, which the filters read.
  InstallFieldObjectCreator();
  RegisterFactoryClasses();
  RegisterFavoriteFactories();

  // The parent column is entered up front as a number; the loop skips it so that it isn't added
  // twice as text.
  std::vector<std::pair<std::u16string, ColumnType>> folderColumns{{u"FF_PARENT_ID", ColumnType::kNumber}};
  for (const char16_t* column : kFolderColumns) {
    if (std::u16string_view(column) != u"FF_PARENT_ID") folderColumns.emplace_back(column, ColumnType::kText);
  }
  std::vector<std::pair<std::u16string, ColumnType>> favoriteColumns{{u"FAV_PARENT_ID", ColumnType::kNumber}};
  for (const char16_t* column : kFavoriteColumns) {
    if (std::u16string_view(column) != u"FAV_PARENT_ID") favoriteColumns.emplace_back(column, ColumnType::kText);
  }
  store_.AddTable({u"FAVORITE_FOLDERS", u"FF_ID", folderColumns, u"FF_PARENT_ID", u""});
  store_.AddTable({u"FAVORITES", u"FAV_ID", favoriteColumns, u"FAV_PARENT_ID", u""});
  const auto folder = [&](long long id, const char16_t* parent, const char16_t* name, const char16_t* isPublic) {
    store_.Insert(u"FAVORITE_FOLDERS", id,
                  {{u"FF_PARENT_ID", parent}, {u"FF_NAME", name}, {u"FF_IS_PUBLIC", isPublic},
                   {u"FF_MODULE", u"DEFECTS"}, {u"FF_OWNER", u"alice"}});
  };
  // The tree: public Team (1) holds Sprint (3), private Mine (2) holds Drafts (4), and Old (5) and
  // Archive (6) are empty at the root, one private and one public. Parent "0" means the root.
  folder(1, u"0", u"Team", u"Y");
  folder(2, u"0", u"Mine", u"N");
  folder(3, u"1", u"Sprint", u"Y");
  folder(4, u"2", u"Drafts", u"N");
  folder(5, u"0", u"Old", u"N");
  folder(6, u"0", u"Archive", u"Y");
  const auto favorite = [&](long long id, const char16_t* parent, const char16_t* name, const char16_t* isPublic) {
    store_.Insert(u"FAVORITES", id,
                  {{u"FAV_PARENT_ID", parent}, {u"FAV_NAME", name}, {u"FAV_IS_PUBLIC", isPublic},
                   {u"FAV_MODULE", u"DEFECTS"}, {u"FAV_OWNER", u"alice"}, {u"FAV_FILTER_DATA", u"[Filter]"},
                   {u"FAV_LAYOUT_DATA", u"<layout/>"}});
  };
  // One private favorite sits in private folder 2 and one public favorite in public folder 1.
  favorite(1, u"2", u"Open bugs", u"N");
  favorite(2, u"1", u"Shared", u"Y");

  project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                      std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
  requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                        gateway::RowLock{u"alice", u"alice-pc"});
  requests_->ServeSimpleKeyTables(gateway_,
                                  {{u"FAVORITE_FOLDERS", u"FF_PARENT_ID", u""}, {u"FAVORITES", u"FAV_PARENT_ID", u""}});
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
}

void FavoritesAtTheGateway::TearDown() {
  // The test framework runs TearDown even after a fatal failure in SetUp, so the connection may be
  // null here. Otherwise it is closed while the gateway still runs.
  if (connection_) {
    connection_->DisconnectProject();
    connection_->ReleaseConnection();
    connection_.Release();
  }
  requests_.reset();
  gateway_.Stop();
  project_.reset();
  UnregisterFavoriteFactories();
  UnregisterFactoryClasses();
  InstallProjectServiceMaker(nullptr);
  SetObjectTypeTable(previousTypes_);
  CoUninitialize();
}

// Replaces the granted set rather than adding to it: after a call with one name, a second call
// with another leaves only the second permitted.
void FavoritesAtTheGateway::Grant(std::initializer_list<const char16_t*> actions) {
  for (auto& [name, action] : customization_->actions) action.permitted.clear();
  for (const char16_t* name : actions) customization_->actions[name].permitted = {kAlicesGroup};
  // Every action the favorites ask about is known, granted or not.
  for (const char16_t* name :
       {u"ac_manage_private_favorites", u"ac_add_public_favorites", u"ac_modify_public_favorites",
        u"ac_delete_public_favorites", u"ac_add_public_favorite_folders", u"ac_modify_public_favorite_folders",
        u"ac_delete_public_favorite_folders"}) {
    // try_emplace leaves an existing entry as it is, so the groups granted just above survive.
    customization_->actions.try_emplace(name);
  }
}

// Gives the first text input of each logged call to the function, in log order; requests without a
// parsed call are skipped.
std::vector<std::u16string> FavoritesAtTheGateway::Sent(std::u16string_view function) {
  std::vector<std::u16string> sent;
  for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
    if (request.call && request.call->function == function) sent.push_back(request.call->TextInput(0));
  }
  return sent;
}

CComPtr<IFavoriteFactory2> FavoritesAtTheGateway::Favorites() {
  CComPtr<IDispatch> factory;
  if (FAILED(connection_->GetCommonFavoriteFactory(&factory))) return {};
  return FaceOf<IFavoriteFactory2>(factory.get());
}

CComPtr<IFavoriteFolderFactory> FavoritesAtTheGateway::Folders() {
  CComPtr<IDispatch> factory;
  if (FAILED(connection_->GetCommonFavoriteFolderFactory(&factory))) return {};
  return FaceOf<IFavoriteFolderFactory>(factory.get());
}

CComPtr<IFavorite> FavoritesAtTheGateway::Favorite(LONG id) {
  const CComPtr<IFavoriteFactory2> factory = Favorites();
  CComPtr<IDispatch> item;
  if (!factory || FAILED(factory->get_Item(Key(id), &item))) return {};
  return FaceOf<IFavorite>(item.get());
}

CComPtr<IFavoriteFolder> FavoritesAtTheGateway::Folder(LONG id) {
  const CComPtr<IFavoriteFolderFactory> factory = Folders();
  CComPtr<IDispatch> item;
  if (!factory || FAILED(factory->get_Item(Key(id), &item))) return {};
  return FaceOf<IFavoriteFolder>(item.get());
}

// The temporary pointer lives until the full expression ends, by which time FaceOf has taken its
// own reference.
CComPtr<IBaseField> FavoritesAtTheGateway::Item(bool folder, LONG id) {
  if (folder) return FaceOf<IBaseField>(Folder(id).get());
  return FaceOf<IBaseField>(Favorite(id).get());
}

CComPtr<IBaseFactory> FavoritesAtTheGateway::FactoryOf(bool folder) {
  if (folder) return FaceOf<IBaseFactory>(Folders().get());
  return FaceOf<IBaseFactory>(Favorites().get());
}

}  // namespace qv::testing
