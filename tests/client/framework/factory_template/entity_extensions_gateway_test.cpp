// The extension objects of the entities of requirements, tests, test sets
// and test instances at the loopback gateway: made once per entity, when
// the factory sets the entity up, and told how it was made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/factories/extension_services.h"
#include "client/core/factories/object_type_table.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/framework/extensions/extension_service_provider.h"
#include "client/framework/factory_template/factory_item.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/template_support/extensible_entity.h"
#include "client/idl/entity_base.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/com/object.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"

namespace qv::testing {
namespace {

// Each kind has its own class id, so the creation counters tell which kind's extension was made.
constexpr CLSID kRequirementExtension = qv::GuidFrom("3E0A6C51-7B92-4D18-A6F3-58C2E1D94B07");
constexpr CLSID kTestExtension = qv::GuidFrom("9C4F2B86-0D3E-4A75-B1E8-26F7A3C05D91");
constexpr CLSID kTestSetExtension = qv::GuidFrom("B5D81E3A-64C9-4F02-8E7B-1A93D6F24C58");
constexpr CLSID kTestInstanceExtension = qv::GuidFrom("E27C9A04-5B18-4D63-9F4E-07B6C3A85D12");

// How an entity extension was told its entity was made.
struct Told {
  VARIANT_BOOL isVirtual;
  VARIANT_BOOL isNew;
  VARIANT_BOOL hasVirtualFather;
  VARTYPE idType;
  std::u16string id;
  bool withServices;
  // Compares member by member, which lets a test check a whole record in one expectation.
  bool operator==(const Told&) const = default;
};
// Global because the extension objects are made behind the factory and the tests have no pointer
// to them at that time. It has to be emptied between tests, and between cases where a test counts
// the records.
std::vector<Told> g_told;

// Stands in for the extension of all four kinds and writes down the arguments of each Initialize
// call. It then fails, yet the tests expect S_OK from get_Item and AddItem, so a failing extension
// must not stop its entity from being made.
class RecordingEntityExtension : public CComObjectRootEx<CComMultiThreadModel>, public IEntityExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(RecordingEntityExtension)
  QV_INTERFACE(IEntityExtension)
  QV_INTERFACE_MAP_END()
  HRESULT Initialize(IUnknown* services, VARIANT_BOOL isVirtual, VARIANT_BOOL isNew, VARIANT_BOOL hasVirtualFather,
                     VARIANT id) override {
    // The id is kept both as its variant type and as text, so a test can tell a key text from a
    // number that reads the same.
    g_told.push_back({isVirtual, isNew, hasVirtualFather, id.vt, CBstr::FromVariant(id), services != nullptr});
    return E_FAIL;  // not looked at
  }
};

class EntityExtensions : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    // Without a creator of the service provider, the extensions would have no services to be
    // handed; the first test expects a non-null services pointer.
    SetExtensionServiceProviderCreator(&CExtensionServiceProvider::Create);
    g_told.clear();
  }
  void TearDown() override {
    FactoryClassAtTheGateway::TearDown();
    SetExtensionServiceProviderCreator({});
    // Cleared last, so that anything recorded while the base fixture is torn down is dropped too.
    g_told.clear();
  }
  // Offers one extension class for each of the entity types 7, 10, 11 and 12, and no wrappers or
  // factories. The tests that want extensions call it before they bind a factory. Type 2, the
  // defects, has no entry, which is why CBugFactory serves as the counterexample.
  void OfferEntityClasses() {
    InstallExtension(connectionObject_->Link(), OfferedClasses{.wrappers = {},
                                                               .entities = {{7, kRequirementExtension},
                                                                            {10, kTestExtension},
                                                                            {11, kTestSetExtension},
                                                                            {12, kTestInstanceExtension}},
                                                               .factories = {}});
  }

  // GoogleTest makes a new fixture object for each test, so these registrations and their counters
  // start afresh every time and tests can compare them with fixed totals.
  RegisteredExtensionClass<RecordingEntityExtension> requirements_{kRequirementExtension};
  RegisteredExtensionClass<RecordingEntityExtension> tests_{kTestExtension};
  RegisteredExtensionClass<RecordingEntityExtension> testSets_{kTestSetExtension};
  RegisteredExtensionClass<RecordingEntityExtension> testInstances_{kTestInstanceExtension};
};

