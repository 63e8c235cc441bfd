// The services an extension reaches the object model through: the data
// cache, entity keys, factories of extension types and the server link.
#include <gtest/gtest.h>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/factory_registry.h"
#include "client/framework/extensions/cache_manager.h"
#include "client/framework/types/object_type_manager.h"
#include "tests/client/framework/extensions/extensions_fixture.h"

namespace qv::testing {
namespace {

// Asks a link's service provider for its cache manager, data service, factory service and server
// object, and checks their results, identity and lifetime. Provider() gets the provider from a
// link, Cache() and Factories() go one step further, and the tests pass BSTR and VARIANT arguments
// across the interfaces. For factories, stub creators are registered that make a FakeFactory,
// which records the owner and link it is bound to. Some state lies outside the fixture: the stub
// creators and the project data of a second connection are taken back when a test is done.
constexpr GUID kSimpleKeyType = qv::GuidFrom("DCA59997-30BE-4105-AC00-1238BE2866B3");
constexpr GUID kDependentType = qv::GuidFrom("50269C1D-BE39-4208-BABE-6EDB19320B89");
constexpr GUID kNoType = qv::GuidFrom("0910E085-5BA4-4046-8518-3051E46C2988");

// Owned text arguments of one call.
struct Texts {
  // Each text becomes a BSTR of its own, freed by the destructor, so what operator[] returns is
  // borrowed and valid only while this object lives.
  explicit Texts(std::initializer_list<const char16_t*> texts) {
    for (const char16_t* text : texts) values.push_back(SysAllocString(text));
  }
  ~Texts() {
    for (BSTR value : values) SysFreeString(value);
  }
  BSTR operator[](std::size_t i) const { return values[i]; }
  std::vector<BSTR> values;
};

class Services : public ExtensionsTest {
 protected:
  // Takes the link as a parameter so that copies and second connections can be asked too. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
  // failure the returned pointer may be null.
  CComPtr<IExtensionServiceProvider> Provider(CRemApiLinkXPtr& of) {
    CComPtr<IUnknown> services;
    EXPECT_EQ(of.GetExtensionServiceProvider(&services), S_OK);
    CComPtr<IExtensionServiceProvider> provider;
    if (services) services->QueryInterface(IExtensionServiceProvider::kIid, reinterpret_cast<void**>(&provider));
    return provider;
  }
  CComPtr<ICacheManager> Cache() {
    CComPtr<ICacheManager> cache;
    EXPECT_EQ(Provider(link)->get_CacheManager(&cache), S_OK);
    return cache;
  }
  // The text under a type and key, and the call's result.
  std::pair<HRESULT, std::u16string> Get(ICacheManager* cache, const char16_t* type, const char16_t* key) {
    Texts args{type, key};
    BSTR data = nullptr;
    const HRESULT hr = cache->get_CachedData(args[0], args[1], &data);
    // A null BSTR counts as empty text; building a string from the null pointer would be
    // undefined. SysFreeString accepts null.
    std::u16string text = data ? std::u16string(data) : std::u16string();
    SysFreeString(data);
    return {hr, text};
  }
  // The argument texts are freed on return, so a later Get finds the data only if the cache made
  // its own copy.
  HRESULT Put(ICacheManager* cache, const char16_t* type, const char16_t* key, const char16_t* text) {
    Texts args{type, key, text};
    return cache->put_CachedData(args[0], args[1], args[2]);
  }
};

TEST_F(Services, TheCacheKeyIdentifiesTheConnection) {
  CComPtr<ICacheManager> cache = Cache();
  LONG first = 0;
  LONG again = 0;
  ASSERT_EQ(cache->get_CacheKey(&first), S_OK);
  ASSERT_EQ(cache->get_CacheKey(&again), S_OK);
  EXPECT_EQ(first, again);
  // A copy of the connection's link is the same connection.
  CRemApiLinkXPtr copy = link;
  CComPtr<ICacheManager> viaCopy;
  ASSERT_EQ(Provider(copy)->get_CacheManager(&viaCopy), S_OK);
  ASSERT_EQ(viaCopy->get_CacheKey(&again), S_OK);
  EXPECT_EQ(first, again);

  FakeServerApi otherServer;
  CRemApiLinkXPtr other;
  Connect(other, otherServer);
  CComPtr<ICacheManager> otherCache;
  ASSERT_EQ(Provider(other)->get_CacheManager(&otherCache), S_OK);
  // Both managers are held at this point, so different addresses really mean different objects.
  EXPECT_NE(otherCache.get(), cache.get());
  LONG second = 0;
  ASSERT_EQ(otherCache->get_CacheKey(&second), S_OK);
  EXPECT_NE(first, second);
  // The link is a local and would otherwise outlive the detach on the next line.
  other = CRemApiLinkXPtr();
  DetachProjectData(CBstr(u"h@@D@@EXTP"), CBstr(u"ext-user"), 0);
}

TEST_F(Services, AMissingEntryIsSFalseAndEmpty) {
  // A miss is a success code, so a caller that tests only for failure cannot tell it from a stored
  // empty text.
  EXPECT_EQ(Get(Cache().get(), u"X_DATA", u"17"), std::make_pair(S_FALSE, std::u16string()));
  LONG ignored = 0;
  EXPECT_EQ(Cache()->get_CacheKey(nullptr), E_POINTER);
  EXPECT_EQ(Cache()->get_CacheKey(&ignored), S_OK);
}

// A plain id and the full key text of the same entity address one entry;
// keys with a dot or a tilde are used as they are.
TEST_F(Services, KeysOfTheSameEntityMeet) {
  CComPtr<ICacheManager> cache = Cache();
  const std::u16string full = CExtensibleID(CBstr(u"D"), CBstr(u"EXTP"), 12, CBstr(u"BUG")).ToString().Str();
  ASSERT_EQ(Put(cache.get(), u"BUG", u"12", u"by id"), S_OK);
  // Stored under "12" and read under the full key; the next pair goes the other way and overwrites
  // the same entry.
  EXPECT_EQ(Get(cache.get(), u"BUG", full.c_str()), std::make_pair(S_OK, std::u16string(u"by id")));
  ASSERT_EQ(Put(cache.get(), u"BUG", full.c_str(), u"by key"), S_OK);
  EXPECT_EQ(Get(cache.get(), u"BUG", u"12"), std::make_pair(S_OK, std::u16string(u"by key")));
  // Each of these resembles 12 and must miss: the dot and the tilde keep a key as it is, and "012"
  // is not turned into the key of id 12 either.
  for (const char16_t* other : {u"12.0", u"12~", u"012"}) {
    EXPECT_EQ(Get(cache.get(), u"BUG", other).first, S_FALSE) << std::u16string(other).size();
  }
  EXPECT_EQ(Get(cache.get(), u"REQ", u"12").first, S_FALSE);  // another type is another entity
}

TEST_F(Services, RemovingAnEntry) {
  CComPtr<ICacheManager> cache = Cache();
  ASSERT_EQ(Put(cache.get(), u"X_DATA", u"key.1", u"text"), S_OK);
  Texts args{u"X_DATA", u"key.1"};
  EXPECT_EQ(cache->RemoveCachedData(args[0], args[1], 0), S_OK);
  EXPECT_EQ(Get(cache.get(), u"X_DATA", u"key.1").first, S_FALSE);
  // Removing what is already gone is S_FALSE and not an error, so a removal may be repeated.
  EXPECT_EQ(cache->RemoveCachedData(args[0], args[1], 0), S_FALSE);
}

// The cache merges records; a text that is no record replaces the entry
// instead of merging into nothing.
TEST_F(Services, StoringAgain) {
  CComPtr<ICacheManager> cache = Cache();
  ASSERT_EQ(Put(cache.get(), u"X_DATA", u"plain.1", u"first"), S_OK);
  ASSERT_EQ(Put(cache.get(), u"X_DATA", u"plain.1", u"second"), S_OK);
  EXPECT_EQ(Get(cache.get(), u"X_DATA", u"plain.1"), std::make_pair(S_OK, std::u16string(u"second")));

  ASSERT_EQ(Put(cache.get(), u"X_DATA", u"record.1", u"{\r\nA:1\r\nB:2\r\n}\r\n"), S_OK);
  // The second record has only B. After merging, A is still 1 and B is 3; a plain replacement
  // would have lost A.
  ASSERT_EQ(Put(cache.get(), u"X_DATA", u"record.1", u"{\r\nB:3\r\n}\r\n"), S_OK);
  CFrec merged(CBstr(Get(cache.get(), u"X_DATA", u"record.1").second));
  // Moves to the first record, which the Get calls below then read.
  ASSERT_EQ(merged.ReadRecord(), 1);
  EXPECT_EQ(merged.Get(u"A").Str(), u"1");
  EXPECT_EQ(merged.Get(u"B").Str(), u"3");
}

TEST_F(Services, TheCacheNeedsAnOpenProject) {
  CComPtr<ICacheManager> cache = Cache();
  // The manager was handed out while the session was open, so this shows that the session is
  // checked at each call. The expected code is 0x80040000 plus 1021.
  link.Context()->userSession.Reset();
  EXPECT_EQ(Get(cache.get(), u"X_DATA", u"1").first, static_cast<HRESULT>(0x800403FDu));
}

TEST_F(Services, IdsOfEntityKeys) {
  CComPtr<IDataServiceProvider> data;
  ASSERT_EQ(Provider(link)->get_DataServiceProvider(&data), S_OK);
  const CBstr keyText = CExtensibleID(CBstr(u"D"), CBstr(u"EXTP"), 41, CBstr(u"BUG")).ToString();
  struct Case {
    VARTYPE vt;
    LONG number;
    const char16_t* text;
    HRESULT result;
    LONG id;
  };
  // A number is its own id and a key text gives its id part, 41. Text that is no key still
  // succeeds, with -1, while other variant types are refused and set the id to 0.
  const Case cases[] = {
      {VT_I4, 7, nullptr, S_OK, 7},
      {VT_BSTR, 0, keyText.c_str(), S_OK, 41},
      {VT_BSTR, 0, u"no key", S_OK, -1},
      {VT_I2, 7, nullptr, E_INVALIDARG, 0},
      {VT_EMPTY, 0, nullptr, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    VARIANT key;
    VariantInit(&key);
    key.vt = c.vt;
    // The number members share storage in the variant, so only the one that matches vt may be
    // written.
    if (c.vt == VT_I4) key.lVal = c.number;
    if (c.vt == VT_I2) key.iVal = static_cast<SHORT>(c.number);
    if (c.vt == VT_BSTR) key.bstrVal = SysAllocString(c.text);
    // 99 is no expected id, so each row also shows that the call wrote its output, even when it
    // failed.
    LONG id = 99;
    EXPECT_EQ(data->GetIDFromEntityKey(key, &id), c.result) << c.vt;
    EXPECT_EQ(id, c.id) << c.vt;
    VariantClear(&key);
  }
}

// A factory of an extension type, as the factory template will make it:
// bound to an owner and a link.
class FakeFactory final : public Counted<IFactoryOwnerBinding, IDispatch> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both base interfaces derive from IUnknown, so one of them has to stand for the object's
    // identity; IUnknown is always answered through the owner binding.
    if (riid == IID_IUnknown || riid == IFactoryOwnerBinding::kIid) {
      *ppv = static_cast<IFactoryOwnerBinding*>(this);
    } else if (riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The caller's reference, counted only once an interface was found.
    Count();
    return S_OK;
  }
  ULONG AddRef() override { return Count(); }
  ULONG Release() override { return Uncount(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Records what the service passes before returning the scripted result, so the values are there
  // after a refusal too.
  HRESULT InitializeFactory(LONG type, VARIANT key, VARIANT_BOOL isVirtualFather, VARIANT vRemApi) override {
    ownerType = type;
    ownerKey = CBstr(key);
    virtualFather = isVirtualFather;
    // The link arrives as a bare pointer in byref, which must point to a CRemApiLinkXPtr; only its
    // id is kept.
    linkId = static_cast<const CRemApiLinkXPtr*>(vRemApi.byref)->LinkId();
    return initializeResult;
  }

  // Static because the service makes the factory itself, so a test has to choose the result before
  // the object exists.
  static inline HRESULT initializeResult = S_OK;
  // Factories not yet destroyed; a test compares it with 0 to see that a rejected one was
  // released.
  static inline int alive = 0;
  FakeFactory() { ++alive; }
  ~FakeFactory() override { --alive; }
  LONG ownerType = 0;
  CBstr ownerKey;
  VARIANT_BOOL virtualFather = VARIANT_FALSE;
  ULONG linkId = 0;
};

class FactoryServiceTest : public Services {
 protected:
  // Registers a creator for each stub name and declares two extension types, one of simple key
  // kind and one of dependent kind. The creators note which stub was asked for and with which type
  // record.
  FactoryServiceTest() {
    for (const char16_t* name : kStubs) {
      // The lambda captures the fixture, so it must not stay registered after the fixture is gone.
      RegisterFactoryCreator(name, [this, name](const EntityTypeInfo* record, IUnknown** out) {
        made.emplace_back(name);
        madeFor = record;
        auto* factory = new FakeFactory();
        last = factory;
        *out = static_cast<IFactoryOwnerBinding*>(factory);
        return S_OK;
      });
    }
    ExtensionTypeDeclaration simpleKey;
    simpleKey.typeCode = 93001;
    simpleKey.tableName = CBstr(u"X_SIMPLE_KEY");
    simpleKey.clsid = kSimpleKeyType;
    simpleKey.kind = kSimpleKeyFactoryKind;
    CObjectTypeManager::Instance().AddExtensionType(simpleKey);
    // Starts as a copy, so the type code, table, class and kind must all be replaced to make it a
    // separate type.
    ExtensionTypeDeclaration dependent = simpleKey;
    dependent.typeCode = 93002;
    dependent.tableName = CBstr(u"X_DEPENDENT");
    dependent.clsid = kDependentType;
    dependent.kind = kDependentFactoryKind;
    CObjectTypeManager::Instance().AddExtensionType(dependent);
  }
  ~FactoryServiceTest() override {
    // An empty creator takes the place of the one that points to this fixture.
    for (const char16_t* name : kStubs) RegisterFactoryCreator(name, nullptr);
    FakeFactory::initializeResult = S_OK;
  }

  // The provider hands out the base interface; the calls for generic factories are on
  // IFactoryService1, which has to be queried for.
  CComPtr<IFactoryService1> Factories() {
    CComPtr<IFactoryService> service;
    EXPECT_EQ(Provider(link)->get_FactoryService(&service), S_OK);
    CComPtr<IFactoryService1> generic;
    EXPECT_EQ(service->QueryInterface(IFactoryService1::kIid, reinterpret_cast<void**>(&generic)), S_OK);
    return generic;
  }

  // The tests expect only the dependent stub. The others are registered so that a wrong choice
  // would show up by name in made.
  static constexpr const char16_t* kStubs[] = {u"GenericQvBaseFactoryEXStub", u"QvSimpleKeyFactoryStub",
                                               u"QvBaseDependentFactoryStub", u"QvBaseChildFactoryStub",
                                               u"QvBaseTreeFactoryStub"};
  std::vector<std::u16string> made;
  const EntityTypeInfo* madeFor = nullptr;
  // Borrowed, and dangling once the service or the test releases the factory.
  FakeFactory* last = nullptr;
};

TEST_F(FactoryServiceTest, TypesWithoutAGenericFactoryAreNotImplemented) {
  VARIANT key;
  VariantInit(&key);
  // The first type is declared but of a kind without a generic factory; the second is not declared
  // by this fixture. Both give the same answer, and no creator runs.
  for (const GUID& clsid : {kSimpleKeyType, kNoType}) {
    CComPtr<IDispatch> factory;
    EXPECT_EQ(Factories()->CreateGenericFactoryForOwner(clsid, 1, key, VARIANT_FALSE, &factory), E_NOTIMPL);
    EXPECT_EQ(factory.get(), nullptr);
  }
  EXPECT_TRUE(made.empty());
}

TEST_F(FactoryServiceTest, ADependentTypeGetsItsStubBoundToTheOwner) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(u"17");
  CComPtr<IDispatch> factory;
  ASSERT_EQ(Factories()->CreateGenericFactoryForOwner(kDependentType, 1, key, VARIANT_TRUE, &factory), S_OK);
  // The recorded owner key is a text of its own, so the caller's key can go before the checks.
  VariantClear(&key);
  EXPECT_EQ(made, std::vector<std::u16string>{u"QvBaseDependentFactoryStub"});
  ASSERT_NE(madeFor, nullptr);
  EXPECT_EQ(madeFor->typeNumber, 93002);
  // The creator handed out the owner binding, while the caller must receive the IDispatch face of
  // the same object, which has a different address.
  EXPECT_EQ(factory.get(), static_cast<IDispatch*>(last));
  EXPECT_EQ(last->ownerType, 1);
  EXPECT_EQ(last->ownerKey.Str(), u"17");
  EXPECT_EQ(last->virtualFather, VARIANT_TRUE);
  EXPECT_EQ(last->linkId, link.LinkId());
}

TEST_F(FactoryServiceTest, AFactoryThatCannotBeBoundIsReleased) {
  FakeFactory::initializeResult = E_ACCESSDENIED;
  VARIANT key;
  VariantInit(&key);
  CComPtr<IDispatch> factory;
  EXPECT_EQ(Factories()->CreateGenericFactoryForOwner(kDependentType, 1, key, VARIANT_FALSE, &factory),
            E_ACCESSDENIED);
  EXPECT_EQ(factory.get(), nullptr);
  // The creator made one factory and the binding refused it, so the service has to drop the
  // reference it was given.
  EXPECT_EQ(FakeFactory::alive, 0);
}

// The owner's type and key come from the owner entity's key text.
TEST_F(FactoryServiceTest, AGenericFactoryOfAnOwnerEntity) {
  const std::u16string key = CExtensibleID(CBstr(u"D"), CBstr(u"EXTP"), 5, CBstr(u"BUG")).ToString().Str();
  struct Case {
    std::u16string ownerKey;
    HRESULT result;
  };
  // A plain "5" is refused here, although the cache accepts plain ids. The last row is a
  // well-formed key, but its table has no type, so the owner's type cannot be found.
  const Case cases[] = {
      {key, S_OK},
      {u"5", E_INVALIDARG},  // no key text
      {CExtensibleID(CBstr(u"D"), CBstr(u"EXTP"), 5, CBstr(u"NO_SUCH_TABLE")).ToString().Str(), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    auto* owner = new KeyedEntity(c.ownerKey);
    // The first round leaves a pointer to a released factory, which would otherwise look like a
    // new one in the failing rounds.
    last = nullptr;
    CComPtr<IDispatch> factory;
    EXPECT_EQ(Factories()->CreateGenericFactory(kDependentType, owner, VARIANT_FALSE, &factory), c.result);
    if (c.result == S_OK) {
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->ownerType, CObjectTypeManager::Instance().GetTypeByTableName(CBstr(u"BUG"))->typeNumber);
      // The factory is bound to the owner's whole key text, not to the bare id 5.
      EXPECT_EQ(last->ownerKey.Str(), key);
    } else {
      EXPECT_EQ(last, nullptr);
    }
    owner->Release();
  }
  CComPtr<IUnknown> notAnEntity;
  // A list serves as a COM object that is no entity; the answer is E_NOINTERFACE, not the
  // E_INVALIDARG of an unusable key.
  CVariantList::CreateList(reinterpret_cast<IList**>(&notAnEntity));
  CComPtr<IDispatch> factory;
  EXPECT_EQ(Factories()->CreateGenericFactory(kDependentType, notAnEntity.get(), VARIANT_FALSE, &factory),
            E_NOINTERFACE);
}

TEST_F(Services, TheWebConnectionNeedsALiveSession) {
  CComPtr<IExtensionServiceProvider> provider = Provider(link);
  CComPtr<IUnknown> server;
  ASSERT_EQ(provider->get_WebConnection(&server), S_OK);
  CComPtr<IUnknown> expected;
  // COM objects are the same when their IUnknown pointers are, so the fake server is asked for
  // that face before comparing.
  api.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&expected));
  EXPECT_EQ(server.get(), expected.get());
  // Lets the first reference go before the variable is used as an output again.
  server = CComPtr<IUnknown>();
  link.Context()->userSession.Reset();
  EXPECT_EQ(provider->get_WebConnection(&server), static_cast<HRESULT>(0x800403FDu));
  EXPECT_EQ(server.get(), nullptr);
}

TEST_F(Services, EachServiceIsMadeOnceAndKept) {
  CComPtr<IExtensionServiceProvider> provider = Provider(link);
  CComPtr<ICacheManager> first, second;
  ASSERT_EQ(provider->get_CacheManager(&first), S_OK);
  ASSERT_EQ(provider->get_CacheManager(&second), S_OK);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(provider->get_SystemFieldService(nullptr), E_POINTER);
}

// Bound again, a provider lets go of the services of its former link and
// makes new ones for the link it now has.
TEST_F(Services, AProviderBoundAgainServesItsNewLink) {
  CComObject<CExtensionServiceProvider>* object = nullptr;
  ASSERT_EQ(CComObject<CExtensionServiceProvider>::CreateInstance(&object), S_OK);
  // CreateInstance gives an object without a reference. This pointer takes the first one and so
  // owns it, while object stays as a borrowed way to call SetLink.
  CComPtr<IExtensionServiceProvider> provider(static_cast<IExtensionServiceProvider*>(object));
  object->SetLink(link);
  CComPtr<ICacheManager> before;
  CComPtr<IDataServiceProvider> dataBefore;
  ASSERT_EQ(provider->get_CacheManager(&before), S_OK);
  ASSERT_EQ(provider->get_DataServiceProvider(&dataBefore), S_OK);
  LONG keyBefore = 0;
  ASSERT_EQ(before->get_CacheKey(&keyBefore), S_OK);

  FakeServerApi otherServer;
  CRemApiLinkXPtr other;
  Connect(other, otherServer);
  object->SetLink(other);
  CComPtr<ICacheManager> after;
  CComPtr<IDataServiceProvider> dataAfter;
  ASSERT_EQ(provider->get_CacheManager(&after), S_OK);
  ASSERT_EQ(provider->get_DataServiceProvider(&dataAfter), S_OK);
  // The old services are still held, so a new one cannot have got a freed address and the
  // comparison is sound.
  EXPECT_NE(after.get(), before.get());
  EXPECT_NE(dataAfter.get(), dataBefore.get());
  LONG keyAfter = 0;
  ASSERT_EQ(after->get_CacheKey(&keyAfter), S_OK);
  // The other link's own provider serves as the yardstick: equal keys show that the key follows
  // the connection, not the service object.
  CComPtr<ICacheManager> ofOther;
  ASSERT_EQ(Provider(other)->get_CacheManager(&ofOther), S_OK);
  LONG keyOfOther = 0;
  ASSERT_EQ(ofOther->get_CacheKey(&keyOfOther), S_OK);
  EXPECT_NE(keyAfter, keyBefore);
  EXPECT_EQ(keyAfter, keyOfOther);
  // The services handed out before stay usable for their own link.
  LONG stillBefore = 0;
  ASSERT_EQ(before->get_CacheKey(&stillBefore), S_OK);
  EXPECT_EQ(stillBefore, keyBefore);

  CComPtr<ISupportErrorInfo> errors;
  EXPECT_EQ(provider->QueryInterface(ISupportErrorInfo::kIid, reinterpret_cast<void**>(&errors)), S_OK);
  // S_OK tells callers that they may ask for the thread's error object after a failed call on this
  // interface.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IExtensionServiceProvider), S_OK);

  // Everything that may hold either link is released before the project data is detached; as
  // locals, these pointers would otherwise live past that call.
  provider = CComPtr<IExtensionServiceProvider>();
  before = CComPtr<ICacheManager>();
  after = CComPtr<ICacheManager>();
  ofOther = CComPtr<ICacheManager>();
  dataBefore = CComPtr<IDataServiceProvider>();
  dataAfter = CComPtr<IDataServiceProvider>();
  other = CRemApiLinkXPtr();
  DetachProjectData(CBstr(u"h@@D@@EXTP"), CBstr(u"ext-user"), 0);
}

}  // namespace
}  // namespace qv::testing
