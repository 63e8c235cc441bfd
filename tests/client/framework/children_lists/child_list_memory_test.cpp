// A child list made while memory runs out: every allocation of the call in
// turn fails, and each failure leaves no copy of the keys behind (the leak
// checker sees a dropped one) and no list. A program of its own, as it
// replaces the allocation functions.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/factory_template/template_child_lists.h"
#include "tests/client/framework/lists/list_fakes.h"
#include "tests/client/support/failing_allocations.h"

namespace qv::testing {
namespace {

TEST(ChildListMemory, EachFailedAllocationLeavesNoKeyCopyAndNoList) {
  IUnknown* made = nullptr;
  ASSERT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"CBugFactory"), &made), S_OK);
  CComPtr<IUnknown> factory;
  factory.Attach(made);
  CComPtr<IFactoryTemplate> self;
  ASSERT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
  CComPtr<IDispatch> owner;
  ASSERT_EQ(factory->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&owner)), S_OK);
  CTemplateChildLists children(self->Core());

  // Ids as texts: a copy that is dropped is a text left allocated.
  std::vector<VARIANT> keys = {TextArg(u"7"), TextArg(u"8"), TextArg(u"9")};
  const std::vector<bool> inFilter = {true, false, true};
  for (bool hierarchical : {false, true}) {
    SCOPED_TRACE(hierarchical ? "hierarchical" : "flat");
    int failures = 0;
    for (long failAt = 0; failAt < 1000; ++failAt) {
      CComPtr<IList> list;
      HRESULT hr = S_OK;
      bool fired = false;
      {
        const FailingAllocationAt failing(failAt);
        // The children-lists entry turns what is thrown into the
        // factory's error.
        try {
          hr = children.CreateChildList(owner.get(), CBstr(u"[Filter]"), keys, inFilter, hierarchical, &list);
        } catch (const std::bad_alloc&) {
          hr = E_OUTOFMEMORY;
        }
        fired = failing.Fired();
      }
      if (!fired) {
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(list);
        EXPECT_EQ(CountOf(list.get()), 3);
        break;
      }
      ++failures;
      EXPECT_TRUE(FAILED(hr)) << "allocation " << failAt;
      EXPECT_FALSE(list) << "allocation " << failAt;
    }
    EXPECT_GE(failures, 2);
  }
  for (VARIANT& key : keys) VariantClear(&key);
}

}  // namespace
}  // namespace qv::testing