TEST_F(EntityExtensions, EachEntityOfAnExtensibleClassGetsItsKindsExtensionsOnce) {
  OfferEntityClasses();
  struct Case {
    const char16_t* factoryClass;
    std::atomic<int>* created;  // null: the class's entities take none
    const char16_t* table;
  };
  const Case cases[] = {
      {u"CReqFactory", &requirements_.created, u"REQ"},
      {u"CTestFactory", &tests_.created, u"TEST"},
      {u"CTestSetFactory", &testSets_.created, u"CYCLE"},
      {u"CTSTestFactory", &testInstances_.created, u"TESTCYCL"},
      {u"CBugFactory", nullptr, u"BUG"},
  };
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.factoryClass);
    // Emptied for each case, so that the size of 1 checked below belongs to this class alone.
    g_told.clear();
    const int before = c.created ? c.created->load() : 0;
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory) << what;
    CComPtr<IDispatch> first;
    CComPtr<IDispatch> again;
    ASSERT_EQ(factory->get_Item(Key(5), &first), S_OK) << what;
    // Asks for the same key a second time while the first item is still held. An entity made anew
    // would raise the counter by 2 and leave two records.
    ASSERT_EQ(factory->get_Item(Key(5), &again), S_OK) << what;
    if (!c.created) {
      EXPECT_TRUE(g_told.empty()) << what;
      continue;
    }
    // One entity behind both items: made and told once, with the id the
    // entity was set up with (the key text the factory made of the number).
    EXPECT_EQ(c.created->load(), before + 1) << what;
    ASSERT_EQ(g_told.size(), 1u) << what;
    // For CTestSetFactory, for example, this gives DOMAIN:DEMO~PROJECT:Sample~TYPE:CYCLE~ID:5. The
    // number 5 passed in has become a full key by the time the extension sees it, hence VT_BSTR
    // above.
    const std::u16string id = u"DOMAIN:DEMO~PROJECT:Sample~TYPE:" + std::u16string(c.table) + u"~ID:5";
    EXPECT_EQ(g_told[0], (Told{VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VT_BSTR, id, true})) << what;
  }
  // Four extensible classes with one entity each. A larger sum would mean that an entity had also
  // received the extension of another kind.
  EXPECT_EQ(requirements_.created + tests_.created + testSets_.created + testInstances_.created, 4);
}

// Gets at the entity inside an item, whichever of the two item classes the factory used, and gives
// null for other objects. The pointer carries no reference, so the item must be kept while it is
// used.
CQvBaseField* EntityOf(IDispatch* item) {
  if (auto* object = dynamic_cast<CFactoryItem*>(item)) return object->InnerEntity();
  if (auto* object = dynamic_cast<CLockingFactoryItem*>(item)) return object->InnerEntity();
  return nullptr;
}

// The extension face of the entity behind an item: the objects its kind's
// extensions made for it, in place of what the caller's list held; no host,
// the objects not being aggregated into the entity.
TEST_F(EntityExtensions, TheEntityAnswersItsExtensionFace) {
  OfferEntityClasses();
  struct Case {
    const char16_t* factoryClass;
    bool extensible;
  };
  const Case cases[] = {{u"CReqFactory", true},
                        {u"CTestFactory", true},
                        {u"CTestSetFactory", true},
                        {u"CTSTestFactory", true},
                        {u"CBugFactory", false}};
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.factoryClass);
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory) << what;
    CComPtr<IDispatch> item;
    ASSERT_EQ(factory->get_Item(Key(5), &item), S_OK) << what;
    CQvBaseField* entity = EntityOf(item.get());
    ASSERT_TRUE(entity) << what;
    IExtensibleEntityBase& face = ExtensibleEntityOf(*entity);
    EXPECT_EQ(face.SupportsExtensions(), c.extensible) << what;

    // The list starts with an unrelated object, the factory. The call has to remove it: one
    // extension is left for an extensible class and nothing for CBugFactory, where the list must
    // not simply stay as it was.
    std::vector<CComPtr<IUnknown>> extensions{CComPtr<IUnknown>(factory.get())};
    ASSERT_EQ(face.GetExtensions(extensions), S_OK) << what;
    ASSERT_EQ(extensions.size(), c.extensible ? 1u : 0u) << what;
    if (c.extensible) {
      CComPtr<IEntityExtension> extension;
      EXPECT_EQ(extensions[0]->QueryInterface(IEntityExtension::kIid, reinterpret_cast<void**>(&extension)), S_OK)
          << what;
    }
    IUnknown* host = factory.get();  // what the slot held before
    // The slot must be set to null although the call fails, so that a caller who ignores the
    // result isn't left with the old pointer.
    EXPECT_EQ(face.GetExtensionHost(&host), E_NOINTERFACE) << what;
    EXPECT_EQ(host, nullptr) << what;
  }
}

