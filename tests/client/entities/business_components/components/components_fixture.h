#pragma once
// Business components at the loopback gateway: the sample project's
// component folders and components 7 "Login" (MANUAL) and 8 "Logout"
// (BR-KW) in folder 4, their two subtypes, and the component factory
// class installed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/entities/entity_key.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/business_components/components/application_areas.h"
#include "client/entities/business_components/components/component_factory.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "client/idl/components.h"
#include "platform/automation/oledate.h"
#include "platform/automation/safearray.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"
#include "client/idl/entity_subtypes.h"
#include "tests/gateway/sample_project/sample_components.h"

namespace qv::testing {

inline constexpr LONG kComponentFolderType = 20;
inline const std::u16string kBadNameText =
    u"Invalid component name.\r\nComponent names cannot be empty or contain any of the following characters:\r\n"
    u"! % * {} \\ | ' : \" / <> ?";

// A component subtype of the project: every field is relevant to it.
class ComponentKind final : public CountedObject<IEntitySubtype> {
 public:
  explicit ComponentKind(const char16_t* name) : name_(name) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Late-bound callers read the subtype's ID (a put of the subtype column
  // stores it); nothing else.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || std::u16string_view(names[0]) != u"ID") return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 1 || !result) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_BSTR;
    return get_ID(&result->bstrVal);
  }
  HRESULT get_ID(BSTR* pVal) override { return get_Name(pVal); }
  HRESULT get_Name(BSTR* pVal) override {
    *pVal = SysAllocString(name_);
    return S_OK;
  }
  HRESULT get_Fields(IList** pVal) override { return CVariantList::CreateList(pVal); }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* pVal) override {
    *pVal = VARIANT_TRUE;
    return S_OK;
  }
  // No attributes: every one reads empty.
  HRESULT GetAttributeValue(BSTR, VARIANT* pVal) override {
    VariantInit(pVal);
    return S_OK;
  }
  HRESULT GetAttributeValueByName(BSTR, VARIANT* pVal) override {
    VariantInit(pVal);
    return S_OK;
  }

 private:
  const char16_t* name_;
};

class ComponentsAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    // The project's registry carries the events of a component's owned
    // entities and of the flow's test to the component.
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    gateway::AddSampleComponentTables(store_);
    requests_->ServeSimpleKeyTables(gateway_, gateway::SampleComponentSimpleKeyTables());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    for (const char16_t* column :
         {u"CO_ID", u"CO_NAME", u"CO_FOLDER_ID", u"CO_STATUS", u"CO_SCRIPT_TYPE", u"CO_SUBTYPE_ID", u"CO_CREATED_BY",
          u"CO_IS_ITERATABLE", u"CO_HAS_PICTURE", u"CO_APP_AREA_ID", u"CO_FLCA_CHANGE_TIMESTAMP",
          u"CO_FLCA_FLOW_TEST_ID", u"CO_VER_STAMP", u"CO_DEFAULT_PICTURE_ID", u"CO_HAS_INPUT_PARAMS",
          u"CO_HAS_OUTPUT_PARAMS"}) {
      customization_->rows.push_back(Field(column, u"COMPONENT", plain));
    }
    store_.Insert(u"COMPONENT", 7,
                  {{u"CO_NAME", u"Login"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_SCRIPT_TYPE", u"MANUAL"},
                   {u"CO_STATUS", u"Ready"}, {u"CO_HAS_PICTURE", u"Y"}, {u"CO_SUBTYPE_ID", u"ks.nb.component.manual"},
                   {u"CO_VER_STAMP", u"1"}});
    store_.Insert(u"COMPONENT", 8,
                  {{u"CO_NAME", u"Logout"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_SCRIPT_TYPE", u"BR-KW"},
                   {u"CO_SUBTYPE_ID", u"ks.nb.component.automated"}, {u"CO_VER_STAMP", u"1"}});
    // The subtype a component takes once it leaves MANUAL.
    customization_->subtypes[u"COMPONENT"] = {{u"ks.nb.component.manual", CComPtr<IDispatch>(manual_.get())},
                                              {u"ks.nb.component.automated", CComPtr<IDispatch>(automated_.get())}};
    customization_->defaultSubtypes[u"COMPONENT"] = u"ks.nb.component.manual";
    RegisterComponentFactory();
  }
  void TearDown() override {
    LibrariesAtTheGateway::TearDown();
    UnregisterComponentFactory();
  }

  CComPtr<IDispatch> manual_{new ComponentKind(u"ks.nb.component.manual")};
  CComPtr<IDispatch> automated_{new ComponentKind(u"ks.nb.component.automated")};

  CComPtr<IBaseFactory> Components() { return ConnectionFactory(&IQvConnection13::get_ComponentFactory); }
  CComPtr<IBaseFactory> FolderComponents(LONG folder) {
    return OwnedFactory(u"CComponentFactory", kComponentFolderType, folder);
  }
  static CComPtr<IComponentFactory3> Typed(IBaseFactory* factory) {
    CComPtr<IComponentFactory3> typed;
    if (factory) factory->QueryInterface(IComponentFactory3::kIid, reinterpret_cast<void**>(&typed));
    return typed;
  }
  // AddItem of a value, the new item as a component face.
  template <class Face>
  static HRESULT Add(IBaseFactory* factory, const VARIANT& data, CComPtr<Face>& component) {
    CComPtr<IDispatch> item;
    const HRESULT hr = factory->AddItem(data, &item);
    if (item) item->QueryInterface(Face::kIid, reinterpret_cast<void**>(&component));
    return hr;
  }
  static VARIANT Text(const char16_t* text) {
    VARIANT value;
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
    return value;
  }
  // A {folder, name} array of the given length (the first two elements
  // filled).
  static VARIANT Pair(LONG folder, const char16_t* name, LONG length = 2) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(length), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_I4;
    element.lVal = folder;
    LONG at = 0;
    SafeArrayPutElement(array, &at, &element);
    VARIANT text = Text(name);
    at = 1;
    SafeArrayPutElement(array, &at, &text);
    VariantClear(&text);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return value;
  }
  static std::u16string Nested(const Entries& entries, const char16_t* name) {
    for (const auto& [key, value] : entries) {
      if (key == name) return value;
    }
    return u"(missing)";
  }
};

