// The automation objects of a factory's items against the loopback
// gateway: a new object for every call over the one entity of the key, the
// entity reference of the wrapping operation let go on every way out, and
// the names the named classes' items stand for.
#include <gtest/gtest.h>

#include <memory>

#include "client/framework/factory_template/factory_item.h"
#include "client/idl/entity_base.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory_overrides/overrides_fixture.h"

namespace qv::testing {
namespace {

class ItemWrappers : public OverridesAtTheGateway {
 protected:
  static std::shared_ptr<CQvBaseField> EntityRefOf(IDispatch* item) {
    auto* named = dynamic_cast<CNamedFactoryItem*>(item);
    return named ? named->InnerEntityRef() : nullptr;
  }
  static HRESULT NameOf(IDispatch* item, BSTR* name) {
    CComPtr<IStringRepresentation> named;
    const HRESULT hr = item->QueryInterface(IStringRepresentation::kIid, reinterpret_cast<void**>(&named));
    return FAILED(hr) ? hr : named->ToString(name);
  }
};

TEST_F(ItemWrappers, EachItemCallMakesANewObjectOverTheOneEntityOfTheKey) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"RESOURCES", 1, {{u"RSC_PARENT_ID", u"0"}, {u"RSC_NAME", u"Scripts"}});
    store.Insert(u"RESOURCES", 2, {{u"RSC_PARENT_ID", u"0"}, {u"RSC_NAME", u""}});
    store.Insert(u"BASELINES", 1, {{u"BL_LIBRARY_ID", u"0"}, {u"BL_NAME", u"Release 1"}});
    store.Insert(u"COMPARISON_NODES", 1, {{u"CNO_PARENT_ID", u"0"}, {u"CNO_ENTITY_NAME", u"Login test"}});
    store.Insert(u"COMPARISON_NODES", 2, {{u"CNO_PARENT_ID", u"1"}});
  });
  struct Case {
    const char16_t* factoryClass;
    LONG id;
    const char16_t* name;  // null: none, S_FALSE
  };
  const Case cases[] = {
      {u"CNBResourceFactory", 1, u"Scripts"},
      {u"CNBResourceFactory", 2, nullptr},
      {u"CBaselineFactory", 1, u"Release 1"},
      // A comparison node stands for the entity it compares, by that
      // entity's name.
      {u"CComparisonNodeFactory", 1, u"Login test"},
      {u"CComparisonNodeFactory", 2, nullptr},
  };
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.factoryClass) + " " + std::to_string(c.id);
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory) << what;
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(nullptr, &list), S_OK) << what;
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = c.id;
    CComPtr<IDispatch> first;
    CComPtr<IDispatch> second;
    ASSERT_EQ(factory->get_Item(key, &first), S_OK) << what;
    ASSERT_EQ(factory->get_Item(key, &second), S_OK) << what;
    EXPECT_NE(first.get(), second.get()) << what;
    ASSERT_TRUE(EntityRefOf(first.get())) << what;
    EXPECT_EQ(EntityRefOf(first.get()), EntityRefOf(second.get())) << what;

    BSTR name = nullptr;
    EXPECT_EQ(NameOf(first.get(), &name), c.name ? S_OK : S_FALSE) << what;
    if (c.name) {
      EXPECT_EQ(CBstr(name), c.name) << what;
    } else {
      EXPECT_EQ(name, nullptr) << what;
    }
    SysFreeString(name);
    EXPECT_EQ(NameOf(first.get(), nullptr), E_POINTER) << what;
  }
}

TEST_F(ItemWrappers, TheWrappingTakesItsOwnEntityReferenceAndLetsItGoOnEveryWayOut) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"RESOURCES", 1, {{u"RSC_PARENT_ID", u"0"}, {u"RSC_NAME", u"Scripts"}});
  });
  CComPtr<IBaseFactory3> resources = Bound(u"CNBResourceFactory");
  ASSERT_TRUE(resources);
  CComPtr<IList> list;
  ASSERT_EQ(resources->NewList(nullptr, &list), S_OK);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 1;
  CComPtr<IDispatch> item;
  ASSERT_EQ(resources->get_Item(key, &item), S_OK);
  const std::shared_ptr<CQvBaseField> entity = EntityRefOf(item.get());
  ASSERT_TRUE(entity);
  const long held = entity.use_count();
  CFactoryTemplateCore& core = CoreOf(resources.get());

  // No place for the object: nothing is made, and the reference handed
  // over goes with the call.
  std::shared_ptr<CQvBaseField> handed = entity;
  EXPECT_EQ(core.CreateItemCOMWrapper(std::move(handed), nullptr), E_POINTER);
  EXPECT_EQ(entity.use_count(), held);

  // A new object of its own over the same entity, which holds one
  // reference while it lives.
  handed = entity;
  CComPtr<IDispatch> made;
  ASSERT_EQ(core.CreateItemCOMWrapper(std::move(handed), &made), S_OK);
  EXPECT_NE(made.get(), item.get());
  EXPECT_EQ(EntityRefOf(made.get()), entity);
  EXPECT_EQ(entity.use_count(), held + 1);
  made.Release();
  EXPECT_EQ(entity.use_count(), held);
}

}  // namespace
}  // namespace qv::testing
