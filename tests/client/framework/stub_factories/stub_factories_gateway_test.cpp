// The stub factories of extension-defined types against the gateway's
// simple-key tables, with extension objects standing for the type's
// extension: ITEMS (950) as a plain type, FOLDERS (951) as a tree type.
// The extension sees each list request before it is sent and names the
// owner-id and name columns; the entities need the contracts of their kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/factory_registry.h"
#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/factory_template/factory_item.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "client/framework/stub_factories/stub_entities.h"
#include "client/framework/stub_factories/stub_extension_contracts.h"
#include "client/framework/stub_factories/stub_factory.h"
#include "client/framework/stub_factories/stub_items.h"
#include "client/framework/template_support/extensible_entity.h"
#include "client/framework/template_support/stub_column_prefix.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/tree_node.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/framework/automation_wrappers/fake_records_service.h"
#include "client/framework/entity_object/field_services_object.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"
#include "tests/client/framework/key_entities/key_entities_fixture.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/traced_methods.h"
#include "tests/client/support/type_records.h"

namespace qv::testing {
namespace {

constexpr LONG kPlainStubType = 950;
constexpr LONG kTreeStubType = 951;
constexpr LONG kCheckedNoteType = 952;
constexpr LONG kNoteStubType = 953;
constexpr LONG kStepChunk = 17;
constexpr GUID kHookClass = qv::GuidFrom("8FD6D65F-D235-411B-9314-008CC5D9D828");
constexpr GUID kOwnerIdClass = qv::GuidFrom("84A5C369-075B-4CE0-8EF9-BAE294CA6E7F");
constexpr GUID kEntityClass = qv::GuidFrom("20320A0B-31B7-45A7-8479-E28D3002C0A9");
constexpr GUID kWrapperClass = qv::GuidFrom("12C86695-40AE-4E34-B3A8-91A847C1EB60");
constexpr GUID kDispatchClass = qv::GuidFrom("5E0F7B1A-3C44-4E0B-9D7E-2A61C1D0B4F3");

// What the extension objects do and saw; reset by every test.
struct Script {
  HRESULT hookResult = S_OK;
  std::vector<std::u16string> hookFilters;
  std::vector<std::u16string> hookRequests;
  HRESULT nameResult = S_OK;
  std::u16string nameColumn = u"FL_NAME";
  int nameAsked = 0;
  int ownerIdAsked = 0;
  std::vector<std::u16string> fieldsRead;
  int wrappersTold = 0;
  // The entity contract's answers: E_NOTIMPL leaves every step to the
  // entity; else the result, with the flow word where there is one.
  HRESULT entityResult = E_NOTIMPL;
  LONG flow = 1000;
  IUnknown* postedEntity = nullptr;
  std::vector<std::u16string> fieldsPut;
  std::vector<std::u16string> valuesPut;
  // Whether each put was only to be checked.
  std::vector<bool> putsChecked;
  std::vector<LONG> putOrigins;
  std::vector<LONG> notified;
  std::u16string creationColumns;
  HRESULT creationResult = S_FALSE;
  int defaultsAsked = 0;
  IQvBaseFieldServices* toldItem = nullptr;
  // The factory extension's add, delete and key text: E_NOTIMPL leaves
  // them to the factory.
  HRESULT factoryResult = E_NOTIMPL;
  std::vector<std::u16string> deletedIds;
  HRESULT keyTextResult = E_NOTIMPL;
  std::vector<std::u16string> setUpKeys;
  IUnknown* setUpEntity = nullptr;
  std::vector<DISPID> extensionInvoked;
  // The post answer's steps and the fetch: E_NOTIMPL leaves them to the
  // entity.
  HRESULT afterPostResult = E_NOTIMPL;
  LONG afterPostFlow = 1000;
  HRESULT postAnswerResult = E_NOTIMPL;
  std::vector<std::u16string> postAnswersTold;
  HRESULT fetchResult = E_NOTIMPL;
  std::vector<std::u16string> fetchRequests;
  // The further tables by index (empty: S_FALSE), and a failure for all.
  std::vector<std::u16string> extraTables;
  HRESULT extraTablesResult = S_OK;
  HRESULT identityResult = E_NOTIMPL;
};
Script g_script;

// The factory extension: adds HOOKED to every list request, and names the
// items' column.
class HookExtension : public CComObjectRootEx<CComMultiThreadModel>,
                      public IFactoryStubExtension,
                      public IHierarchyFactoryStubExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(HookExtension)
    QV_INTERFACE(IFactoryStubExtension)
    QV_INTERFACE(IHierarchyFactoryStubExtension)
  QV_INTERFACE_MAP_END()
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnListRequest(IUnknown*, BSTR filter, BSTR request, BSTR* changed) override {
    g_script.hookFilters.emplace_back(qv::BstrView(filter));
    g_script.hookRequests.emplace_back(qv::BstrView(request));
    if (FAILED(g_script.hookResult)) {
      return Global::MakeQvError(4711, u"The extension refused the list.", GUID{}, IID_IUnknown);
    }
    CFrec record{CBstr(request)};
    record.ReadRecord();
    record.Add(u"HOOKED", u"yes");
    *changed = record.WriteText().AllocSysString();
    return S_OK;
  }
  HRESULT AddItem(IUnknown*, IDispatch*, VARIANT, IDispatch** item) override {
    if (SUCCEEDED(g_script.factoryResult)) *item = nullptr;
    return g_script.factoryResult;
  }
  HRESULT DeleteItems(IUnknown*, BSTR ids, BSTR* answer) override {
    if (g_script.factoryResult == E_NOTIMPL) return E_NOTIMPL;
    g_script.deletedIds.emplace_back(qv::BstrView(ids));
    *answer = SysAllocString((u"{IDS:\"" + std::u16string(qv::BstrView(ids)) + u"\"}").c_str());
    return g_script.factoryResult;
  }
  HRESULT KeyToText(IUnknown*, VARIANT key, BSTR* text) override {
    if (g_script.keyTextResult != S_OK) return g_script.keyTextResult;
    *text = SysAllocString((u"key-" + std::u16string(CBstr(key.lVal).View())).c_str());
    return S_OK;
  }
  HRESULT SetupEntity(IUnknown*, IUnknown* entity, VARIANT key) override {
    if (g_script.factoryResult == E_NOTIMPL) return E_NOTIMPL;
    g_script.setUpKeys.emplace_back(key.vt == VT_BSTR ? qv::BstrView(key.bstrVal) : u"not a text");
    g_script.setUpEntity = entity;
    return g_script.factoryResult;
  }
  HRESULT GetExtraTableName(IUnknown*, LONG index, BSTR* table) override {
    if (g_script.extraTablesResult != S_OK) return g_script.extraTablesResult;
    if (index < 0 || static_cast<std::size_t>(index) >= g_script.extraTables.size()) return E_NOTIMPL;
    if (g_script.extraTables[index].empty()) return S_FALSE;
    *table = SysAllocString(g_script.extraTables[index].c_str());
    return S_OK;
  }
  HRESULT GetIdentityText(IUnknown*, BSTR* text) override {
    *text = SysAllocString(u"shared identity");
    return g_script.identityResult;
  }
  HRESULT GetNameFieldName(IUnknown*, BSTR* name) override {
    ++g_script.nameAsked;
    *name = SysAllocString(g_script.nameColumn.c_str());
    return g_script.nameResult;
  }
};

class OwnerIdExtension : public CComObjectRootEx<CComMultiThreadModel>, public IFactoryOwnerIdExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(OwnerIdExtension)
    QV_INTERFACE(IFactoryOwnerIdExtension)
  QV_INTERFACE_MAP_END()
  HRESULT GetOwnerIdFieldName(IUnknown*, BSTR* name) override {
    ++g_script.ownerIdAsked;
    *name = SysAllocString(u"FL_PARENT_ID");
    return S_OK;
  }
};

