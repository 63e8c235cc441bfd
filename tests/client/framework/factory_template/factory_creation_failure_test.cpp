// A factory that cannot be built: every allocation of the construction in
// turn fails, and each failure is reported as E_OUTOFMEMORY with nothing
// made and no lock of the module left held (the leak checker sees what
// construction left behind). The same for the automation object of an
// item, whose entity is then held by its caller alone again, whichever
// class makes it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/favorites/favorite_entities.h"
#include "client/framework/favorites/favorite_factories.h"
#include "client/framework/stub_factories/stub_entities.h"
#include "client/framework/stub_factories/stub_factory.h"
#include "platform/com/module_lock.h"
#include "platform/text/utf.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"
#include "tests/client/support/failing_allocations.h"

namespace qv::testing {
namespace {

TEST(FactoryCreation, EachFailedAllocationIsOutOfMemoryWithNothingHeld) {
  const FactoryClass& row = *FindFactoryClass(u"CBugFactory");
  const LONG before = qv::com::ModuleLockCount();
  // The merged names and the first object's tables are made once; a first
  // object built without failures keeps them out of the count.
  {
    IUnknown* warm = nullptr;
    ASSERT_EQ(CreateFactoryObjectOfClass(row, &warm), S_OK);
    warm->Release();
  }
  int failures = 0;
  for (long failAt = 0; failAt < 1000; ++failAt) {
    IUnknown* made = nullptr;
    FailAllocationAfter(failAt);
    const HRESULT hr = CreateFactoryObjectOfClass(row, &made);
    const bool armed = DisarmFailingAllocations();
    if (!armed) {
      ASSERT_EQ(hr, S_OK);
      made->Release();
      break;
    }
    ++failures;
    EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << failAt;
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(qv::com::ModuleLockCount(), before);
  }
  // The construction allocates: the object itself and its tables.
  EXPECT_GE(failures, 2);
  EXPECT_EQ(qv::com::ModuleLockCount(), before);
}

// The template's wrapping and the classes that make their item objects
// themselves (favorites, the stubs of extension-defined types) alike.
TEST(FactoryCreation, AnItemObjectThatCannotBeMadeLeavesTheEntityToItsCaller) {
  RegisterFavoriteFactories();
  RegisterStubFactoryClasses();
  using MakeEntity = std::function<std::shared_ptr<CQvBaseField>(std::shared_ptr<CItemBinding>)>;
  struct Case {
    const char16_t* factoryClass;
    MakeEntity entity;  // of the class the items wrap
  };
  const Case cases[] = {
      {u"CNBResourceFactory", [](auto b) { return std::make_shared<CFactoryEntity>(std::move(b)); }},
      {u"CFavoriteFactory",
       [](auto b) { return std::make_shared<CQvBaseFavorite>(std::move(b), CRemApiLinkXPtr()); }},
      {u"CFavoriteFolderFactory",
       [](auto b) { return std::make_shared<CQvBaseFavoriteFolder>(std::move(b), CRemApiLinkXPtr()); }},
      {u"QvSimpleKeyFactoryStub", [](auto b) { return std::make_shared<QvBaseSimpleKeyFieldStub>(std::move(b)); }},
      {u"QvBaseTreeFactoryStub", [](auto b) { return std::make_shared<QvBaseTreeFieldStub>(std::move(b)); }},
  };
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.factoryClass);
    IUnknown* made = nullptr;
    ASSERT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(c.factoryClass), &made), S_OK) << what;
    CComPtr<IUnknown> factory;
    factory.Attach(made);
    CComPtr<IFactoryTemplate> self;
    ASSERT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK) << what;
    CFactoryTemplateCore& core = self->Core();
    auto binding = std::make_shared<CItemBinding>();
    binding->services = std::make_shared<FakeEntityServices>();
    const std::shared_ptr<CQvBaseField> entity = c.entity(binding);
    {
      IDispatch* warm = nullptr;
      ASSERT_EQ(core.CreateItemCOMWrapper(entity, &warm), S_OK) << what;
      warm->Release();
    }
    ASSERT_EQ(entity.use_count(), 1) << what;
    int failures = 0;
    for (long failAt = 0; failAt < 1000; ++failAt) {
      IDispatch* item = nullptr;
      FailAllocationAfter(failAt);
      HRESULT hr = E_UNEXPECTED;
      try {
        hr = core.CreateItemCOMWrapper(entity, &item);
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << what << ": allocation " << failAt << " escaped as an exception";
      }
      const bool armed = DisarmFailingAllocations();
      if (!armed) {
        ASSERT_EQ(hr, S_OK) << what;
        EXPECT_EQ(entity.use_count(), 2) << what;
        item->Release();
        break;
      }
      // What the object can do without (a trace, the wrapper extensions a
      // class carries) may be left out: the object is then handed out
      // whole. Otherwise nothing is.
      if (hr == S_OK) {
        ASSERT_NE(item, nullptr) << what;
        EXPECT_EQ(entity.use_count(), 2) << what << ": allocation " << failAt;
        item->Release();
        continue;
      }
      ++failures;
      EXPECT_EQ(hr, E_OUTOFMEMORY) << what << ": allocation " << failAt;
      EXPECT_EQ(item, nullptr) << what;
      EXPECT_EQ(entity.use_count(), 1) << what << ": allocation " << failAt;
    }
    EXPECT_GE(failures, 1) << what;
    EXPECT_EQ(entity.use_count(), 1) << what;
  }
  UnregisterStubFactoryClasses();
  UnregisterFavoriteFactories();
}

}  // namespace
}  // namespace qv::testing
