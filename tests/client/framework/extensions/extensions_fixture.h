/*
 * Lets a test load extensions without a server or real components. A test describes a provider in
 * a ProviderScript and registers it through ProviderClass; Load then wraps the class ids in
 * extension records and hands them to the real loader together with the allowed classes. Each
 * FakeProvider created for the class answers from its own copy of the script. ExtensionsTest
 * installs the process-wide makers before it connects the link, and its destructor drops the link
 * before it takes them out again. The fakes count their references as COM objects do, so whoever
 * creates one must release it.
 */
#pragma once
// A connected, privileged user's link on a project whose store has a
// repository folder, and fake extension classes registered in the
// component runtime: data providers whose answers a test sets, and a
// field-metadata handler class.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/factories/extension_services.h"
#include "client/core/link/server_link.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/framework/extensions/extension_data.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/extensions/extension_registry_loader.h"
#include "client/framework/extensions/extension_service_provider.h"
#include "client/idl/entity_base.h"
#include "platform/automation/safearray.h"
#include "platform/com/activation.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/registered_class.h"

namespace qv::testing {

// Counted like a component object; deleted with its last reference.
template <class... Interfaces>
class Counted : public Interfaces... {
 public:
  // Virtual because Uncount deletes through this base, and the derived fake's strings and script
  // have to be destroyed as well.
  virtual ~Counted() = default;
  ULONG Count() { return ++count_; }
  ULONG Uncount() {
    // Kept in a local since the member is gone once the object has deleted itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // Starts at 1: the creator owns the first reference and has to release it after handing the
  // object out.
  std::atomic<ULONG> count_{1};
};

// One declared entity type of a fake provider.
struct DeclaredType {
  // The key that Find looks for; if two types share a code, the first one declared answers.
  LONG code = 0;
  std::u16string table;
  // Handed out by address, not copied, so a caller's pointer to it lasts only as long as the
  // provider.
  GUID clsid{};
  LONG kind = 0;
  // A failing value is returned by GetEntityTypeInfo before any out parameter is written.
  HRESULT infoResult = S_OK;
  bool checkOwner = false;
  std::u16string subtypeColumn;
};

// What a fake data provider answers.
struct ProviderScript {
  std::u16string name;
  HRESULT nameResult = S_OK;
  std::map<LONG, GUID> wrapperClasses;  // kind -> class
  std::vector<DeclaredType> types;
  // While this is false, GetSystemFieldsExtension answers S_FALSE and the three handler fields
  // below have no effect.
  bool hasHandler = false;
  GUID handlerClsid{};
  std::vector<LONG> handlerCodes;
  bool handlerCodesAsText = false;  // the codes handed as one text, not a list
};

// Builds a one-dimensional array from index 0, so {7, 9} has the bounds 0 to 1. The caller owns
// the result and frees it with VariantClear.
inline VARIANT CodesArray(const std::vector<LONG>& codes) {
  VARIANT value;
  VariantInit(&value);
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(codes.size()));
  for (LONG i = 0; i < static_cast<LONG>(codes.size()); ++i) {
    // SafeArrayPutElement copies from an address, here that of this local.
    LONG code = codes[static_cast<std::size_t>(i)];
    SafeArrayPutElement(array, &i, &code);
  }
  value.vt = VT_ARRAY | VT_I4;
  value.parray = array;
  return value;
}

// Both interfaces share the one count in Counted, so a reference taken through either keeps the
// whole object alive.
class FakeProvider final : public Counted<IExtensionDataProvider, IExtensionTypeProvider2> {
 public:
  explicit FakeProvider(const ProviderScript& script) : script_(script) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown has to come from the same base each time: COM compares these pointers to tell
    // whether two interfaces belong to one object, and the two bases lie at different addresses.
    if (riid == IID_IUnknown || riid == IExtensionDataProvider::kIid) {
      *ppv = static_cast<IExtensionDataProvider*>(this);
    } else if (riid == IExtensionTypeProvider::kIid || riid == IExtensionTypeProvider2::kIid ||
               riid == IID_IDispatch) {
      *ppv = static_cast<IExtensionTypeProvider2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    Count();
    return S_OK;
  }
  ULONG AddRef() override { return Count(); }
  ULONG Release() override { return Uncount(); }