// The entity extension of a tree type: every contract of the kind; field
// reads answer the field's name in lower case.
class TreeEntityExtension : public CComObjectRootEx<CComMultiThreadModel>,
                            public IEntityStubExtension,
                            public ISimpleKeyEntityStubExtension,
                            public IOwnedEntityStubExtension,
                            public IChildEntityStubExtension,
                            public ITreeEntityStubExtension,
                            public IDependentEntityStubExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(TreeEntityExtension)
    QV_INTERFACE(IDependentEntityStubExtension)
    QV_INTERFACE(IEntityStubExtension)
    QV_INTERFACE(ISimpleKeyEntityStubExtension)
    QV_INTERFACE(IOwnedEntityStubExtension)
    QV_INTERFACE(IChildEntityStubExtension)
    QV_INTERFACE(ITreeEntityStubExtension)
  QV_INTERFACE_MAP_END()
  HRESULT DoPost(IUnknown*, IUnknown* entity, BSTR, BSTR* answer) override {
    if (g_script.entityResult == E_NOTIMPL) return E_NOTIMPL;
    g_script.postedEntity = entity;
    *answer = SysAllocString(u"{ANSWER:1}");
    return g_script.entityResult;
  }
  HRESULT BeforePost(IUnknown*, BSTR, BSTR* record, LONG* handled) override {
    if (g_script.entityResult == E_NOTIMPL) return E_NOTIMPL;
    *record = SysAllocString(u"{MADE:1}");
    *handled = g_script.flow;
    return g_script.entityResult;
  }
  HRESULT AfterPost(IUnknown*, BSTR, IDispatch*, LONG* handled) override {
    if (g_script.afterPostResult == E_NOTIMPL) return E_NOTIMPL;
    *handled = g_script.afterPostFlow;
    return g_script.afterPostResult;
  }
  // Answers a fetch with the record of the first id asked: every field
  // asked, FL_NAME with a text of its own.
  HRESULT Fetch(IUnknown*, BSTR request, BSTR* answer) override {
    g_script.fetchRequests.emplace_back(qv::BstrView(request));
    if (g_script.fetchResult != S_OK) return g_script.fetchResult;
    CFrec asked{CBstr(request)};
    asked.ReadRecord();
    std::vector<CBstr> names;
    asked.Get(u"FIELDS").SplitByChar(u',', names);
    CFrec fields;
    for (const CBstr& name : names) {
      fields.Add(name, name == u"FL_NAME" ? CBstr(u"from the extension's fetch") : CBstr(u"1"));
    }
    CFrec record;
    record.Add(u"ID", asked.Get(u"IDS").Str().substr(0, asked.Get(u"IDS").Str().find(u',')));
    record.Add(u"FIELDS", fields.WriteText());
    *answer = record.WriteText().AllocSysString();
    return S_OK;
  }
  HRESULT OnPostAnswer(IUnknown*, BSTR answer) override {
    if (g_script.postAnswerResult == E_NOTIMPL) return E_NOTIMPL;
    g_script.postAnswersTold.emplace_back(qv::BstrView(answer));
    return g_script.postAnswerResult;
  }
  HRESULT GetField(IUnknown*, BSTR name, VARIANT* value, IDispatch*, VARIANT_BOOL) override {
    g_script.fieldsRead.emplace_back(qv::BstrView(name));
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(u"from the extension");
    return S_OK;
  }
  HRESULT SetFieldValue(IUnknown*, BSTR name, VARIANT value, IDispatch*, VARIANT_BOOL verifyOnly, VARIANT_BOOL,
                        LONG origin) override {
    g_script.fieldsPut.emplace_back(qv::BstrView(name));
    g_script.valuesPut.push_back(CBstr::FromVariant(value));
    g_script.putsChecked.push_back(verifyOnly != VARIANT_FALSE);
    g_script.putOrigins.push_back(origin);
    return S_OK;
  }
  HRESULT OnNotify(IUnknown*, LONG code, BSTR, LONG* handled) override {
    g_script.notified.push_back(code);
    *handled = g_script.flow;
    return g_script.entityResult;
  }
  HRESULT GetDefaultValues(IUnknown*, BSTR* record) override {
    ++g_script.defaultsAsked;
    *record = SysAllocString(u"{FL_NAME:\"New folder\"}");
    return S_OK;
  }
  HRESULT GetCreationColumns(IUnknown*, BSTR* names) override {
    *names = SysAllocString(g_script.creationColumns.c_str());
    return g_script.creationResult;
  }
  HRESULT GetOwnerIdFieldName(IUnknown*, BSTR* name) override {
    *name = SysAllocString(u"FL_PARENT_ID");
    return S_OK;
  }
  HRESULT GetOwnerFactory(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetNameFieldName(IUnknown*, BSTR* name) override {
    *name = SysAllocString(u"FL_NAME");
    return S_OK;
  }
  HRESULT GetChildrenFactory(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetOwnerTypeFieldName(IUnknown*, BSTR* name) override {
    *name = SysAllocString(u"NT_OWNER_TYPE");
    return S_OK;
  }
};

// A wrapper extension that gives the type's version text and hears of
// the entity it wraps.
class WrapperExtension : public CComObjectRootEx<CComMultiThreadModel>,
                         public IEntityWrapperExtension,
                         public IStubColumnPrefix {
 public:
  QV_INTERFACE_MAP_BEGIN(WrapperExtension)
    QV_INTERFACE(IEntityWrapperExtension)
    QV_INTERFACE(IStubColumnPrefix)
  QV_INTERFACE_MAP_END()
  HRESULT Initialize(IUnknown*, IQvBaseFieldServices* item) override {
    ++g_script.wrappersTold;
    g_script.toldItem = item;
    return E_FAIL;  // not looked at
  }
  HRESULT GetColumnPrefix(BSTR* prefix) override {
    *prefix = SysAllocString(u"FL");
    return S_OK;
  }
};

// A wrapper extension with a dispatch face of its own: one member,
// "ExtensionGreeting" (id 7), that no stub has.
class DispatchExtension : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  static constexpr DISPID kGreeting = 7;
  QV_INTERFACE_MAP_BEGIN(DispatchExtension)
    QV_INTERFACE(IDispatch)
  QV_INTERFACE_MAP_END()
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    if (std::u16string_view(names[0]) != u"ExtensionGreeting") {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = kGreeting;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    g_script.extensionInvoked.push_back(id);
    if (id != kGreeting) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(u"hello from the extension");
    return S_OK;
  }
};

// A wrapper extension offered for one kind, told the entity it wraps.
template <int N>
class KindExtension : public CComObjectRootEx<CComMultiThreadModel>, public IEntityWrapperExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(KindExtension)
    QV_INTERFACE(IEntityWrapperExtension)
  QV_INTERFACE_MAP_END()
  HRESULT Initialize(IUnknown*, IQvBaseFieldServices* item) override {
    ++g_script.wrappersTold;
    g_script.toldItem = item;
    return S_OK;
  }
};

// The types of the tests: the two extension types and the design steps,
// whose chunk the plain stub's lists use.
std::vector<EntityTypeInfo> StubTypes() {
  EntityTypeInfo steps = TypeRecord(4, u"DESSTEPS", u"DS_ID");
  steps.fetchChunkSize = kStepChunk;
  return {TypeRecord(kPlainStubType, u"ITEMS", u"IT_ID"),
          TypeRecord(kTreeStubType, u"FOLDERS", u"FL_ID", kTreeFactoryKind),
          steps,
          TypeRecord(47, u"AP_IMPACT", u"AI_ID"),
          TypeRecord(kCheckedNoteType, u"NOTES", u"NT_ID", kDependentFactoryKind, true),
          TypeRecord(kNoteStubType, u"NOTES", u"NT_ID", kDependentFactoryKind),
          TypeRecord(43, u"TRANSACTIONS", u"TR_ID"),
          TypeRecord(44, u"CHANGE_ENTITY", u"CE_ID"),
          TypeRecord(46, u"APPLICATIONS", u"AP_ID"),
          TypeRecord(48, u"BLUEPRINTS", u"BP_ID"),
          TypeRecord(34, u"REQ_COVER", u"RC_ITEM_ID")};
}

class StubFactories : public KeyEntitiesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyEntitiesAtTheGateway::SetUp());
    g_script = Script{};
    keyTypes_ = SetObjectTypeTable(&types_);
    RegisterStubFactoryClasses();
  }
  void TearDown() override {
    UnregisterStubFactoryClasses();
    SetObjectTypeTable(keyTypes_);
    KeyEntitiesAtTheGateway::TearDown();
  }

  // A new stub factory of the row's class for the type (none: no record
  // given), bound under an owner id (-1: none).
  CComPtr<IUnknown> Stub(const char16_t* className, LONG type, LONG ownerId = -1) {
    const FactoryClass* row = FindFactoryClass(className);
    if (!row) return {};
    CComPtr<IUnknown> made;
    if (FAILED(CreateFactoryObjectOfClass(*row, &made))) return {};
    CFactoryTemplateCore& core = Core(made.get());
    if (const EntityTypeInfo* record = types_.FindByNumber(type)) core.SetFieldType(record);
    if (FAILED(core.InitializeFactory(ownerId == -1 ? -1 : type, Key(ownerId), false, Link()))) return {};
    return made;
  }
  static CFactoryTemplateCore& Core(IUnknown* factory) {
    CComPtr<IFactoryTemplate> bindable;
    EXPECT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable)), S_OK);
    return bindable->Core();
  }
  static CComPtr<IBaseFactory> Face(IUnknown* factory) {
    CComPtr<IBaseFactory> face;
    factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  static LONG CountOf(IList* list) {
    LONG count = -1;
    if (list) list->get_Count(&count);
    return count;
  }
  // The last simple-key request the gateway got, as a record.
  CFrec LastSimpleKeyRequest() {
    const std::vector<std::u16string> sent = Sent(u"GetSimpleKeyEntity");
    CFrec record{CBstr(sent.empty() ? std::u16string() : sent.back())};
    record.ReadRecord();
    return record;
  }

  FixedTypeTable types_{StubTypes()};
  IObjectTypeTable* keyTypes_ = nullptr;
  RegisteredExtensionClass<HookExtension> hookClass_{kHookClass};
  RegisteredExtensionClass<OwnerIdExtension> ownerIdClass_{kOwnerIdClass};
  RegisteredExtensionClass<TreeEntityExtension> entityClass_{kEntityClass};
  RegisteredExtensionClass<WrapperExtension> wrapperClass_{kWrapperClass};
  RegisteredExtensionClass<DispatchExtension> dispatchClass_{kDispatchClass};
};

// A late-bound call by name through the item's own IDispatch.
std::pair<HRESULT, std::u16string> CallByName(IDispatch* item, const char16_t* member) {
  DISPID id = DISPID_UNKNOWN;
  auto* name = const_cast<LPOLESTR>(member);
  HRESULT hr = item->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
  if (FAILED(hr)) return {hr, u""};
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  hr = item->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, &result, nullptr, nullptr);
  std::u16string text = result.vt == VT_BSTR ? std::u16string(qv::BstrView(result.bstrVal)) : u"";
  VariantClear(&result);
  return {hr, text};
}

TEST_F(StubFactories, APlainTypesListGoesOutAfterTheExtensionsHook) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kPlainStubType, kHookClass}}});
  CComPtr<IUnknown> factory = Stub(u"GenericQvBaseFactoryEXStub", kPlainStubType);
  ASSERT_TRUE(factory);
  CComPtr<IList> list;
  BSTR filter = SysAllocString(u"");
  ASSERT_EQ(Face(factory.get())->NewList(filter, &list), S_OK);
  SysFreeString(filter);
  EXPECT_EQ(CountOf(list.get()), 3);

  // The hook saw the request as the factory built it, and the gateway got
  // it as the hook left it.
  ASSERT_EQ(g_script.hookRequests.size(), 1u);
  CFrec seen{CBstr(g_script.hookRequests[0])};
  seen.ReadRecord();
  EXPECT_EQ(seen.Get(u"TABLE_NAME"), u"ITEMS");
  EXPECT_EQ(seen.GetLong(u"LIMIT"), kStepChunk);
  EXPECT_FALSE(seen.Exists(u"HOOKED"));
  const CFrec sent = LastSimpleKeyRequest();
  EXPECT_EQ(sent.Get(u"TABLE_NAME"), u"ITEMS");
  EXPECT_EQ(sent.GetLong(u"LIMIT"), kStepChunk);
  EXPECT_EQ(sent.Get(u"HOOKED"), u"yes");
}