TEST_F(EntityExtensions, ANewItemsExtensionsAreToldItIsVirtualAndNew) {
  OfferEntityClasses();
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  VARIANT null;
  VariantInit(&null);
  // VT_NULL adds an item without giving values or a key. The new entity has no id yet, and its
  // extension is told so by an id of the same type.
  null.vt = VT_NULL;
  CComPtr<IDispatch> added;
  ASSERT_EQ(requirements->AddItem(null, &added), S_OK);
  ASSERT_EQ(g_told.size(), 1u);
  EXPECT_EQ(g_told[0].isVirtual, VARIANT_TRUE);
  EXPECT_EQ(g_told[0].isNew, VARIANT_TRUE);
  EXPECT_EQ(g_told[0].idType, VT_NULL);
}

// The creator and the four classes are registered by the fixture as usual; only the call to
// OfferEntityClasses is left out. Registration alone must therefore not lead to an extension being
// made.
TEST_F(EntityExtensions, NoneWithoutLoadedExtensions) {
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  CComPtr<IDispatch> item;
  ASSERT_EQ(requirements->get_Item(Key(5), &item), S_OK);
  EXPECT_EQ(requirements_.created, 0);
  EXPECT_TRUE(g_told.empty());
}

// The entity a key names comes from the factory of the key's table.
TEST_F(EntityExtensions, AKeyNamesItsEntityThroughTheFactoryOfItsTable) {
  // The lookup goes from the table name to a factory class, so it needs both the registered
  // classes and the type table. Both are global and are undone below.
  RegisterFactoryClasses();
  IObjectTypeTable* const previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  CRemApiLinkXPtr& link = connectionObject_->Link();
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(CBstr(u"DOMAIN:DEMO~PROJECT:Sample~TYPE:BUG~ID:3"));
  const std::unique_ptr<CExtensibleID> unknown =
      CExtensibleID::Parse(CBstr(u"DOMAIN:DEMO~PROJECT:Sample~TYPE:NO_SUCH_TABLE~ID:3"));
  ASSERT_TRUE(key && unknown);
  CComPtr<IDispatch> entity;
  // The results of the three calls are only stored here and are checked after the global state is
  // restored, since a failing ASSERT returns at once and would skip that.
  const HRESULT found = GetEntityByExtensibleKey(*key, link, &entity);
  // Any non-null value will do, as it is never used as an object; it shows that the failing call
  // really sets the slot to null.
  IDispatch* none = reinterpret_cast<IDispatch*>(&link);  // what the slot held before
  const HRESULT missing = GetEntityByExtensibleKey(*unknown, link, &none);
  const HRESULT noSlot = GetEntityByExtensibleKey(*key, link, nullptr);
  SetObjectTypeTable(previous);
  UnregisterFactoryClasses();

  ASSERT_EQ(found, S_OK);
  CComPtr<IBaseField> field;
  ASSERT_EQ(entity->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(field->get_ID(&id), S_OK);
  // Compared as text, so the check holds whether the id comes as a number or as a string.
  EXPECT_EQ(CBstr::FromVariant(id), u"3");
  VariantClear(&id);
  EXPECT_EQ(missing, E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noSlot, E_POINTER);
}

}  // namespace
}  // namespace qv::testing
