// Application areas at the loopback gateway, through the component factory
// with the application areas installed as the module installs them:
//
//   resource folders 1 "Resources" (the root), 2 "Application Areas" in it,
//     3 "System Application Areas" in that
//   resources 7 "My Area" and 9 "Second" (application areas in folder 2),
//     11 "BusinessComponentTemplate10" (application area in folder 3) and
//     5 "Users" (a data table in the root)
//   components 7 "Login" and 8 "Logout" in folder 4, so the offset is two
//     million
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/entities/business_components/application_areas/area_service.h"
#include "client/entities/libraries/assets/asset_service.h"
#include "client/entities/libraries/resources/resource_factories.h"
#include "client/idl/assets.h"
#include "client/framework/factory/application_area_assets.h"
#include "client/framework/factory/application_area_folder_setup.h"
#include "client/framework/factory/entity_subsystems.h"
#include "client/idl/filter.h"
#include "client/idl/resources.h"
#include "platform/text/utf.h"
#include "client/entities/business_components/application_areas/area_adapter.h"
#include "tests/client/construction/interface_order.h"
#include "tests/client/entities/business_components/components/components_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/sample_project_login.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

const gateway::TableSchema& FolderTable() {
  static const gateway::TableSchema table{u"RESOURCE_FOLDERS",
                                          u"RFO_ID",
                                          {{u"RFO_NAME", ColumnType::kText},
                                           {u"RFO_PARENT_ID", ColumnType::kNumber},
                                           {u"RFO_DESCRIPTION", ColumnType::kText},
                                           {u"RFO_PATH", ColumnType::kText},
                                           {u"RFO_VER_STAMP", ColumnType::kNumber}},
                                          u"RFO_PARENT_ID",
                                          u""};
  return table;
}

const gateway::TableSchema& ResourceTable() {
  static const gateway::TableSchema table{u"RESOURCES",
                                          u"RSC_ID",
                                          {{u"RSC_NAME", ColumnType::kText},
                                           {u"RSC_FILE_NAME", ColumnType::kText},
                                           {u"RSC_DESCRIPTION", ColumnType::kText},
                                           {u"RSC_PARENT_ID", ColumnType::kNumber},
                                           {u"RSC_CREATED_BY", ColumnType::kText},
                                           {u"RSC_CREATION_DATE", ColumnType::kText},
                                           {u"RSC_TYPE", ColumnType::kText},
                                           {u"RSC_LOCATION_TYPE", ColumnType::kText},
                                           {u"RSC_HAS_DEPENDENCIES", ColumnType::kNumber},
                                           {u"RSC_VC_CHECKIN_COMMENTS", ColumnType::kText},
                                           {u"RSC_FLCA_TYPE", ColumnType::kText},
                                           {u"RSC_FLCA_FLOW_TEST_ID", ColumnType::kNumber},
                                           {u"RSC_FLCA_CHANGE_TIMESTAMP", ColumnType::kText},
                                           {u"RSC_FLCA_LAST_UPDATE_TIMESTAMP", ColumnType::kText},
                                           {u"RSC_FLCA_SOR_ID", ColumnType::kText},
                                           {u"RSC_FLCA_CHANGE_DETECTED", ColumnType::kText},
                                           {u"RSC_FLCA_LOCATION_ID_IN_APP", ColumnType::kText},
                                           {u"RSC_FULL_PATH", ColumnType::kText},
                                           {u"RSC_VER_STAMP", ColumnType::kNumber}},
                                          u"RSC_PARENT_ID",
                                          u""};
  return table;
}