TEST_F(StubFactories, ARefusingHookFailsTheListUnsent) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kPlainStubType, kHookClass}}});
  CComPtr<IUnknown> factory = Stub(u"GenericQvBaseFactoryEXStub", kPlainStubType);
  ASSERT_TRUE(factory);
  g_script.hookResult = E_FAIL;
  const std::size_t before = Sent(u"GetSimpleKeyEntity").size();
  CComPtr<IList> list;
  BSTR filter = SysAllocString(u"");
  const HRESULT hr = Face(factory.get())->NewList(filter, &list);
  SysFreeString(filter);
  EXPECT_EQ(ProductErrorOf(hr), std::make_pair(4711u, std::u16string(u"The extension refused the list.")));
  EXPECT_EQ(list.get(), nullptr);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), before);
}

TEST_F(StubFactories, ATreeTypesListCarriesItsOwnerAndTheHooksChange) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kTreeStubType, kHookClass}}});
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  CComPtr<IList> list;
  BSTR filter = SysAllocString(u"");
  ASSERT_EQ(Face(factory.get())->NewList(filter, &list), S_OK);
  SysFreeString(filter);
  // Child and Second.
  EXPECT_EQ(CountOf(list.get()), 2);
  const CFrec sent = LastSimpleKeyRequest();
  EXPECT_EQ(sent.Get(u"TABLE_NAME"), u"FOLDERS");
  EXPECT_EQ(sent.GetLong(u"OWNER_ID"), 1);
  EXPECT_EQ(sent.Get(u"HOOKED"), u"yes");
  // The owner went into the request before the hook saw it.
  ASSERT_EQ(g_script.hookRequests.size(), 1u);
  EXPECT_NE(g_script.hookRequests[0].find(u"OWNER_ID"), std::u16string::npos);
}

// A dependent type's list names its owner's type first, then the owner;
// a factory without an owner names neither.
TEST_F(StubFactories, ADependentTypesListNamesItsOwnersTypeOnlyWithItsOwner) {
  struct Case {
    LONG ownerId;
    std::vector<std::u16string> ownerEntries;  // in the order sent
  };
  const Case cases[] = {{7, {u"OWNER_TYPE=ITEMS", u"OWNER_ID=7"}}, {-1, {}}};
  for (const Case& c : cases) {
    const FactoryClass* row = FindFactoryClass(u"QvBaseDependentFactoryStub");
    ASSERT_TRUE(row);
    CComPtr<IUnknown> factory;
    ASSERT_EQ(CreateFactoryObjectOfClass(*row, &factory), S_OK);
    CFactoryTemplateCore& core = Core(factory.get());
    core.SetFieldType(types_.FindByNumber(kNoteStubType));
    // The owner's type is known whether or not the factory has an owner.
    ASSERT_EQ(core.InitializeFactory(kPlainStubType, Key(c.ownerId), false, Link()), S_OK);
    CComPtr<IList> list;
    ASSERT_EQ(Face(factory.get())->NewList(nullptr, &list), S_OK) << c.ownerId;
    const CFrec sent = LastSimpleKeyRequest();
    std::vector<std::u16string> owner;
    for (int i = 0; i < sent.GetCount(); ++i) {
      const std::u16string name = sent.GetNameAt(i).Str();
      if (name == u"OWNER_TYPE" || name == u"OWNER_ID") owner.push_back(name + u"=" + sent.GetValueAt(i).Str());
    }
    EXPECT_EQ(owner, c.ownerEntries) << c.ownerId;
  }
}

// Removing an item of a keyed extension-defined type whose extension
// leaves removal to the factory removes its row on the server, in one
// request naming the table and the id.
TEST_F(StubFactories, RemovingAnItemDeletesItsRowOnTheServer) {
  InstallExtension(Link(), OfferedClasses{{}, {{kPlainStubType, kEntityClass}, {kTreeStubType, kEntityClass}}, {}},
                   u"entities");
  struct Case {
    const char16_t* factoryClass;
    LONG type;
    const char16_t* table;
  };
  const Case cases[] = {{u"QvBaseTreeFactoryStub", kTreeStubType, u"FOLDERS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.table));
    CComPtr<IUnknown> factory = Stub(c.factoryClass, c.type);
    ASSERT_TRUE(factory);
    ASSERT_TRUE(store_.HasRow(c.table, 3));
    const std::size_t before = Sent(u"DeleteSimpleKeyEntity").size();
    ASSERT_EQ(Face(factory.get())->RemoveItem(Key(3)), S_OK);
    const std::vector<std::u16string> sent = Sent(u"DeleteSimpleKeyEntity");
    ASSERT_EQ(sent.size(), before + 1);
    CFrec request{CBstr(sent.back())};
    request.ReadRecord();
    EXPECT_EQ(request.Get(u"TABLE_NAME"), c.table);
    EXPECT_EQ(request.Get(u"IDS"), u"3");
    EXPECT_FALSE(store_.HasRow(c.table, 3));
  }
}

// The factory extension answers E_NOTIMPL to add, delete and key text:
// the plain kind adds nothing and removes nothing on the server, the keyed
// kinds remove through "DeleteSimpleKeyEntity", keys read as the factory's.
TEST_F(StubFactories, AnExtensionThatLeavesEverythingToTheFactory) {
  struct Case {
    const char16_t* className;
    LONG type;
    LONG ownerId;
    LONG removed;
    bool deletesByKey;
    const char16_t* keyText;
  };
  const Case cases[] = {
      {u"GenericQvBaseFactoryEXStub", kPlainStubType, -1, 1, false, u"DOMAIN:DEMO~PROJECT:Sample~TYPE:ITEMS~ID:5"},
      {u"QvBaseTreeFactoryStub", kTreeStubType, 1, 3, true, u"DOMAIN:DEMO~PROJECT:Sample~TYPE:FOLDERS~ID:5"}};
  for (const Case& c : cases) {
    InstallExtension(Link(), OfferedClasses{{}, {{c.type, kEntityClass}}, {{c.type, kHookClass}}}, c.className);
    CComPtr<IUnknown> factory = Stub(c.className, c.type, c.ownerId);
    ASSERT_TRUE(factory) << c.type;
    CComPtr<IDispatch> added;
    EXPECT_EQ(Face(factory.get())->AddItem(Key(77), &added), E_NOTIMPL) << c.type;
    EXPECT_EQ(added.get(), nullptr);

    const std::size_t deletes = Sent(u"DeleteSimpleKeyEntity").size();
    EXPECT_EQ(Face(factory.get())->RemoveItem(Key(c.removed)), S_OK) << c.type;
    const std::vector<std::u16string> sent = Sent(u"DeleteSimpleKeyEntity");
    ASSERT_EQ(sent.size(), deletes + (c.deletesByKey ? 1 : 0)) << c.type;
    if (c.deletesByKey) {
      CFrec request{CBstr(sent.back())};
      request.ReadRecord();
      EXPECT_EQ(request.Get(u"TABLE_NAME"), u"FOLDERS");
      EXPECT_EQ(request.Get(u"IDS"), u"3");
    }
    EXPECT_TRUE(g_script.deletedIds.empty());

    CBstr text;
    EXPECT_EQ(Core(factory.get()).KeyToText(Key(5), text), S_OK);
    EXPECT_EQ(std::u16string(text.View()), c.keyText) << c.type;
  }
}

// The factory extension that answers: its removal replaces the factory's,
// its failure is the removal's, its key text is the factory's.
TEST_F(StubFactories, AnExtensionThatAnswersAddDeleteAndKeyText) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {{kTreeStubType, kHookClass}}});
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  g_script.factoryResult = S_OK;
  // Each item is handed to the extension with its key and entity extension
  // before the factory sets it up.
  CComPtr<IDispatch> item;
  ASSERT_EQ(Face(factory.get())->get_Item(Key(4), &item), S_OK);
  EXPECT_EQ(g_script.setUpKeys, std::vector<std::u16string>{u"DOMAIN:DEMO~PROJECT:Sample~TYPE:FOLDERS~ID:4"});
  CComPtr<IEntityStubExtension> entityExtension;
  ASSERT_NE(g_script.setUpEntity, nullptr);
  EXPECT_EQ(g_script.setUpEntity->QueryInterface(IEntityStubExtension::kIid,
                                                 reinterpret_cast<void**>(&entityExtension)),
            S_OK);
  const std::size_t deletes = Sent(u"DeleteSimpleKeyEntity").size();
  EXPECT_EQ(Face(factory.get())->RemoveItem(Key(3)), S_OK);
  EXPECT_EQ(g_script.deletedIds, std::vector<std::u16string>{u"3"});
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity").size(), deletes);

  g_script.factoryResult = E_ACCESSDENIED;
  EXPECT_EQ(Face(factory.get())->RemoveItem(Key(4)), E_ACCESSDENIED);
  CComPtr<IDispatch> added;
  EXPECT_EQ(Face(factory.get())->AddItem(Key(77), &added), E_ACCESSDENIED);
  // A refused set-up: the item is not handed out.
  CComPtr<IDispatch> refused;
  EXPECT_EQ(Face(factory.get())->get_Item(Key(5), &refused), E_ACCESSDENIED);
  EXPECT_EQ(refused.get(), nullptr);

  for (HRESULT answer : {S_OK, E_ACCESSDENIED}) {
    g_script.keyTextResult = answer;
    CBstr text(u"before");
    EXPECT_EQ(Core(factory.get()).KeyToText(Key(5), text), answer);
    EXPECT_EQ(std::u16string(text.View()), answer == S_OK ? u"key-5" : u"before");
  }
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity").size(), deletes);
}