// Stands for the application areas, which come with their own subsystem:
// ids above 1000 (or the offset a test gives) are application areas; the
// adapter and the template resource are what a test gives.
class FakeApplicationAreas : public IApplicationAreaService {
 public:
  LONG IdOffset(const CRemApiLinkXPtr&) override { return offset; }
  HRESULT InitializeMaps(const CRemApiLinkXPtr&) override { return S_OK; }
  bool IsApplicationAreaQuery(const CRemApiLinkXPtr&, const CBstr&, LONG folder) override { return folder == 2; }
  HRESULT BuildResourceListRequest(const CRemApiLinkXPtr&, const CBstr&, LONG, CFrec&) override { return S_OK; }
  bool IsScriptTypeQuery(const CBstr&) override { return false; }
  HRESULT BuildAllApplicationAreasRequest(LONG, CFrec&) override { return S_OK; }
  // The "resource" of an id above the offset is the component row itself,
  // so that the item the factory fetches this way is the stored one.
  HRESULT BuildResourceRequestByIds(const CRemApiLinkXPtr&, const CBstr& keyText, CFrec& request) override {
    ++fetchedByIds;
    request.Add(u"IDS", keyText);
    request.Add(u"FIELDS", u"CO_ID,CO_NAME,CO_FOLDER_ID,CO_SCRIPT_TYPE");
    request.Add(u"TABLE_NAME", u"COMPONENT");
    return S_OK;
  }
  HRESULT PassAnswerToResourceFactory(const CRemApiLinkXPtr&, const CBstr&) override { return S_OK; }
  HRESULT ConvertResourceAnswer(const CRemApiLinkXPtr&, const CBstr& answer, CBstr& converted) override {
    converted = answer;
    return S_OK;
  }
  bool ComponentIdsToResourceIds(const CRemApiLinkXPtr&, const CBstr& ids, CBstr& resourceIds) override {
    std::vector<CBstr> parts;
    ids.SplitByChar(u',', parts);
    std::u16string joined;
    for (const CBstr& part : parts) {
      const LONG id = StrToLong(part.View());
      if (id <= 1000) return false;
      joined += (joined.empty() ? u"" : u",") + CBstr(id - 1000).Str();
    }
    resourceIds = CBstr(joined);
    return true;
  }
  CBstr ResourceIdsToComponentIds(const CRemApiLinkXPtr&, const CBstr& ids) override { return ids; }
  HRESULT AreApplicationAreas(const CRemApiLinkXPtr&, const CBstr&, bool& all) override {
    all = true;
    return S_OK;
  }
  HRESULT MakeAdapter(const CRemApiLinkXPtr&, IDispatch* component, IUnknown** adapter) override {
    return makeAdapter ? makeAdapter(component, adapter) : E_NOTIMPL;
  }
  HRESULT FindTemplateResourceId(const CRemApiLinkXPtr&, LONG* id) override {
    *id = templateId;
    return templateId > 0 ? S_OK : E_NOTIMPL;
  }

  std::function<HRESULT(IDispatch*, IUnknown**)> makeAdapter;
  LONG templateId = 0;
  LONG offset = 1000;
  int fetchedByIds = 0;
};

// Installs the application areas for the test's life.
struct InstalledApplicationAreas {
  explicit InstalledApplicationAreas(std::shared_ptr<FakeApplicationAreas> areas) { SetApplicationAreaService(std::move(areas)); }
  ~InstalledApplicationAreas() { SetApplicationAreaService(nullptr); }
  InstalledApplicationAreas(const InstalledApplicationAreas&) = delete;
  InstalledApplicationAreas& operator=(const InstalledApplicationAreas&) = delete;
};

}  // namespace qv::testing