class ApplicationAreas : public ComponentsAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    ComponentsAtTheGateway::BeforeOpeningProject();
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    for (const gateway::TableSchema* table : {&FolderTable(), &ResourceTable()}) {
      store_.AddTable(*table);
      customization_->rows.push_back(Field(table->keyColumn.c_str(), table->name.c_str(), plain));
      for (const auto& [column, type] : table->columns) {
        customization_->rows.push_back(Field(column.c_str(), table->name.c_str(), plain));
      }
    }
    store_.AddTable(gateway::AssetRelationSchema());
    for (const char16_t* column : {u"ASR_ID", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE", u"ASR_RELATED_ID",
                                   u"ASR_RELATED_TYPE", u"ASR_CONDITION", u"ASR_IS_BROKEN", u"ASR_ORDER"}) {
      customization_->rows.push_back(Field(column, u"ASSET_RELATIONS", plain));
    }
    requests_->ServeSimpleKeyTables(gateway_, {{u"ASSET_RELATIONS", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE"}});
    InstallAssetServices();
    customization_->subtypes[u"RESOURCES"] = {{u"Application Area", CComPtr<IDispatch>(area_.get())},
                                              {u"Data Table", CComPtr<IDispatch>(table_.get())}};
    customization_->defaultSubtypes[u"RESOURCES"] = u"Application Area";
    requests_->ServeSimpleKeyTables(gateway_,
                                    {{u"RESOURCE_FOLDERS", u"RFO_PARENT_ID", u""}, {u"RESOURCES", u"RSC_PARENT_ID", u""}});
    const auto folder = [&](long long id, const char16_t* name, const char16_t* parent) {
      store_.Insert(u"RESOURCE_FOLDERS", id, {{u"RFO_NAME", name}, {u"RFO_PARENT_ID", parent}, {u"RFO_VER_STAMP", u"1"}});
    };
    folder(1, u"Resources", u"0");
    folder(2, u"Application Areas", u"1");
    folder(3, u"System Application Areas", u"2");
    AddResource(7, u"My Area", u"2", u"Application Area");
    AddResource(9, u"Second", u"2", u"Application Area");
    AddResource(11, u"BusinessComponentTemplate10", u"3", u"Application Area");
    AddResource(5, u"Users", u"1", u"Data Table");
    store_.Update(u"RESOURCES", 7, u"RSC_DESCRIPTION", u"Application Area description: a &amp; b");
    RegisterResourceFactories();
    before_ = EntitySubsystems();
    qv::areas::InstallApplicationAreas();
  }
  void TearDown() override {
    ComponentsAtTheGateway::TearDown();
    SetApplicationAreaService(nullptr);
    InstallApplicationAreaFolderSetup(nullptr);
    InstallApplicationAreaAssets(nullptr);
    RemoveAssetServices();
    InstallEntitySubsystems(before_);
  }

  // The component of a key text through the connection's factory (or the
  // one given).
  CComPtr<IComponent> AreaOf(const char16_t* key, IBaseFactory* factory = nullptr) {
    VARIANT text = Text(key);
    CComPtr<IDispatch> item;
    const HRESULT hr = (factory ? CComPtr<IBaseFactory>(factory) : Components())->get_Item(text, &item);
    VariantClear(&text);
    CComPtr<IComponent> component;
    if (SUCCEEDED(hr) && item) item->QueryInterface(IComponent::kIid, reinterpret_cast<void**>(&component));
    return component;
  }
  std::u16string Stored(const char16_t* column, long long id) {
    const auto answer = store_.RunStatement(u"SELECT " + std::u16string(column) + u" FROM RESOURCES WHERE RSC_ID = " +
                                            std::u16string(CBstr(static_cast<LONG>(id)).Str()));
    return answer.rows.empty() ? u"(none)" : answer.rows[0][0];
  }
  static Entries Record(const std::u16string& text) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    Entries read;
    for (int k = 0; k < record.GetCount(); ++k) read.emplace_back(record.GetNameAt(k).Str(), record.GetValueAt(k).Str());
    return read;
  }
  // Removes items of the ids through the connection's factory.
  HRESULT Remove(std::vector<LONG> ids) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(ids.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
      VARIANT id;
      VariantInit(&id);
      id.vt = VT_I4;
      id.lVal = ids[static_cast<std::size_t>(i)];
      SafeArrayPutElement(array, &i, &id);
    }
    VARIANT keys;
    VariantInit(&keys);
    keys.vt = VT_ARRAY | VT_VARIANT;
    keys.parray = array;
    const HRESULT hr = Components()->RemoveItem(keys);
    VariantClear(&keys);
    return hr;
  }

  // A resource as the server keeps it, with the path of its folder.
  void AddResource(long long id, const char16_t* name, const char16_t* parent, const char16_t* type) {
    std::u16string full;
    for (std::u16string at = parent; at != u"0";) {
      const auto folder =
          store_.RunStatement(u"SELECT RFO_NAME, RFO_PARENT_ID FROM RESOURCE_FOLDERS WHERE RFO_ID = " + at).rows;
      if (folder.empty()) break;
      full = full.empty() ? folder[0][0] : folder[0][0] + u"\\" + full;
      at = folder[0][1];
    }
    store_.Insert(u"RESOURCES", id,
                  {{u"RSC_NAME", name}, {u"RSC_PARENT_ID", parent}, {u"RSC_TYPE", type},
                   {u"RSC_FILE_NAME", u"APPLICATIONAREA_SCRIPT"}, {u"RSC_FULL_PATH", full}, {u"RSC_VER_STAMP", u"1"}});
  }
  // The ids of the templates folder's list of the conditions, put as a
  // script puts them through the factory's filter; the list's result.
  HRESULT TemplateIds(std::initializer_list<std::pair<const char16_t*, std::u16string>> conditions,
                      std::vector<LONG>& ids) {
    ids.clear();
    // The filter answers for its factory while the factory lives.
    const CComPtr<IBaseFactory> templates = FolderComponents(2);
    CComPtr<IDispatch> object;
    HRESULT hr = templates->get_Filter(&object);
    CComPtr<IQvFilter> filter;
    if (FAILED(hr) || FAILED(hr = object->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
    for (const auto& [field, condition] : conditions) {
      if (FAILED(hr = filter->put_Filter(CBstr(field), CBstr(condition)))) return hr;
    }
    CComPtr<IList> list;
    if (FAILED(hr = filter->NewList(&list))) return hr;
    ids = IdsOf(list.get());
    return S_OK;
  }

  CComPtr<IDispatch> area_{new ComponentKind(u"Application Area")};
  CComPtr<IDispatch> table_{new ComponentKind(u"Data Table")};
  std::shared_ptr<IEntitySubsystems> before_;
};

TEST_F(ApplicationAreas, TheOffsetComesFromTheHighestComponent) {
  std::vector<LONG> ids = ListIds(Components().get());
  const std::vector<Entries> probes = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(probes.empty());
  const Entries& probe = probes[0];
  ASSERT_EQ(probe.size(), 5u);
  EXPECT_EQ(probe[0].first, u"IDS");
  ASSERT_EQ(probe[0].second.rfind(u"[Filter]", 0), 0u);
  EXPECT_EQ(Record(probe[0].second.substr(8)),
            (Entries{{u"TableName", u"COMPONENT"}, {u"ColumnName", u"CO_ID"}, {u"SortOrder", u"1"}, {u"SortDirection", u"1"}}));
  EXPECT_EQ((Entries{probe.begin() + 1, probe.end()}),
            (Entries{{u"FIELDS", u"CO_ID"}, {u"TABLE_NAME", u"COMPONENT"}, {u"LIMIT", u"30"}, {u"TOP", u"2"}}));
  // Worked out once for the project.
  ForgetSent();
  ids = ListIds(Components().get());
  for (const Entries& request : Sent(u"GetSimpleKeyEntity")) EXPECT_NE(request.at(1).second, u"CO_ID");
  // No component: resource 7 is component two million and seven.
  CComPtr<IComponent> area = AreaOf(u"2000007");
  ASSERT_TRUE(area);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(area->get_ID(&id), S_OK);
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_EQ(id.lVal, 2000007);
  // A numeric key names the same application area as its text: it is
  // fetched from RESOURCES, never asked of COMPONENT.
  ForgetSent();
  CComPtr<IComponent> byNumber = ItemOf<IComponent>(Components().get(), 2000009);
  ASSERT_TRUE(byNumber);
  BSTR name = nullptr;
  ASSERT_EQ(byNumber->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Resources:Application Areas:Second");
  bool fromResources = false;
  for (const Entries& request : Sent(u"GetSimpleKeyEntity")) {
    const Entries::value_type table{u"TABLE_NAME", u"COMPONENT"};
    EXPECT_EQ(std::find(request.begin(), request.end(), table), request.end());
    fromResources = fromResources || (!request.empty() && request[0] == Entries::value_type{u"IDS", u"9"} &&
                                      request.back() == Entries::value_type{u"TABLE_NAME", u"RESOURCES"});
  }
  EXPECT_TRUE(fromResources);
}

// The offset belongs to the project: a second project opened in the same
// process after a component above two million was stored works out its
// own, and the first keeps its own without asking again.
TEST_F(ApplicationAreas, TwoProjectsInOneProcessKeepTheirOwnOffsets) {
  CComPtr<IComponent> first = AreaOf(u"2000007");
  ASSERT_TRUE(first);
  store_.Insert(u"COMPONENT", 1234567,
                {{u"CO_NAME", u"Late"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_SCRIPT_TYPE", u"MANUAL"},
                 {u"CO_SUBTYPE_ID", u"ks.nb.component.manual"}, {u"CO_VER_STAMP", u"1"}});
  CComPtr<IQvConnection13> other;
  CQvConnection* otherObject = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, other, otherObject));
  ASSERT_EQ(other->DisconnectProject(), S_OK);
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  ASSERT_EQ(other->Login(Arg(account.user), Arg(account.password)), S_OK);
  ASSERT_EQ(other->Connect(Arg(gateway::SampleProject::kDomain), Arg(u"Release 2.1")), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(other->get_ComponentFactory(&made), S_OK);
  CComPtr<IBaseFactory> otherComponents;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&otherComponents)), S_OK);
  ForgetSent();

  CComPtr<IComponent> second = AreaOf(u"3000007", otherComponents.get());
  ASSERT_TRUE(second);
  LONG offset = -1;
  EXPECT_EQ(EntitySubsystems()->ApplicationAreaOffset(second.get(), offset), S_OK);
  EXPECT_EQ(offset, 3000000);
  // Below the second project's offset, two million and seven is a
  // component id, not an application area.
  CComPtr<IComponent> below = AreaOf(u"2000007", otherComponents.get());
  offset = -1;
  EXPECT_FALSE(below && EntitySubsystems()->ApplicationAreaOffset(below.get(), offset) == S_OK);
  below.Release();
  const auto probes = [&] {
    std::size_t count = 0;
    for (const Entries& request : Sent(u"GetSimpleKeyEntity")) count += request.at(1).second == u"CO_ID";
    return count;
  };
  EXPECT_EQ(probes(), 1u);

  ForgetSent();
  CComPtr<IComponent> again = AreaOf(u"2000007");
  ASSERT_TRUE(again);
  offset = -1;
  EXPECT_EQ(EntitySubsystems()->ApplicationAreaOffset(again.get(), offset), S_OK);
  EXPECT_EQ(offset, 2000000);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(again->get_ID(&id), S_OK);
  EXPECT_EQ(id.lVal, 2000007);
  EXPECT_EQ(probes(), 0u);
  second.Release();
  otherComponents.Release();
  made.Release();
  other->DisconnectProject();
  other->ReleaseConnection();
}