// The link's creation of a stub factory: the type record is given before
// the factory is bound, and an exception on the way is reported as the
// creation's failure, with nothing handed out.
TEST_F(StubFactories, TheLinkCreatesAStubFactoryAndReportsWhatWentWrong) {
  auto traces = [](auto run) {
    std::vector<std::u16string> texts;
    for (std::u16string& text : TracedRecords(run)) {
      if (text.find(u"_GetFactory") != std::u16string::npos) texts.push_back(std::move(text));
    }
    return texts;
  };
  auto count = [](const std::vector<std::u16string>& texts, std::u16string_view wanted) {
    int found = 0;
    for (const std::u16string& text : texts) found += text.find(wanted) != std::u16string::npos ? 1 : 0;
    return found;
  };
  RegisterFactoryClasses();
  CRemApiLinkXPtr link = Link();
  struct Case {
    const EntityTypeInfo* record;
    int fieldTypeTraces;
  };
  const Case cases[] = {{nullptr, 0}, {types_.FindByNumber(kTreeStubType), 2}};
  for (const Case& c : cases) {
    CComPtr<IDispatch> made;
    const std::vector<std::u16string> texts =
        traces([&] { EXPECT_EQ(link.CreateFactory(u"QvBaseTreeFactoryStub", c.record, &made), S_OK); });
    ASSERT_TRUE(made);
    EXPECT_EQ(count(texts, u"SetFieldType(pFieldType)"), c.fieldTypeTraces);
    EXPECT_EQ(count(texts, u"UNHANDLED EXCEPTION CAUGHT"), 0);
    EXPECT_EQ(Core(made.get()).TypeCode(), c.record ? kTreeStubType : 0);
  }

  RegisterFactoryFieldTypeSetter([](IUnknown*, const EntityTypeInfo*) -> HRESULT {
    IErrorInfo* info = nullptr;
    const HRESULT hr = Global::MakeQvError(4712, u"The type cannot be given.", GUID{}, IID_IUnknown);
    GetErrorInfo(0, &info);
    const qv::ComError error(hr, info);
    if (info) info->Release();
    throw error;
  });
  CComPtr<IDispatch> failed;
  HRESULT hr = S_OK;
  const std::vector<std::u16string> texts = traces(
      [&] { hr = link.CreateFactory(u"QvBaseTreeFactoryStub", types_.FindByNumber(kTreeStubType), &failed); });
  UnregisterFactoryClasses();
  EXPECT_EQ(ProductErrorOf(hr), std::make_pair(4712u, std::u16string(u"The type cannot be given.")));
  EXPECT_EQ(failed.get(), nullptr);
  EXPECT_EQ(count(texts, u"UNHANDLED EXCEPTION CAUGHT"), 1);
}

// The items of a type have the fields of its own table and of the further
// tables its factory extension names; a failing extension fails the
// binding.
TEST_F(StubFactories, TheFieldsOfTheExtensionsFurtherTablesAreTheItemsToo) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kPlainStubType, kHookClass}}});
  struct Case {
    std::vector<std::u16string> tables;
    HRESULT result;
    bool bound;
    bool folderFields;
  };
  const Case cases[] = {{{}, S_OK, true, false},
                        {{u"", u"FOLDERS"}, S_OK, true, true},
                        {{u"FOLDERS"}, E_ACCESSDENIED, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tables.size());
    g_script.extraTables = c.tables;
    g_script.extraTablesResult = c.result;
    CComPtr<IUnknown> factory = Stub(u"GenericQvBaseFactoryEXStub", kPlainStubType);
    EXPECT_EQ(static_cast<bool>(factory), c.bound);
    if (!factory) continue;
    short group = -1;
    EXPECT_EQ(Core(factory.get()).GetFieldGroupOfField(u"IT_NAME", &group), S_OK);
    EXPECT_EQ(Core(factory.get()).GetFieldGroupOfField(u"FL_NAME", &group), c.folderFields ? S_OK : S_FALSE);
  }
}

// The lists of a stub factory are cached under the identity text its
// extension gives, else under its owner's key: factories of two owners
// share cached lists only where the extension gives both the same text.
TEST_F(StubFactories, CachedListsGoByTheExtensionsIdentityText) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kTreeStubType, kHookClass}}});
  const std::pair<HRESULT, bool> cases[] = {{E_NOTIMPL, false}, {S_OK, true}, {E_FAIL, false}};
  const CBstr filter(u"[Filter]{FL_NAME:\"x\"}");
  for (const auto& [identity, shared] : cases) {
    SCOPED_TRACE(identity);
    g_script.identityResult = identity;
    CComPtr<IUnknown> first = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
    CComPtr<IUnknown> second = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 2);
    ASSERT_TRUE(first && second);
    CComPtr<IList> list;
    BSTR none = SysAllocString(u"");
    ASSERT_EQ(Face(first.get())->NewList(none, &list), S_OK);
    SysFreeString(none);
    ASSERT_EQ(Core(first.get()).PutCachedList(filter, list.get()), S_OK);
    CComPtr<IList> found;
    EXPECT_EQ(Core(second.get()).GetCachedList(filter, &found), shared ? S_OK : S_FALSE);
    EXPECT_EQ(Core(first.get()).RemoveCachedList(CBstr(u"[empty]")), S_OK);
    CComPtr<IList> gone;
    EXPECT_EQ(Core(first.get()).GetCachedList(filter, &gone), S_FALSE);
  }
}

// A stub factory searches and checks its type's entities in and out as
// the factories with those faces do: searchable only where the session
// lists its table (the gateway's lists none), its version control sent
// for its table.
TEST_F(StubFactories, AStubFactoryHasTheSearchAndVersionFaces) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kPlainStubType, kHookClass}}});
  CComPtr<IUnknown> factory = Stub(u"GenericQvBaseFactoryEXStub", kPlainStubType);
  ASSERT_TRUE(factory);
  CComPtr<ISearchableFactory> searchable;
  ASSERT_EQ(factory->QueryInterface(ISearchableFactory::kIid, reinterpret_cast<void**>(&searchable)), S_OK);
  VARIANT_BOOL isSearchable = VARIANT_TRUE;
  EXPECT_EQ(searchable->get_IsSearchable(&isSearchable), S_OK);
  EXPECT_EQ(isSearchable, VARIANT_FALSE);
  CComPtr<IVersionedEntitiesFactory> versioned;
  ASSERT_EQ(factory->QueryInterface(IVersionedEntitiesFactory::kIid, reinterpret_cast<void**>(&versioned)), S_OK);
  LONG count = -1;
  versioned->get_CheckedOutEntitiesCount(&count);
  const std::vector<std::u16string> sent = Sent(u"GetCheckedOutCount");
  ASSERT_EQ(sent.size(), 1u);
  CFrec request{CBstr(sent[0])};
  request.ReadRecord();
  EXPECT_EQ(request.Get(u"TABLE_NAME"), u"ITEMS");
}

TEST_F(StubFactories, TheOwnerIdColumnNeedsItsContract) {
  // Without any extension, and with one that lacks the contract.
  for (bool hookOnly : {false, true}) {
    if (hookOnly) InstallExtension(Link(), OfferedClasses{{}, {}, {{kTreeStubType, kHookClass}}});
    CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
    ASSERT_TRUE(factory);
    auto& stub = static_cast<QvBaseTreeFactoryStub&>(Core(factory.get()));
    CBstr name;
    EXPECT_EQ(ProductErrorOf(stub.GetOwnerIdFieldName(name)),
              std::make_pair(1002u, std::u16string(u"Get owner id field name not supported in factory extension.")))
        << hookOnly;
  }
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kTreeStubType, kOwnerIdClass}}}, u"owner ids");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  auto& stub = static_cast<QvBaseTreeFactoryStub&>(Core(factory.get()));
  for (int i = 0; i < 2; ++i) {
    CBstr name;
    EXPECT_EQ(stub.GetOwnerIdFieldName(name), S_OK);
    EXPECT_EQ(name, u"FL_PARENT_ID");
  }
  EXPECT_EQ(g_script.ownerIdAsked, 1);
}

TEST_F(StubFactories, TheNameColumnIsAskedOnce) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kTreeStubType, kHookClass}}});
  struct Case {
    HRESULT answer;
    const char16_t* column;
    const char16_t* kept;
  };
  const Case cases[] = {{S_OK, u"FL_NAME", u"FL_NAME"}, {S_FALSE, u"FL_NAME", u""}, {S_OK, u"", u""}};
  for (const Case& c : cases) {
    g_script.nameAsked = 0;
    g_script.nameResult = c.answer;
    g_script.nameColumn = c.column;
    CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
    ASSERT_TRUE(factory);
    auto& stub = static_cast<QvBaseTreeFactoryStub&>(Core(factory.get()));
    EXPECT_EQ(stub.GetNameFieldName(), c.kept);
    EXPECT_EQ(stub.GetNameFieldName(), c.kept);
    EXPECT_EQ(g_script.nameAsked, 1) << static_cast<int>(c.answer);
  }
}

TEST_F(StubFactories, EntitiesCarryTheFactorysDescriptorOrNone) {
  struct Case {
    const char16_t* className;
    LONG type;  // 0: the factory has no record
  };
  const Case cases[] = {{u"QvSimpleKeyFactoryStub", 0},
                        {u"GenericQvBaseFactoryEXStub", 0},
                        {u"GenericQvBaseFactoryEXStub", kPlainStubType},
                        {u"QvBaseTreeFactoryStub", kTreeStubType}};
  for (const Case& c : cases) {
    CComPtr<IUnknown> factory = Stub(c.className, c.type);
    ASSERT_TRUE(factory);
    RefPtr<ICachedEntity> held;
    ASSERT_EQ(Core(factory.get()).CreateItemObject(held), S_OK);
    auto* entity = dynamic_cast<CQvBaseField*>(held.get());
    ASSERT_TRUE(entity);
    CEntityStubSupport* stub = EntityStubOf(*entity);
    ASSERT_TRUE(stub);
    EXPECT_EQ(stub->Descriptor(), c.type ? types_.FindByNumber(c.type) : nullptr);
  }
}