  HRESULT GetName(BSTR* name) override {
    if (FAILED(script_.nameResult)) return script_.nameResult;
    *name = SysAllocStringLen(script_.name.data(), static_cast<UINT>(script_.name.size()));
    return S_OK;
  }
  HRESULT GetEntityWrapperExtension(LONG kind, const GUID** clsid) override {
    const auto found = script_.wrapperClasses.find(kind);
    // A kind without a class is no error: S_FALSE is returned and the out pointer stays as it was.
    // A class that is found is lent from the script's map and not copied.
    if (found == script_.wrapperClasses.end()) return S_FALSE;
    *clsid = &found->second;
    return S_OK;
  }
  HRESULT GetEntityExtension(LONG, const GUID**) override { return S_FALSE; }
  HRESULT GetFactoryExtension(LONG, const GUID**) override { return E_NOTIMPL; }

  // IDispatch comes along with IExtensionTypeProvider2, but late-bound calls are refused; the fake
  // can only be used through its interfaces.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT GetEntityTypes(VARIANT* types) override {
    VariantInit(types);
    // With no types the call succeeds and leaves VT_EMPTY, not an array of length 0.
    if (script_.types.empty()) return S_OK;
    std::vector<LONG> codes;
    for (const DeclaredType& type : script_.types) codes.push_back(type.code);
    *types = CodesArray(codes);
    return S_OK;
  }
  HRESULT GetEntityTypeInfo(LONG type, BSTR* table, BSTR* attachmentColumn, LONG* fetchChunkSize, LONG* keyType,
                            const GUID** clsid, BSTR* keyColumn, BSTR* versionStampColumn, LONG* kind) override {
    // An undeclared code gives E_INVALIDARG, and like a scripted failure it leaves the out
    // parameters untouched. On success the caller owns the strings, while the class id still
    // belongs to the provider.
    const DeclaredType* declared = Find(type);
    if (!declared) return E_INVALIDARG;
    if (FAILED(declared->infoResult)) return declared->infoResult;
    *table = SysAllocString(declared->table.c_str());
    *attachmentColumn = nullptr;
    *fetchChunkSize = 25;
    *keyType = VT_I4;
    *clsid = &declared->clsid;
    *keyColumn = SysAllocString(u"X_ID");
    *versionStampColumn = nullptr;
    *kind = declared->kind;
    return S_OK;
  }
  HRESULT GetSystemFieldsExtension(VARIANT* types, const GUID** clsid) override {
    // Set before the early return, so the caller can clear the variant even when there is no
    // handler.
    VariantInit(types);
    if (!script_.hasHandler) return S_FALSE;
    // The text is fixed and handlerCodes is ignored; this shows how a caller copes with codes that
    // do not come as an array.
    if (script_.handlerCodesAsText) {
      types->vt = VT_BSTR;
      types->bstrVal = SysAllocString(u"1,5");
    } else {
      *types = CodesArray(script_.handlerCodes);
    }
    *clsid = &script_.handlerClsid;
    return S_OK;
  }
  HRESULT GetCheckOwnerPermission(LONG type, VARIANT_BOOL* check) override {
    ++ownerChecks;
    // A type that was not declared answers VARIANT_FALSE with S_OK, not an error.
    const DeclaredType* declared = Find(type);
    *check = declared && declared->checkOwner ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetSubtypeColumn(LONG type, BSTR* column) override {
    // An undeclared type gives a null string, a declared one without a subtype column an allocated
    // empty string.
    const DeclaredType* declared = Find(type);
    *column = declared ? SysAllocString(declared->subtypeColumn.c_str()) : nullptr;
    return S_OK;
  }
  HRESULT GetSubtypeChangeable(LONG, VARIANT_BOOL* changeable) override {
    *changeable = VARIANT_TRUE;
    return S_OK;
  }

  // Counts each GetCheckOwnerPermission call, also for undeclared types, so a test can see how
  // often the provider was really asked.
  int ownerChecks = 0;

 private:
  // The result points into script_.types and stays valid because nothing changes the script after
  // construction.
  const DeclaredType* Find(LONG code) const {
    for (const DeclaredType& type : script_.types) {
      if (type.code == code) return &type;
    }
    return nullptr;
  }

  // A copy, so later changes to the test's script do not reach a provider that already exists. The
  // class ids lent to callers point in here.
  ProviderScript script_;
};

// A field-metadata handler that remembers what it was initialised with.
class FakeHandler final : public Counted<ISystemFieldsExtension> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The out pointer is already null at this point, as COM asks of a refused interface.
    if (riid != IID_IUnknown && riid != ISystemFieldsExtension::kIid) return E_NOINTERFACE;
    *ppv = static_cast<ISystemFieldsExtension*>(this);
    Count();
    return S_OK;
  }
  ULONG AddRef() override { return Count(); }
  ULONG Release() override { return Uncount(); }
  HRESULT Initialize(IUnknown* services) override {
    initializedWith = services;
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override {
    *name = SysAllocString(u"fake");
    return S_OK;
  }
  HRESULT GetFieldPropertyPre(BSTR*, BSTR*, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetFieldPropertyPost(BSTR, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetFieldRoot(BSTR*, IUnknown*, LONG*, IDispatch**) override { return E_NOTIMPL; }
  HRESULT GetFieldListPre(BSTR*, IUnknown*, LONG*, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetFieldListPost(BSTR, IUnknown*, LONG*, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetFieldIList(BSTR*, IUnknown*, LONG*, BSTR*) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetCorrespondingNode(LONG*, VARIANT, BSTR*, BSTR*, BSTR*, VARIANT_BOOL*, LONG*, IUnknown*) override {
    return E_NOTIMPL;
  }

  // Kept without a reference, so it serves to compare identities; calling through it needs someone
  // else to hold the services.
  IUnknown* initializedWith = nullptr;
};

// An entity as far as its key goes.
class KeyedEntity final : public Counted<IQvBaseFieldServices> {
 public:
  explicit KeyedEntity(std::u16string key) : key_(std::move(key)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IQvBaseFieldServices::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IQvBaseFieldServices*>(this);
    Count();
    return S_OK;
  }
  ULONG AddRef() override { return Count(); }
  ULONG Release() override { return Uncount(); }
  // Each call allocates a new string that the caller has to free.
  HRESULT GetKeyText(BSTR* keyText) override {
    *keyText = SysAllocString(key_.c_str());
    return S_OK;
  }
  // From here on the members refuse, so code that reads more of the entity than its key gets
  // E_NOTIMPL and not a made-up value.
  HRESULT ApplyRecord(BSTR) override { return E_NOTIMPL; }
  HRESULT GetValueAndGroup(BSTR, BSTR*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetValue(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT IsModified(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_ID(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_Virtual(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Field(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_BaseField(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT put_Field(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT SetFieldValue(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT GetFieldString(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT PutFieldString(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT GetFieldLong(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT PutFieldLong(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT GetFieldBool(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT PutFieldBool(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT ClearFieldModified(BSTR) override { return E_NOTIMPL; }
  HRESULT SetLoadedFieldValue(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT RefreshField(BSTR) override { return E_NOTIMPL; }
  HRESULT GetModifiedFields(SAFEARRAY**) override { return E_NOTIMPL; }

 private:
  std::u16string key_;
};

// A provider class of the runtime answering one script.
class ProviderClass {
 public:
  // The creator captures this and reads script_ whenever an object is made, so a ProviderClass
  // must stay at its address while it is registered; a copied or moved one would still point to
  // the old object.
  ProviderClass(REFCLSID clsid, ProviderScript script)
      : script_(std::move(script)), class_(clsid, [this](IUnknown* outer, REFIID riid, void** object) {
          // An aggregated object would have to pass its reference counting on to the outer one,
          // which Counted does not do.
          if (outer) return CLASS_E_NOAGGREGATION;
          auto* provider = new FakeProvider(script_);
          last = provider;
          // The count goes from 1 to 2 here and back to 1 with the Release below, leaving the
          // caller's reference. If the interface is refused, it goes from 1 to 0 and the provider
          // deletes itself.
          const HRESULT hr = provider->QueryInterface(riid, object);
          provider->Release();
          return hr;
        }) {}

  int Created() const { return class_.created; }
  // The provider created most recently, held without a reference: use it only while something
  // else, such as the registry, keeps it alive.
  FakeProvider* last = nullptr;

 private:
  // Declared before class_, so it is built first and destroyed last; the creator in class_ reads
  // it.
  ProviderScript script_;
  RegisteredClass class_;
};

// "{...}" of a class identifier.
inline std::u16string ClassText(REFCLSID clsid) { return qv::GuidToU16String(clsid); }

// The extension objects of a list of provider ids, as the connection's
// extension list gives them (each extension named after its provider id).
inline CComPtr<IList> EnabledList(const std::vector<std::u16string>& providerIds,
                                  const std::u16string& repositoryRoot = u"ext") {
  CComPtr<IList> list;
  CVariantList::CreateList(&list);
  for (const std::u16string& id : providerIds) {
    CExtensionRecord record;
    // Deliberately unlike the name the provider itself reports, so a test can tell the two apart.
    // The storage tests, for one, find their extension as "store", the name in the script.
    record.name = CBstr(u"record " + id);
    record.objectModelDataProviderId = CBstr(id);
    record.repositoryRoot = CBstr(repositoryRoot);
    CComPtr<IList> modules;
    CVariantList::CreateList(&modules);
    CComPtr<IDispatch> data;
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(CExtensionData::Create(record, modules.get(), &data), S_OK);
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // Borrowed from data without a further reference. The variant is therefore not cleared here:
    // VariantClear would release a reference that data releases too.
    item.pdispVal = data.get();
    list->Add(item);
  }
  return list;
}

// The user "ext-user", connected to project D/EXTP on host h, whose
// repository is kDbPath; the site leaves extended storage open.
class ExtensionsTest : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDbPath = u"\\\\srv\\repo\\EXTP";

  ExtensionsTest() {
    // COM comes first and the makers go in before the project is connected. The members maker, api
    // and link already exist, as their initialisers run before this body.
    CoInitialize(nullptr);
    InstallProjectServiceMaker(maker);
    InstallExtensions();
    Connect(link, api);
  }
  ~ExtensionsTest() override {
    // Emptied by hand because members are destroyed only after this body; the link would otherwise
    // let go of its objects after the project data was detached and COM shut down.
    link = CRemApiLinkXPtr();
    // The key and the user must be the same texts that Connect attached the data under.
    DetachProjectData(CBstr(u"h@@D@@EXTP"), CBstr(u"ext-user"), 0);
    InstallProjectServiceMaker(nullptr);
    SetExtensionServiceProviderCreator({});
    SetExtensionRegistryLoader({});
    CoUninitialize();
  }

  // Static, with the link and server as parameters, so a test can connect a second link in the
  // same way. The context has to exist before it is filled, and loginInfo before userSession,
  // which is built from it.
  static void Connect(CRemApiLinkXPtr& into, FakeServerApi& server) {
    into.SetServer(&server);
    into.NewContext();
    CFrec site;
    site.Add(u"PARAM_NAME", u"DISABLE_EXTENDED_STORAGE");
    site.Add(u"PARAM_VALUE", u"N");
    site.EndRecord();
    into.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"ext-user"), CBstr(), 0, 0,
                                                             site.GetText(), CBstr(), CBstr(), CBstr());
    into.Context()->userSession = std::make_unique<CQvUserSession>(
        into.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"EXTP"), CBstr(), CBstr(u"8"),
        CBstr(), 0, CBstr());
    CFrec session;
    // The start of each server path: with the root "ext" and the file "a.txt" it becomes
    // "\\srv\repo\EXTP\ext\a.txt".
    session.Add(u"DBPath", kDbPath);
    AttachProjectData(CBstr(u"h@@D@@EXTP"), CBstr(u"ext-user"), session.WriteText());
  }

  CExtensionRegistry& Registry() { return *link.ExtensionRegistry(); }

  // The enabled ids and the allowed classes are separate, so a test can enable an extension whose
  // class is not among those allowed. Ids are texts as in ClassText, allowed classes are GUIDs.
  HRESULT Load(const std::vector<std::u16string>& providerIds, const std::vector<GUID>& allowed,
               const std::u16string& repositoryRoot = u"ext") {
    const CComPtr<IList> list = EnabledList(providerIds, repositoryRoot);
    return qv::extensions::LoadExtensions(link, Registry(), list.get(), allowed);
  }

  // Shared with the installed maker, so a test can read what the code under test stored in it,
  // such as storage->serverPath.
  std::shared_ptr<FakeServiceMaker> maker = std::make_shared<FakeServiceMaker>();
  // Declared before link, which is given its address, and so destroyed after it.
  FakeServerApi api;
  CRemApiLinkXPtr link;
};

}  // namespace qv::testing