TEST_F(ApplicationAreas, AResourceReadsAndWritesAsAComponent) {
  CComPtr<IComponent> area = AreaOf(u"2000007");
  ASSERT_TRUE(area);
  CComPtr<IBaseField> field;
  ASSERT_EQ(area->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  EXPECT_EQ(FieldText(field.get(), u"CO_FOLDER_ID"), u"2");
  EXPECT_EQ(FieldText(field.get(), u"CO_STATUS"), u"Under Development");
  EXPECT_EQ(FieldText(field.get(), u"CO_DESC"), u"a & b");
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(field->get_Field(CBstr(u"CO_SUBTYPE_ID"), &none), S_OK);
  EXPECT_EQ(none.vt, VT_NULL);
  BSTR text = nullptr;
  ASSERT_EQ(area->get_Name(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Resources:Application Areas:My Area");
  ASSERT_EQ(area->get_ScriptType(&text), S_OK);
  EXPECT_EQ(Taken(text), u"BR-KW");
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(area->get_HasScript(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  flag = VARIANT_TRUE;
  EXPECT_EQ(area->get_IsObsolete(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  CComPtr<IDispatch> folder;
  EXPECT_EQ(area->get_Folder(&folder), S_OK);
  EXPECT_TRUE(folder);

  // Only the part after the path is the resource's name.
  ASSERT_EQ(area->put_Name(Arg(u"Resources:Application Areas:Other")), S_OK);
  ASSERT_EQ(PutFieldText(field.get(), u"CO_SUBTYPE_ID", u"ignored"), S_OK);
  ASSERT_EQ(field->Post(), S_OK);
  EXPECT_EQ(Stored(u"RSC_NAME", 7), u"Other");

  // The template keeps its plain name.
  CComPtr<IComponent> templ = AreaOf(u"2000011");
  ASSERT_TRUE(templ);
  ASSERT_EQ(templ->get_Name(&text), S_OK);
  EXPECT_EQ(Taken(text), u"BusinessComponentTemplate10");
}

TEST_F(ApplicationAreas, AnApplicationAreaAnswersTheComponentsFaceUpToItsThirdVersion) {
  CComPtr<IComponent> area = AreaOf(u"2000007");
  ASSERT_TRUE(area);
  CComPtr<IComponent2> second;
  CComPtr<IComponent3> third;
  ASSERT_EQ(area->QueryInterface(IComponent2::kIid, reinterpret_cast<void**>(&second)), S_OK);
  ASSERT_EQ(area->QueryInterface(IComponent3::kIid, reinterpret_cast<void**>(&third)), S_OK);
  // The adapter's one face: its third version's slots follow IDispatch's
  // through the lock, field and component versions, so each earlier face
  // is the same pointer.
  EXPECT_EQ(static_cast<IComponent*>(third.get()), area.get());
  EXPECT_EQ(static_cast<IComponent2*>(third.get()), second.get());
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(area->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(dispatch.get(), static_cast<IDispatch*>(third.get()));
  LPOLESTR name = const_cast<LPOLESTR>(u"UploadSnapshot");
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);

  // What an application area has no part in answers so.
  LONG areaId = 0;
  EXPECT_EQ(second->get_ApplicationAreaID(&areaId), E_NOTIMPL);
  CComPtr<IDispatch> flow;
  EXPECT_EQ(third->GetFlow(&flow), E_NOTIMPL);

  // The adapter stands for the component up to the third version: the
  // later versions' members (facets, parameter names, a flow's lock) mean
  // nothing for a resource.
  CComPtr<IComponent4> fourth;
  EXPECT_EQ(area->QueryInterface(IComponent4::kIid, reinterpret_cast<void**>(&fourth)), E_NOINTERFACE);
  CComPtr<IComponent5> fifth;
  EXPECT_EQ(area->QueryInterface(IComponent5::kIid, reinterpret_cast<void**>(&fifth)), E_NOINTERFACE);
}

// The adapter looks for its faces in this order: error info, the
// component's face from its third version down, the entity's faces, then
// its asset and version faces and, last, the repository folders.
TEST(ApplicationAreaAdapter, LooksForItsFacesInItsOrder) {
  const std::vector<const IID*> expected = {
      &IidOf<ISupportErrorInfo>(),      &IComponent3::kIid,      &IComponent2::kIid,
      &IComponent::kIid,                &IBaseField::kIid,       &IBaseFieldEx::kIid,
      &IObjectLockingSupport::kIid,     &IidOf<IObjectLockingSupport2>(), &IBaseField2::kIid,
      &IBaseField3::kIid,               &IBaseField4::kIid,      &IID_IDispatch,
      &IidOf<ISupportAssetRelations>(), &IidOf<ISupportAssets>(), &IidOf<ISupportAssetRepositoryItems>(),
      &IidOf<IVersionedEntity>(),       &IidOf<ISupportAssetsInternal>()};
  const std::vector<const IID*> order = InterfaceOrder(CApplicationAreaResourceAdapter::InterfaceMap());
  ASSERT_EQ(order.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(*order[i], *expected[i]) << "face " << i;
}

TEST_F(ApplicationAreas, OnlyStoredApplicationAreasStandForComponents) {
  // Resource 5 is a data table: component two million and five is no
  // application area, and its baselines and assets stay a component's.
  for (const auto& [key, area] : {std::pair{u"2000007", true}, std::pair{u"2000005", false}}) {
    CComPtr<IComponent> component = AreaOf(key);
    LONG offset = -1;
    EXPECT_EQ(component && EntitySubsystems()->ApplicationAreaOffset(component.get(), offset) == S_OK, area);
    EXPECT_EQ(offset, area ? 2000000 : 0);
  }
  ForgetSent();
  // Removing application areas removes their resources; a list with
  // another resource in it removes components as given, no resource.
  gateway_.Handle(u"DeleteSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(u"{\r\nIDS:\r\n}\r\n");
  });
  EXPECT_EQ(Remove({2000007, 2000009}), S_OK);
  EXPECT_EQ(Remove({2000007, 2000005}), S_OK);
  const std::vector<Entries> deletes = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0], (Entries{{u"TABLE_NAME", u"RESOURCES"}, {u"IDS", u"7,9"}}));
  EXPECT_EQ(deletes[1], (Entries{{u"TABLE_NAME", u"COMPONENT"}, {u"IDS", u"2000007,2000005"}}));
}

TEST_F(ApplicationAreas, TheTemplatesFolderListsTheApplicationAreas) {
  const std::vector<LONG> ids = ListIds(FolderComponents(2).get());
  EXPECT_EQ(ids, (std::vector<LONG>{2000007, 2000009, 2000011}));
  // The list's own request (the resource factory then fetches what it
  // lacks of the items).
  Entries list;
  for (const Entries& request : Sent(u"GetSimpleKeyEntity")) {
    if (request.size() == 4 && request[0].second.find(u"RSC_TYPE") != std::u16string::npos) list = request;
  }
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], (Entries::value_type{u"FIELDS", u"RSC_FLCA_CHANGE_DETECTED,RSC_FLCA_CHANGE_TIMESTAMP,RSC_FLCA_TYPE,"
                                                     u"RSC_FLCA_FLOW_TEST_ID,RSC_FLCA_LAST_UPDATE_TIMESTAMP,"
                                                     u"RSC_FLCA_LOCATION_ID_IN_APP,RSC_FLCA_SOR_ID,RSC_CREATED_BY,"
                                                     u"RSC_CREATION_DATE,RSC_DESCRIPTION,RSC_PARENT_ID,RSC_ID,"
                                                     u"RSC_NAME,RSC_VC_CHECKIN_COMMENTS,RSC_VER_STAMP"}));
  EXPECT_EQ(list.back(), (Entries::value_type{u"TABLE_NAME", u"RESOURCES"}));
  // Listing never makes folders.
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

TEST_F(ApplicationAreas, ANewComponentOfTheTemplatesFolderIsStoredAsAResource) {
  CComPtr<IBaseFactory> templates = FolderComponents(2);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IComponent> made;
  ASSERT_EQ(Add(templates.get(), none, made), S_OK);
  ASSERT_TRUE(made);
  ASSERT_EQ(made->put_Name(Arg(u"Checkout")), S_OK);
  const HRESULT posted = made->Post();
  ASSERT_EQ(posted, S_OK) << qv::text::Utf16ToUtf8(ProductErrorOf(posted).second);
  // The resource is an application area in the "Application Areas"
  // folder, and the component takes its id.
  const long long resource = store_.NextId(u"RESOURCES") - 1;
  EXPECT_EQ(Stored(u"RSC_NAME", resource), u"Checkout");
  EXPECT_EQ(Stored(u"RSC_TYPE", resource), u"Application Area");
  EXPECT_EQ(Stored(u"RSC_PARENT_ID", resource), u"2");
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(made->get_ID(&id), S_OK);
  VARIANT number;
  VariantInit(&number);
  ASSERT_EQ(VariantChangeType(&number, &id, 0, VT_I4), S_OK);
  EXPECT_EQ(number.lVal, 2000000 + resource);
  VariantClear(&id);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").size() >= 1u);
  for (const Entries& post : Sent(u"PostSimpleKeyEntity")) {
    for (const auto& [name, value] : post) {
      if (name == u"TABLE_NAME") {
        EXPECT_NE(value, u"COMPONENT");
      }
    }
  }
}

TEST_F(ApplicationAreas, RelationsToAnApplicationAreaNameItsResource) {
  CComPtr<ISupportAssetRelations> logout = ItemOf<ISupportAssetRelations>(Components().get(), 8);
  ASSERT_TRUE(logout);
  CComPtr<IDispatch> made;
  ASSERT_EQ(logout->get_AssetRelationFactory(&made), S_OK);
  CComPtr<IAssetRelationFactory> relations;
  ASSERT_EQ(made->QueryInterface(IAssetRelationFactory::kIid, reinterpret_cast<void**>(&relations)), S_OK);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  // Component 8 uses application area 2000007, then the template.
  ForgetSent();
  for (const char16_t* related : {u"2000007", u"2000011"}) {
    CComPtr<IDispatch> item;
    ASSERT_EQ(relations->AddItem(none, &item), S_OK);
    CComPtr<IBaseField> relation;
    ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&relation)), S_OK);
    for (const auto& [column, value] :
         {std::pair{u"ASR_RELATED_TYPE", u"COMPONENT"}, std::pair{u"ASR_RELATED_ID", related}}) {
      ASSERT_EQ(PutFieldText(relation.get(), column, value), S_OK) << qv::text::Utf16ToUtf8(column);
    }
    ASSERT_EQ(relation->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  }
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  // Each relation names the resource; only the application area that is
  // not the template touches the component, with its value as it was.
  ASSERT_EQ(posts.size(), 3u);
  const auto entry = [](const Entries& record, const char16_t* name) {
    for (const auto& [key, value] : record) {
      if (key == name) return value;
    }
    return std::u16string(u"(missing)");
  };
  EXPECT_EQ(entry(posts[0], u"ASR_RELATED_ID"), u"7");
  EXPECT_EQ(entry(posts[0], u"ASR_RELATED_TYPE"), u"RESOURCES");
  EXPECT_EQ(entry(posts[1], u"TABLE_NAME"), u"COMPONENT");
  EXPECT_EQ(entry(posts[1], u"ID"), u"8");
  EXPECT_EQ(Record(entry(posts[1], u"NEW_VALUES")), (Entries{{u"CO_APP_AREA_ID", u""}}));
  EXPECT_EQ(Record(entry(posts[1], u"OLD_VALUES")), (Entries{{u"CO_APP_AREA_ID", u""}}));
  EXPECT_EQ(entry(posts[2], u"ASR_RELATED_ID"), u"11");

  // Removing the relations of application area 2000007 removes its
  // resource's; a data table's component id stays as named.
  ForgetSent();
  gateway_.Handle(u"DeleteAssetRelations", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u""); });
  ASSERT_EQ(relations->RemoveRelations(VARIANT_TRUE, 2000007, Arg(u"COMPONENT")), S_OK);
  ASSERT_EQ(relations->RemoveRelations(VARIANT_TRUE, 2000005, Arg(u"COMPONENT")), S_OK);
  const std::vector<Entries> removals = Sent(u"DeleteAssetRelations");
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(removals[0], (Entries{{u"ASSET_TYPE", u"RESOURCES"}, {u"ASSET_ID", u"7"}, {u"DELETE_ALL", u"Y"}}));
  EXPECT_EQ(removals[1], (Entries{{u"ASSET_TYPE", u"COMPONENT"}, {u"ASSET_ID", u"2000005"}, {u"DELETE_ALL", u"Y"}}));
}