TEST_F(StubFactories, AnEntityNeedsTheContractsOfItsKind) {
  InstallExtension(Link(), OfferedClasses{{}, {}, {{kTreeStubType, kHookClass}}});
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> item;
  EXPECT_EQ(Face(factory.get())->get_Item(Key(2), &item), E_NOINTERFACE);
  EXPECT_EQ(item.get(), nullptr);

  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> again = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(again);
  ASSERT_EQ(Face(again.get())->get_Item(Key(4), &item), S_OK);
  CComPtr<IBaseField> field;
  ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  VARIANT value;
  VariantInit(&value);
  BSTR name = SysAllocString(u"FL_NAME");
  EXPECT_EQ(field->get_Field(name, &value), S_OK);
  SysFreeString(name);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(qv::BstrView(value.bstrVal), u"from the extension");
  VariantClear(&value);
  EXPECT_EQ(g_script.fieldsRead, std::vector<std::u16string>{u"FL_NAME"});
}

// The extension face of a stub entity: the objects its type's extensions
// made for it once the factory set it up (none before), no host, as they
// are not aggregated into the entity.
TEST_F(StubFactories, AStubEntityAnswersItsExtensionFace) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);

  RefPtr<ICachedEntity> made;
  ASSERT_EQ(Core(factory.get()).CreateItemObject(made), S_OK);
  auto* fresh = dynamic_cast<CQvBaseField*>(made.get());
  ASSERT_TRUE(fresh);
  std::vector<CComPtr<IUnknown>> extensions{CComPtr<IUnknown>(factory.get())};
  EXPECT_TRUE(ExtensibleEntityOf(*fresh).SupportsExtensions());
  ASSERT_EQ(ExtensibleEntityOf(*fresh).GetExtensions(extensions), S_OK);
  EXPECT_TRUE(extensions.empty());

  CComPtr<IDispatch> item;
  ASSERT_EQ(Face(factory.get())->get_Item(Key(4), &item), S_OK);
  auto* object = dynamic_cast<QvTreeFieldStub*>(item.get());
  ASSERT_TRUE(object);
  ASSERT_TRUE(object->InnerEntity());
  IExtensibleEntityBase& face = ExtensibleEntityOf(*object->InnerEntity());
  EXPECT_TRUE(face.SupportsExtensions());
  ASSERT_EQ(face.GetExtensions(extensions), S_OK);
  ASSERT_EQ(extensions.size(), 1u);
  CComPtr<IEntityStubExtension> contract;
  EXPECT_EQ(extensions[0]->QueryInterface(IEntityStubExtension::kIid, reinterpret_cast<void**>(&contract)), S_OK);
  IUnknown* host = factory.get();  // what the slot held before
  EXPECT_EQ(face.GetExtensionHost(&host), E_NOINTERFACE);
  EXPECT_EQ(host, nullptr);
  EXPECT_EQ(entityClass_.created, 1);
}

// A keyed stub's own face carries the field access, history and
// attachments of every entity and mail: late binding finds each name on
// the item and on the face, and the members the stubs answer their own way
// (whether it has attachments: the records subsystem's answer) are reached
// by name.
TEST_F(StubFactories, LateBindingFindsEveryMemberOfAKeyedStubsOwnFace) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> item;
  ASSERT_EQ(Face(factory.get())->get_Item(Key(4), &item), S_OK);
  CComPtr<IBaseFieldExMail> own;
  ASSERT_EQ(item->QueryInterface(IBaseFieldExMail::kIid, reinterpret_cast<void**>(&own)), S_OK);
  CComPtr<IBaseFieldEx> ex;
  ASSERT_EQ(item->QueryInterface(IBaseFieldEx::kIid, reinterpret_cast<void**>(&ex)), S_OK);
  for (const char16_t* name : {u"IsLocked", u"LockObject", u"UnLockObject", u"Field", u"ID", u"AutoPost", u"Post",
                               u"Refresh", u"Undo", u"Modified", u"Virtual", u"History", u"Attachments",
                               u"HasAttachment", u"Mail"}) {
    const std::string what = qv::text::Utf16ToUtf8(name);
    DISPID onItem = DISPID_UNKNOWN;
    DISPID onFace = DISPID_UNKNOWN;
    EXPECT_EQ(qv::com::GetDispId(item.get(), name, &onItem), S_OK) << what;
    EXPECT_EQ(qv::com::GetDispId(own.get(), name, &onFace), S_OK) << what;
  }

  auto records = std::make_shared<FakeRecordsService>();
  records->hasAttachment = VARIANT_TRUE;
  SetEntityRecordsService(records);
  VARIANT has;
  VariantInit(&has);
  const HRESULT asked = qv::com::InvokeByName(item.get(), u"HasAttachment", DISPATCH_PROPERTYGET, {}, {}, &has);
  VARIANT history;
  VariantInit(&history);
  const HRESULT historyAsked = qv::com::InvokeByName(own.get(), u"History", DISPATCH_PROPERTYGET, {}, {}, &history);
  SetEntityRecordsService(nullptr);
  EXPECT_EQ(asked, S_OK);
  EXPECT_EQ(has.vt, VT_BOOL);
  EXPECT_EQ(has.boolVal, VARIANT_TRUE);
  EXPECT_EQ(historyAsked, S_OK);
  VariantClear(&history);
  ASSERT_EQ(records->calls.size(), 2u);
  EXPECT_EQ(records->calls[0].text, u"HasAttachment");
  EXPECT_EQ(records->calls[0].wrapper, own.get());
  EXPECT_EQ(records->calls[1].text.substr(0, 11), u"NewHistory ");
}

// A multi-value field of an extension's type, through the item's
// FieldMultiValue: its text is the one the extension reads, and a list put
// back goes to the extension's store, joined by ";".
TEST_F(StubFactories, AMultiValueFieldIsReadAndStoredThroughTheExtension) {
  for (std::vector<CBstr>& row : customization_->rows) {
    if (std::find(row.begin(), row.end(), CBstr(u"FL_NAME")) == row.end()) continue;
    row = Field(u"FL_NAME", u"FOLDERS",
                {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_MULTIVALUE", u"Y"}});
  }
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> item;
  ASSERT_EQ(Face(factory.get())->get_Item(Key(4), &item), S_OK);
  CComPtr<IBaseField2> field;
  ASSERT_EQ(item->QueryInterface(IBaseField2::kIid, reinterpret_cast<void**>(&field)), S_OK);
  g_script.fieldsRead.clear();

  BSTR name = SysAllocString(u"FL_NAME");
  CComPtr<IMultiValue> values;
  ASSERT_EQ(field->get_FieldMultiValue(name, &values), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(values->get_Text(&text), S_OK);
  EXPECT_EQ(qv::BstrView(text), u"from the extension");
  SysFreeString(text);
  EXPECT_EQ(g_script.fieldsRead, std::vector<std::u16string>{u"FL_NAME"});

  text = SysAllocString(u"a;b");
  ASSERT_EQ(values->put_Text(text), S_OK);
  SysFreeString(text);
  EXPECT_EQ(field->put_FieldMultiValue(name, values.get()), S_OK);
  SysFreeString(name);
  ASSERT_FALSE(g_script.fieldsPut.empty());
  EXPECT_EQ(g_script.fieldsPut.back(), u"FL_NAME");
  EXPECT_EQ(g_script.valuesPut.back(), u"a;b");
}

TEST_F(StubFactories, ATreeTypesItemIsANamedNodeWithItsWrapperExtensions) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  // Without a wrapper extension the version members are not there.
  CComPtr<IDispatch> plain;
  ASSERT_EQ(Face(factory.get())->get_Item(Key(4), &plain), S_OK);
  CComPtr<IVersionedEntity> unversioned;
  ASSERT_EQ(plain->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&unversioned)), S_OK);
  LONG number = -1;
  EXPECT_EQ(unversioned->get_VersionNumber(&number), E_NOTIMPL);
  EXPECT_EQ(g_script.wrappersTold, 0);

  InstallExtension(Link(), OfferedClasses{{{kTreeStubType, kWrapperClass}}, {}, {}}, u"wrappers");
  CComPtr<IDispatch> item;
  ASSERT_EQ(Face(factory.get())->get_Item(Key(4), &item), S_OK);
  EXPECT_EQ(wrapperClass_.created, 1);
  EXPECT_EQ(g_script.wrappersTold, 1);
  EXPECT_NE(g_script.toldItem, nullptr);

  // The name is the name column's text, which the extension answers as
  // it answers every field.
  CComPtr<ISysTreeNode2> node;
  ASSERT_EQ(item->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node)), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(node->get_Name(&name), S_OK);
  EXPECT_EQ(qv::BstrView(name), u"from the extension");
  SysFreeString(name);
  CComPtr<IStringRepresentation> text;
  ASSERT_EQ(item->QueryInterface(IStringRepresentation::kIid, reinterpret_cast<void**>(&text)), S_OK);
  ASSERT_EQ(text->ToString(&name), S_OK);
  EXPECT_EQ(qv::BstrView(name), u"from the extension");
  SysFreeString(name);
  EXPECT_EQ(g_script.fieldsRead, (std::vector<std::u16string>{u"FL_NAME", u"FL_NAME"}));
  SHORT depth = -1;
  EXPECT_EQ(node->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 2);
  LONG type = -1;
  EXPECT_EQ(node->get_Type(&type), S_OK);
  EXPECT_EQ(type, 0);
  // With the version text the entity's getter answers: no version control
  // in this project.
  CComPtr<IVersionedEntity> versioned;
  ASSERT_EQ(item->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned)), S_OK);
  EXPECT_EQ(versioned->get_VersionNumber(&number), S_FALSE);
}

