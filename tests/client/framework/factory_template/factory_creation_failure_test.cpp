// A factory that cannot be built: every allocation of the construction in
// turn fails, and each failure is reported as E_OUTOFMEMORY with nothing
// made and no lock of the module left held (the leak checker sees what
// construction left behind). The same for the automation object of an
// item, whose entity is then held by its caller alone again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "platform/com/module_lock.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"

namespace {

// Counts down the allocations of this thread while armed; the one that
// reaches zero fails.
thread_local long t_failAt = -1;

void* Allocate(std::size_t size) {
  if (t_failAt >= 0 && t_failAt-- == 0) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

// These replace the program's allocation functions, so a delete here does
// free what the new here took; GCC, seeing the standard containers of the
// tests' entity services inlined over them, takes the pair for mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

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
    t_failAt = failAt;
    const HRESULT hr = CreateFactoryObjectOfClass(row, &made);
    const bool armed = t_failAt < 0;  // the countdown ran out: a failure was injected
    t_failAt = -1;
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

TEST(FactoryCreation, AnItemObjectThatCannotBeMadeLeavesTheEntityToItsCaller) {
  IUnknown* made = nullptr;
  ASSERT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"CNBResourceFactory"), &made), S_OK);
  CComPtr<IUnknown> factory;
  factory.Attach(made);
  CComPtr<IFactoryTemplate> self;
  ASSERT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
  CFactoryTemplateCore& core = self->Core();
  auto binding = std::make_shared<CItemBinding>();
  binding->services = std::make_shared<FakeEntityServices>();
  const std::shared_ptr<CQvBaseField> entity = std::make_shared<CFactoryEntity>(binding);
  {
    IDispatch* warm = nullptr;
    ASSERT_EQ(core.CreateItemCOMWrapper(entity, &warm), S_OK);
    warm->Release();
  }
  ASSERT_EQ(entity.use_count(), 1);
  int failures = 0;
  for (long failAt = 0; failAt < 1000; ++failAt) {
    IDispatch* item = nullptr;
    t_failAt = failAt;
    const HRESULT hr = core.CreateItemCOMWrapper(entity, &item);
    const bool armed = t_failAt < 0;
    t_failAt = -1;
    if (!armed) {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(entity.use_count(), 2);
      item->Release();
      break;
    }
    ++failures;
    EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << failAt;
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(entity.use_count(), 1) << "allocation " << failAt;
  }
  EXPECT_GE(failures, 1);
  EXPECT_EQ(entity.use_count(), 1);
}

}  // namespace
}  // namespace qv::testing