// A component name condition becomes a condition on the resource's folder
// path and one on its name, each one literal value whatever it holds; an
// id condition keeps every id it names.
TEST_F(ApplicationAreas, NameAndIdConditionsSelectTheAreasTheyName) {
  store_.Insert(u"RESOURCE_FOLDERS", 4, {{u"RFO_NAME", u"Old Or (New)"}, {u"RFO_PARENT_ID", u"1"}, {u"RFO_VER_STAMP", u"1"}});
  AddResource(13, u"X", u"4", u"Application Area");
  AddResource(15, u"My*", u"2", u"Application Area");
  struct Case {
    const char16_t* column;
    std::u16string condition;
    std::vector<LONG> ids;
  };
  const Case cases[] = {
      {u"CO_NAME", u"\"Resources:Application Areas:My Area\"", {2000007}},
      {u"CO_NAME", u"\"Resources:Old Or (New):X\"", {2000013}},
      // A quoted name holding a wildcard is that one name.
      {u"CO_NAME", u"\"Resources:Application Areas:My*\"", {2000015}},
      {u"CO_NAME", u"\"Resources:Application Areas:Other\"", {}},
      {u"CO_ID", u"2000007 Or 2000009", {2000007, 2000009}},
      {u"CO_ID", u"(2000013 Or 2000015)", {2000013, 2000015}},
  };
  for (const Case& c : cases) {
    std::vector<LONG> ids;
    const HRESULT hr = TemplateIds({{c.column, c.condition}}, ids);
    EXPECT_EQ(hr, S_OK) << qv::text::Utf16ToUtf8(c.condition) << " " << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids) << qv::text::Utf16ToUtf8(c.condition);
  }
}