// The item's own interfaces and names come first; what it does not have
// is asked of its wrapper extensions: interfaces of every extension, names
// of those with a dispatch face.
TEST_F(StubFactories, AnItemReachesItsExtensionsForWhatItDoesNotHave) {
  struct Case {
    const char16_t* className;
    LONG type;
    LONG ownerId;
    LONG key;
  };
  const Case cases[] = {{u"GenericQvBaseFactoryEXStub", kPlainStubType, -1, 1},
                        {u"QvBaseTreeFactoryStub", kTreeStubType, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    InstallExtension(Link(), OfferedClasses{{{c.type, kWrapperClass}}, {{c.type, kEntityClass}}, {}},
                     u"without a dispatch face");
    CComPtr<IUnknown> factory = Stub(c.className, c.type, c.ownerId);
    ASSERT_TRUE(factory);
    CComPtr<IDispatch> item;
    ASSERT_EQ(Face(factory.get())->get_Item(Key(c.key), &item), S_OK);
    CComPtr<IStubColumnPrefix> prefix;
    ASSERT_EQ(item->QueryInterface(IStubColumnPrefix::kIid, reinterpret_cast<void**>(&prefix)), S_OK);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(prefix->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.get(), CComPtr<IUnknown>(item.get()).get());
    CComPtr<IUnknown> none;
    EXPECT_EQ(item->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(CallByName(item.get(), u"ExtensionGreeting").first, DISP_E_UNKNOWNNAME);

    InstallExtension(Link(), OfferedClasses{{{c.type, kDispatchClass}}, {{c.type, kEntityClass}}, {}},
                     u"with a dispatch face");
    CComPtr<IUnknown> again = Stub(c.className, c.type, c.ownerId);
    ASSERT_TRUE(again);
    CComPtr<IDispatch> extended;
    ASSERT_EQ(Face(again.get())->get_Item(Key(c.key), &extended), S_OK);
    g_script.extensionInvoked.clear();
    EXPECT_EQ(CallByName(extended.get(), u"ExtensionGreeting"),
              std::make_pair(S_OK, std::u16string(u"hello from the extension")));
    EXPECT_EQ(g_script.extensionInvoked, std::vector<DISPID>{DispatchExtension::kGreeting});
    // A member of the item's own stays the item's.
    EXPECT_EQ(CallByName(extended.get(), u"ID").first, S_OK);
    EXPECT_EQ(g_script.extensionInvoked.size(), 1u);
  }
}

// The entity stub offers its steps to the extension first; the entity's
// own step runs where the extension leaves it the work.
TEST_F(StubFactories, AnEntityOffersItsStepsToTheExtensionFirst) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  CQvBaseField* found = nullptr;
  RefPtr<ICachedEntity> held;
  ASSERT_EQ(Core(factory.get()).GetItem(Key(4), &found, &held), S_OK);
  auto* entity = dynamic_cast<QvBaseTreeFieldStub*>(found);
  ASSERT_TRUE(entity);

  // Puts are the extension's: nothing changes in the entity.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 3;
  EXPECT_EQ(entity->put_Field(CBstr(u"FL_NAME"), value, nullptr), S_OK);
  EXPECT_EQ(g_script.fieldsPut, std::vector<std::u16string>{u"FL_NAME"});
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(entity->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  // A client's check of a put goes to the extension as a check, which
  // must store nothing.
  LONG ok = 0;
  EXPECT_EQ(entity->_VerifyPutFieldWithErrorOnFail(CBstr(u"FL_NAME"), value, nullptr, &ok), S_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(g_script.fieldsPut, (std::vector<std::u16string>{u"FL_NAME", u"FL_NAME"}));
  EXPECT_EQ(g_script.putsChecked, (std::vector<bool>{false, true}));
  // Both are a client's puts (origin 0); the check says so by its flag.
  EXPECT_EQ(g_script.putOrigins, (std::vector<LONG>{0, 0}));

  struct Case {
    HRESULT result;
    LONG flow;
    bool extensionDid;  // else the entity's own step ran
  };
  const Case cases[] = {{E_NOTIMPL, 1000, false}, {S_OK, 1000, false}, {S_OK, 1001, true}, {E_FAIL, 1001, true}};
  for (const Case& c : cases) {
    g_script.entityResult = c.result;
    g_script.flow = c.flow;
    CBstr record;
    const HRESULT before = entity->_BeforePost_(CBstr(u"{}"), record, nullptr, 0);
    EXPECT_EQ(record == u"{MADE:1}", c.extensionDid && SUCCEEDED(c.result)) << c.flow;
    // Nothing is modified: the entity's own step has nothing to post.
    EXPECT_EQ(before, c.extensionDid ? c.result : S_FALSE) << c.flow;
  }

  // The send: the extension's answer without a request, or the entity's
  // own post when the extension does not send.
  g_script.entityResult = S_OK;
  const std::size_t posts = Sent(u"PostSimpleKeyEntity").size();
  CBstr answer;
  EXPECT_EQ(entity->_DoPost_(CBstr(u"{METHOD:POST}"), answer, 0), S_OK);
  EXPECT_EQ(answer, u"{ANSWER:1}");
  EXPECT_NE(g_script.postedEntity, nullptr);
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), posts);

  // Events: handled by the extension, or by the entity as well.
  g_script.flow = 1001;
  g_script.entityResult = S_FALSE;
  LONG code = 13;
  CBstr text(u"0");
  EXPECT_EQ(entity->OnNotify(code, text, nullptr), S_FALSE);
  EXPECT_EQ(g_script.notified, std::vector<LONG>{13});

  // The columns a new entity sends: the base's, then the extension's.
  const std::pair<HRESULT, std::vector<std::u16string>> columnCases[] = {
      {S_FALSE, {u"FL_NAME"}}, {S_OK, {u"FL_NAME", u"A", u"B"}}, {E_FAIL, {u"FL_NAME"}}};
  g_script.creationColumns = u"A;B";
  for (const auto& [result, expected] : columnCases) {
    g_script.creationResult = result;
    std::vector<CBstr> columns;
    EXPECT_EQ(entity->GetCreationColumns(columns), S_OK);
    std::vector<std::u16string> names;
    for (const CBstr& column : columns) names.push_back(column.Str());
    EXPECT_EQ(names, expected) << result;
  }
}

// The answer of a post goes to the extension's after-post step first;
// the entity applies it where the extension leaves it that, and then tells
// the extension the answer, whose failure is the post's.
TEST_F(StubFactories, APostsAnswerIsOfferedToTheExtension) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  CQvBaseField* entity = nullptr;
  RefPtr<ICachedEntity> held;
  ASSERT_EQ(Core(factory.get()).GetItem(Key(4), &entity, &held), S_OK);
  struct Case {
    const char* name;
    HRESULT afterPost;
    LONG flow;
    HRESULT told;
    HRESULT expected;
    bool applied;
  };
  const HRESULT refused = static_cast<HRESULT>(0x80040000u + 4712);
  const Case cases[] = {
      {"left to the entity", E_NOTIMPL, 1000, S_OK, S_OK, true},
      {"seen, left at 1000", S_OK, 1000, S_OK, S_OK, true},
      {"taken over", S_OK, 1001, S_OK, S_OK, false},
      {"taken over and failed", E_FAIL, 1001, S_OK, E_FAIL, false},
      {"applied, the extension fails the answer", E_NOTIMPL, 1000, refused, refused, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_script.afterPostResult = c.afterPost;
    g_script.afterPostFlow = c.flow;
    g_script.postAnswerResult = c.told;
    g_script.postAnswersTold.clear();
    const std::u16string name = u"posted " + std::u16string(1, static_cast<char16_t>(u'a' + n++));
    CFrec fields;
    fields.Add(u"FL_NAME", CBstr(name));
    CFrec answer;
    answer.Add(u"FIELDS", fields.WriteText());
    const CBstr answerText = answer.WriteText();
    EXPECT_EQ(entity->_AfterPost_(answerText, nullptr, 0), c.expected);
    CBstr value;
    int group = -1;
    entity->GetValueAndGroup(CBstr(u"FL_NAME"), value, group);
    EXPECT_EQ(value == CBstr(name), c.applied);
    EXPECT_EQ(g_script.postAnswersTold, c.applied ? std::vector<std::u16string>{answerText.Str()}
                                                  : std::vector<std::u16string>{});
  }
}

// The entity's fetch request goes to the extension first: its answer is
// the fetch's and nothing is sent; a failure is the read's; E_NOTIMPL
// sends the request.
TEST_F(StubFactories, AnEntitysFetchIsOfferedToTheExtension) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  struct Case {
    LONG key;
    HRESULT fetch;
    HRESULT expected;
    const char16_t* value;  // null: none read
    bool sent;
  };
  const HRESULT refused = static_cast<HRESULT>(0x80040000u + 4713);
  const Case cases[] = {{2, S_OK, S_OK, u"from the extension's fetch", false},
                        {3, refused, refused, nullptr, false},
                        {4, E_NOTIMPL, S_OK, u"Second", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    g_script.fetchResult = c.fetch;
    g_script.fetchRequests.clear();
    CQvBaseField* entity = nullptr;
    RefPtr<ICachedEntity> held;
    ASSERT_EQ(Core(factory.get()).GetItem(Key(c.key), &entity, &held), S_OK);
    const std::size_t sent = Sent(u"GetSimpleKeyEntity").size();
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(entity->GetFieldValue(CBstr(u"FL_NAME"), &value, nullptr, true), c.expected);
    EXPECT_EQ(g_script.fetchRequests.size(), 1u);
    if (!g_script.fetchRequests.empty()) {
      CFrec request{CBstr(g_script.fetchRequests[0])};
      request.ReadRecord();
      EXPECT_TRUE(request.Exists(u"IDS"));
      EXPECT_TRUE(request.Exists(u"FIELDS"));
    }
    if (c.value) {
      EXPECT_EQ(CBstr::FromVariant(value), std::u16string(c.value));
    }
    VariantClear(&value);
    EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size() > sent, c.sent);
  }
}

