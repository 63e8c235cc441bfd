// A factory's list fetched past its cache while memory runs out: every
// allocation of the call in turn fails, and each time the call answers
// either its error and no list or the whole list, with nothing left behind
// (the leak checker sees a key array that was never let go). A program of its own, as it
// replaces the allocation functions.
#include <gtest/gtest.h>

#include <memory>

#include "client/framework/types/object_type_manager.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/failing_allocations.h"

namespace qv::testing {
namespace {

TEST(FactoryListMemory, AForcedListUnderEachFailedAllocationFailsWithNothingLeft) {
  FieldsSession session;
  const auto customization = std::make_shared<FactoryCustomization>();
  customization->rows = BugFieldRows();
  session.maker->customization = customization;
  session.link.Context()->projectUser = u"ann";
  IObjectTypeTable* const previousTypes = SetObjectTypeTable(&CObjectTypeManager::Instance());
  {
    TableFactory factory(2, u"BUG");
    VARIANT owner;
    VariantInit(&owner);
    owner.vt = VT_I4;
    owner.lVal = -1;
    ASSERT_EQ(factory.InitializeFactory(2, owner, false, session.link), S_OK);

    const CBstr forced(u"[force_refresh][Filter]");
    int failures = 0;
    for (long failAt = 0; failAt < 5000; ++failAt) {
      factory.answers.assign({u"{ID:9}{ID:4}{ID:5}"});
      CComPtr<IList> list;
      HRESULT hr = S_OK;
      bool fired = false;
      {
        const FailingAllocationAt failing(failAt);
        hr = factory.NewList(forced, &list);
        fired = failing.Fired();
      }
      // What does not change the answer (keeping the list in the cache)
      // may fail without failing the call.
      if (SUCCEEDED(hr)) {
        ASSERT_TRUE(list) << "allocation " << failAt;
        LONG count = 0;
        EXPECT_EQ(list->get_Count(&count), S_OK);
        EXPECT_EQ(count, 3) << "allocation " << failAt;
      } else {
        EXPECT_FALSE(list) << "allocation " << failAt;
      }
      if (!fired) {
        EXPECT_EQ(hr, S_OK);
        break;
      }
      failures += FAILED(hr) ? 1 : 0;
    }
    EXPECT_GE(failures, 2);
  }
  session.link.ReleaseFactoryCache();
  SetObjectTypeTable(previousTypes);
}

}  // namespace
}  // namespace qv::testing