// Ids near the limit of the numbering: a resource whose id the offset
// would carry past it, and a component id written with more digits than
// fit, are refused, never wrapped into another item's id.
TEST_F(ApplicationAreas, IdsThatDoNotFitAreRefusedNotWrapped) {
  // 2^32 + 2000007 wraps to two million and seven, application area 7.
  std::vector<LONG> ids;
  EXPECT_TRUE(FAILED(TemplateIds({{u"CO_ID", u"4296967303"}}, ids)));
  EXPECT_EQ(ids, std::vector<LONG>{});
  // The server's id plus the offset does not fit: the list is refused.
  AddResource(2146000000, u"Far", u"2", u"Application Area");
  CComPtr<IList> list;
  EXPECT_EQ(FolderComponents(2)->NewList(CBstr(u""), &list), DISP_E_OVERFLOW);
  EXPECT_FALSE(list);
  // A component removal whose answer names such an id as removed.
  gateway_.Handle(u"DeleteSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(u"{\r\nIDS:2146000000\r\n}\r\n");
  });
  EXPECT_EQ(Remove({2146000000}), S_OK);
}

// Removing application areas leaves the components whose ids equal the
// resources' ids in the factory's cache: a change not yet posted to
// component 7 is still the one its next read sees.
TEST_F(ApplicationAreas, RemovingAreasKeepsTheComponentsOfTheResourceIds) {
  CComPtr<IBaseFactory> components = Components();
  CComPtr<IBaseField> login = ItemOf<IBaseField>(components.get(), 7);
  ASSERT_TRUE(login);
  ASSERT_EQ(login->put_AutoPost(VARIANT_FALSE), S_OK);
  ASSERT_EQ(PutFieldText(login.get(), u"CO_STATUS", u"Changed"), S_OK);
  gateway_.Handle(u"DeleteSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    return gateway::Answer().Text(u"{\r\nIDS:7,9\r\n}\r\n");
  });
  ASSERT_EQ(Remove({2000007, 2000009}), S_OK);
  EXPECT_EQ(FieldText(ItemOf<IBaseField>(components.get(), 7).get(), u"CO_STATUS"), u"Changed");
}

}  // namespace
}  // namespace qv::testing