// A put keeps the entity's own offers and checks; only its store is the
// extension's, typed puts included. The entity's field services store into
// the entity itself: an extension storing there is not handed its own put
// back.
TEST_F(StubFactories, OnlyTheStoreOfAPutIsTheExtensions) {
  InstallExtension(Link(), OfferedClasses{{}, {{kPlainStubType, kEntityClass}}, {}}, u"entities");
  auto services = std::make_shared<FakeEntityServices>();
  services->groupRecords[0] = u"{IT_NAME:\"old\"}";
  auto binding = std::make_shared<CItemBinding>();
  binding->type = *types_.FindByNumber(kPlainStubType);
  binding->services = services;
  auto entity = std::make_shared<QvBaseFieldStub>(binding);
  ASSERT_EQ(entity->InitializeExtensions(kPlainStubType, Link()), S_OK);
  const std::vector<CBstr> names{CBstr(u"IT_NAME")};
  ASSERT_EQ(entity->SetFieldGroup(&names, 1, 0), S_OK);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"new");

  struct Case {
    HRESULT offered;  // what the entity's own extensions answer (S_FALSE: none handles it)
    HRESULT expected;
    bool stored;      // the type's extension got the store
  };
  const Case cases[] = {{S_OK, S_OK, false}, {E_ACCESSDENIED, E_ACCESSDENIED, false}, {S_FALSE, S_OK, true}};
  for (const Case& c : cases) {
    services->extensionResult = c.offered;
    g_script.fieldsPut.clear();
    EXPECT_EQ(entity->put_Field(CBstr(u"IT_NAME"), value, nullptr), c.expected) << c.offered;
    EXPECT_EQ(g_script.fieldsPut.size(), c.stored ? 1u : 0u) << c.offered;
  }
  g_script.fieldsPut.clear();
  EXPECT_EQ(entity->PutFieldString(CBstr(u"IT_NAME"), CBstr(u"typed")), S_OK);
  EXPECT_EQ(g_script.fieldsPut, std::vector<std::u16string>{u"IT_NAME"});

  CComPtr<IQvBaseFieldServices> face;
  ASSERT_EQ(CreateFieldServices(entity, &face), S_OK);
  g_script.fieldsPut.clear();
  BSTR name = SysAllocString(u"IT_NAME");
  EXPECT_EQ(face->SetFieldValue(name, value), S_OK);
  SysFreeString(name);
  VariantClear(&value);
  EXPECT_TRUE(g_script.fieldsPut.empty());
  CBstr stored;
  int group = -1;
  EXPECT_EQ(entity->GetValueAndGroup(CBstr(u"IT_NAME"), stored, group), 1);
  EXPECT_EQ(stored, u"new");
}

// A new entity takes the extension's default values, kept over an undo;
// one the server holds is not asked.
TEST_F(StubFactories, ANewEntityTakesTheExtensionsDefaults) {
  InstallExtension(Link(), OfferedClasses{{}, {{kTreeStubType, kEntityClass}}, {}}, u"entities");
  CComPtr<IUnknown> factory = Stub(u"QvBaseTreeFactoryStub", kTreeStubType, 1);
  ASSERT_TRUE(factory);
  CQvBaseField* posted = nullptr;
  ASSERT_EQ(Core(factory.get()).GetItem(Key(4), &posted), S_OK);
  EXPECT_EQ(g_script.defaultsAsked, 0);

  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CQvBaseField* made = nullptr;
  RefPtr<ICachedEntity> held;
  ASSERT_EQ(Core(factory.get()).GetItem(none, &made, &held), S_OK);
  EXPECT_EQ(g_script.defaultsAsked, 1);
  ASSERT_EQ(made->Undo(), S_OK);
  CBstr value;
  int group = -1;
  EXPECT_EQ(made->GetValueAndGroup(CBstr(u"FL_NAME"), value, group), 1);
  EXPECT_EQ(value, u"New folder");
}

// A dependent entity's puts go to the extension only where the user may
// change its owner: a type that checks its owner's grant refuses the put
// while no grant on the owner's table is known.
TEST_F(StubFactories, ADependentEntitysPutKeepsTheOwnersGrant) {
  InstallExtension(Link(),
                   OfferedClasses{{}, {{kCheckedNoteType, kEntityClass}, {kNoteStubType, kEntityClass}}, {}},
                   u"entities");
  struct Case {
    LONG type;
    HRESULT expected;
    bool asked;
  };
  const Case cases[] = {{kCheckedNoteType, static_cast<HRESULT>(0x80040000u + 6100), false},
                        {kNoteStubType, S_OK, true}};
  for (const Case& c : cases) {
    g_script.fieldsPut.clear();
    CComPtr<IUnknown> factory = Stub(u"QvBaseDependentFactoryStub", c.type, 7);
    ASSERT_TRUE(factory);
    // A new note each time: the table's posted ones are cached with the
    // type they were first made for.
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CQvBaseField* note = nullptr;
    RefPtr<ICachedEntity> held;
    ASSERT_EQ(Core(factory.get()).GetItem(none, &note, &held), S_OK);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 1;
    const HRESULT hr = note->put_Field(CBstr(u"NT_TEXT"), value, nullptr);
    EXPECT_EQ(hr, c.expected) << c.type;
    if (FAILED(hr)) {
      EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
    }
    EXPECT_EQ(g_script.fieldsPut.size(), c.asked ? 1u : 0u) << c.type;
  }
}

// The automation objects of requirements, runs, tests, test sets, test
// instances and components carry the wrapper extensions of their kind; those of defects,
// asset relations and coverage none, even when some are offered for their
// type code.
TEST_F(StubFactories, ItemsLoadTheWrapperExtensionsOfTheirClassKind) {
  RegisteredExtensionClass<KindExtension<7>> req(qv::GuidFrom("0AE4A26B-C578-4AC5-879E-D42DE04AE737"));
  RegisteredExtensionClass<KindExtension<8>> run(qv::GuidFrom("F75FED82-F499-4F43-B85B-9490E83B2E3C"));
  RegisteredExtensionClass<KindExtension<10>> test(qv::GuidFrom("31658C79-759A-4459-A34F-B884947DABE6"));
  RegisteredExtensionClass<KindExtension<11>> testSet(qv::GuidFrom("C2B7E0A4-5D1F-4E83-9A6C-3F08B1D4E927"));
  RegisteredExtensionClass<KindExtension<12>> instance(qv::GuidFrom("7EAC61DC-F841-4721-9123-BDD682745425"));
  RegisteredExtensionClass<KindExtension<19>> component(qv::GuidFrom("DEE7CF9F-FEF9-4533-A4EF-B8C4D1C2363F"));
  RegisteredExtensionClass<KindExtension<2>> defect(qv::GuidFrom("8DF6A4A6-82F2-42B2-8D95-F6A4787431CE"));
  RegisteredExtensionClass<KindExtension<64>> relation(qv::GuidFrom("05E5C1EF-AB10-417E-B0A0-401119D26DEF"));
  OfferedClasses offered;
  offered.wrappers = {{7, qv::GuidFrom("0AE4A26B-C578-4AC5-879E-D42DE04AE737")},
                      {8, qv::GuidFrom("F75FED82-F499-4F43-B85B-9490E83B2E3C")},
                      {10, qv::GuidFrom("31658C79-759A-4459-A34F-B884947DABE6")},
                      {11, qv::GuidFrom("C2B7E0A4-5D1F-4E83-9A6C-3F08B1D4E927")},
                      {12, qv::GuidFrom("7EAC61DC-F841-4721-9123-BDD682745425")},
                      {19, qv::GuidFrom("DEE7CF9F-FEF9-4533-A4EF-B8C4D1C2363F")},
                      {2, qv::GuidFrom("8DF6A4A6-82F2-42B2-8D95-F6A4787431CE")},
                      {64, qv::GuidFrom("05E5C1EF-AB10-417E-B0A0-401119D26DEF")}};
  InstallExtension(Link(), offered);
  CComPtr<IBaseFactory> items = Factory(kItemType, 1);
  ASSERT_TRUE(items);
  const std::shared_ptr<CQvBaseField> entity = Entity(items.get(), 2);
  ASSERT_TRUE(entity);

  struct Case {
    const char16_t* className;
    std::atomic<int>* loaded;  // null: none
  };
  const Case cases[] = {{u"CReqFactory", &req.created},        {u"CRunFactory", &run.created},
                        {u"CTestFactory", &test.created},      {u"CTestSetFactory", &testSet.created},
                        {u"CTSTestFactory", &instance.created},
                        {u"CComponentFactory", &component.created}, {u"CBugFactory", nullptr},
                        {u"CAssetRelationFactory", nullptr},   {u"CCoverageFactory", nullptr}};
  std::atomic<int>* const all[] = {&req.created,      &run.created,       &test.created,   &testSet.created,
                                   &instance.created, &component.created, &defect.created, &relation.created};
  for (const Case& c : cases) {
    for (std::atomic<int>* counter : all) *counter = 0;
    g_script.wrappersTold = 0;
    const FactoryClass* row = FindFactoryClass(c.className);
    ASSERT_TRUE(row);
    CComPtr<IDispatch> item;
    ASSERT_EQ(CreateFactoryItem(*row, Link(), entity, &item), S_OK);
    for (std::atomic<int>* counter : all) EXPECT_EQ(*counter, counter == c.loaded ? 1 : 0) << row->typeCode;
    EXPECT_EQ(g_script.wrappersTold, c.loaded ? 1 : 0) << row->typeCode;
    // The wrapper is an item of the class all the same.
    CComPtr<IBaseField> field;
    EXPECT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  }
}

// The built-in classes' items reach their wrapper extensions for what they
// do not have, as the stub items do: interfaces of every extension, names
// of those with a dispatch face.
TEST_F(StubFactories, ABuiltInItemReachesItsExtensionsForWhatItDoesNotHave) {
  RegisteredExtensionClass<KindExtension<7>> told(qv::GuidFrom("0AE4A26B-C578-4AC5-879E-D42DE04AE737"));
  CComPtr<IBaseFactory> items = Factory(kItemType, 1);
  ASSERT_TRUE(items);
  const std::shared_ptr<CQvBaseField> entity = Entity(items.get(), 2);
  ASSERT_TRUE(entity);
  const std::pair<const char16_t*, LONG> cases[] = {{u"CReqFactory", 7}, {u"CTestFactory", 10}};
  for (const auto& [className, kind] : cases) {
    SCOPED_TRACE(kind);
    InstallExtension(Link(), OfferedClasses{{{kind, qv::GuidFrom("0AE4A26B-C578-4AC5-879E-D42DE04AE737")}}, {}, {}},
                     u"told");
    InstallExtension(Link(), OfferedClasses{{{kind, kDispatchClass}}, {}, {}}, u"with a dispatch face");
    const FactoryClass* row = FindFactoryClass(className);
    ASSERT_TRUE(row);
    CComPtr<IDispatch> item;
    ASSERT_EQ(CreateFactoryItem(*row, Link(), entity, &item), S_OK);
    CComPtr<IEntityWrapperExtension> extension;
    EXPECT_EQ(item->QueryInterface(IEntityWrapperExtension::kIid, reinterpret_cast<void**>(&extension)), S_OK);
    EXPECT_TRUE(extension);
    CComPtr<IUnknown> none;
    EXPECT_EQ(item->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    g_script.extensionInvoked.clear();
    EXPECT_EQ(CallByName(item.get(), u"ExtensionGreeting"),
              std::make_pair(S_OK, std::u16string(u"hello from the extension")));
    EXPECT_EQ(g_script.extensionInvoked, std::vector<DISPID>{DispatchExtension::kGreeting});
    EXPECT_EQ(CallByName(item.get(), u"ID").first, S_OK);
    EXPECT_EQ(g_script.extensionInvoked.size(), 1u);
  }
}

// Stands for the business-component subsystem's column maps.
class FakeColumnMaps final : public IComponentColumnMaps {
 public:
  HRESULT UpdateComponentResourceColumnMaps(const CRemApiLinkXPtr& link) override {
    links.push_back(link.LinkId());
    return E_FAIL;  // not looked at
  }
  std::vector<ULONG> links;
};

// A component's item brings the connection's component and resource
// column maps up to date after its extensions know its entity; no other
// item does. Without the maps installed it is handed out all the same.
TEST_F(StubFactories, AComponentsItemUpdatesTheColumnMaps) {
  CComPtr<IBaseFactory> items = Factory(kItemType, 1);
  ASSERT_TRUE(items);
  const std::shared_ptr<CQvBaseField> entity = Entity(items.get(), 2);
  ASSERT_TRUE(entity);
  const FactoryClass* component = FindFactoryClass(u"CComponentFactory");
  const FactoryClass* requirement = FindFactoryClass(u"CReqFactory");
  ASSERT_TRUE(component && requirement);
  CComPtr<IDispatch> item;
  EXPECT_EQ(CreateFactoryItem(*component, Link(), entity, &item), S_OK);
  EXPECT_TRUE(item);

  auto maps = std::make_shared<FakeColumnMaps>();
  SetComponentColumnMaps(maps);
  for (const FactoryClass* row : {component, requirement}) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(CreateFactoryItem(*row, Link(), entity, &made), S_OK);
    EXPECT_TRUE(made);
  }
  SetComponentColumnMaps(nullptr);
  EXPECT_EQ(maps->links, std::vector<ULONG>{Link().LinkId()});
}

// A wrapper extension that refuses the entity it is told.
class RefusingExtension : public CComObjectRootEx<CComMultiThreadModel>, public IEntityWrapperExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(RefusingExtension)
    QV_INTERFACE(IEntityWrapperExtension)
  QV_INTERFACE_MAP_END()
  HRESULT Initialize(IUnknown*, IQvBaseFieldServices*) override {
    ++g_script.wrappersTold;
    return E_FAIL;
  }
};

// A test set is handed out whatever becomes of its extensions: with none
// offered, with one whose class cannot be made (left out) beside one that
// refuses its entity (kept), and with one that loads.
TEST_F(StubFactories, ATestSetIsHandedOutWithTheExtensionsThatLoaded) {
  const GUID refusing = qv::GuidFrom("6F3A9C21-8E47-4B0D-A5D2-71C94E0B38F6");
  const GUID unregistered = qv::GuidFrom("0D8E4B7A-2C19-4F65-B3A1-9E57C6D20F48");
  const GUID loading = qv::GuidFrom("A49C1E6D-7B35-4C82-9F0E-58D3B7A2C619");
  RegisteredExtensionClass<RefusingExtension> refuses(refusing);
  RegisteredExtensionClass<KindExtension<11>> loads(loading);
  // Two extensions of the project, each offering at most one class.
  struct Case {
    const char* name;
    const GUID* first;  // null: offers none
    const GUID* second;
    std::size_t loaded;
    int told;
  };
  const Case cases[] = {{"none offered", nullptr, nullptr, 0, 0},
                        {"one cannot be made, one refuses", &unregistered, &refusing, 1, 1},
                        {"one loads", &loading, nullptr, 1, 1}};
  CComPtr<IBaseFactory> items = Factory(kItemType, 1);
  ASSERT_TRUE(items);
  const std::shared_ptr<CQvBaseField> entity = Entity(items.get(), 2);
  ASSERT_TRUE(entity);
  const FactoryClass* row = FindFactoryClass(u"CTestSetFactory");
  ASSERT_TRUE(row);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto offer = [](const GUID* clsid) {
      OfferedClasses offered;
      if (clsid) offered.wrappers = {{11, *clsid}};
      return offered;
    };
    InstallExtension(Link(), offer(c.first), u"first");
    InstallExtension(Link(), offer(c.second), u"second");
    g_script.wrappersTold = 0;
    CComPtr<IDispatch> item;
    ASSERT_EQ(CreateFactoryItem(*row, Link(), entity, &item), S_OK);
    ASSERT_TRUE(item);
    auto* testSet = dynamic_cast<CExtensibleFactoryItem<CFactoryItem>*>(item.get());
    ASSERT_TRUE(testSet);
    EXPECT_EQ(testSet->WrapperExtensions().Extensions().size(), c.loaded);
    EXPECT_EQ(g_script.wrappersTold, c.told);
  }
}

// An application impact made by a factory without a type record of its own
// keeps its class's record, and its wrapper loads the extensions of 47.
TEST_F(StubFactories, ABuiltInExtensionTypeKeepsItsClassRecord) {
  RegisteredExtensionClass<KindExtension<47>> impact(qv::GuidFrom("05E5C1EF-AB10-417E-B0A0-401119D26DEF"));
  InstallExtension(Link(), OfferedClasses{{{47, qv::GuidFrom("05E5C1EF-AB10-417E-B0A0-401119D26DEF")}}, {}, {}});
  CComPtr<IUnknown> factory = Stub(u"CApplicationImpactFactory", 0);
  ASSERT_TRUE(factory);
  RefPtr<ICachedEntity> held;
  ASSERT_EQ(Core(factory.get()).CreateItemObject(held), S_OK);
  auto* made = dynamic_cast<QvBaseFieldStub*>(held.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Descriptor(), types_.FindByNumber(47));

  // As the factory wraps it.
  std::shared_ptr<CQvBaseField> entity = std::dynamic_pointer_cast<CQvBaseField>(made->shared_from_this());
  ASSERT_TRUE(entity);
  CComObject<ExtensibleEntityStub>* wrapper = nullptr;
  ASSERT_EQ(CComObject<ExtensibleEntityStub>::CreateInstance(&wrapper), S_OK);
  CComPtr<IUnknown> object(static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(wrapper)));
  ASSERT_EQ(AttachEntityToWrapper(object.get(), Link(), entity), S_OK);
  EXPECT_EQ(impact.created, 1);
  EXPECT_EQ(g_script.wrappersTold, 1);
}

// The coverage factories make plain entities that start with the
// coverage's type record, without a type record of a factory.
TEST_F(StubFactories, TheCoverageFactoriesMakeCoverageEntities) {
  for (const char16_t* className : {u"CCoverageFactory", u"CReqCoverageFactory"}) {
    const FactoryClass* row = FindFactoryClass(className);
    ASSERT_TRUE(row);
    CComPtr<IUnknown> factory;
    ASSERT_EQ(CreateFactoryObjectOfClass(*row, &factory), S_OK);
    ASSERT_EQ(Core(factory.get()).InitializeFactory(-1, Key(-1), false, Link()), S_OK);
    RefPtr<ICachedEntity> held;
    ASSERT_EQ(Core(factory.get()).CreateItemObject(held), S_OK);
    auto* entity = dynamic_cast<CQvBaseField*>(held.get());
    ASSERT_TRUE(entity);
    EXPECT_EQ(EntityStubOf(*entity), nullptr);
    EXPECT_EQ(entity->TypeInfo().typeNumber, 34);
    EXPECT_EQ(entity->TypeInfo().tableName, u"REQ_COVER");
    EXPECT_EQ(entity->TypeInfo().keyColumn, u"RC_ITEM_ID");
  }
}

// The items of the built-in extension-backed types answer their type's
// code as their object type.
TEST_F(StubFactories, ABuiltInExtensionTypesItemAnswersItsTypeCode) {
  struct Case {
    const char16_t* className;
    LONG typeCode;
  };
  const Case cases[] = {{u"CApplicationEntityFactory", 43},
                        {u"CChangeEntityFactory", 44},
                        {u"CApplicationConfigurationFactory", 46},
                        {u"CApplicationImpactFactory", 47},
                        {u"CBlueprintFactory", 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeCode);
    CComPtr<IUnknown> factory = Stub(c.className, 0);
    ASSERT_TRUE(factory);
    RefPtr<ICachedEntity> held;
    ASSERT_EQ(Core(factory.get()).CreateItemObject(held), S_OK);
    auto* made = dynamic_cast<QvBaseFieldStub*>(held.get());
    ASSERT_TRUE(made);
    std::shared_ptr<CQvBaseField> entity = std::dynamic_pointer_cast<CQvBaseField>(made->shared_from_this());
    ASSERT_TRUE(entity);
    CComObject<ExtensibleEntityStub>* wrapper = nullptr;
    ASSERT_EQ(CComObject<ExtensibleEntityStub>::CreateInstance(&wrapper), S_OK);
    CComPtr<IUnknown> object(static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(wrapper)));
    LONG type = -1;
    EXPECT_EQ(wrapper->get_ObjectType(&type), E_UNEXPECTED);  // not attached yet
    ASSERT_EQ(AttachEntityToWrapper(object.get(), Link(), entity), S_OK);
    EXPECT_EQ(wrapper->get_ObjectType(&type), S_OK);
    EXPECT_EQ(type, c.typeCode);
  }
}

}  // namespace
}  // namespace qv::testing
