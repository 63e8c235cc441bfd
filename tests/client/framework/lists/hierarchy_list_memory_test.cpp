// A hierarchy list adding an item while memory runs out: every allocation
// of the call in turn fails, and each time the call either fails with the
// items and their in-filter flags as they were, or adds the item and its
// flag; never the item without its flag. A program of its own, as it
// replaces the allocation functions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "client/framework/lists/create_list.h"
#include "client/idl/hierarchy_list.h"
#include "client/idl/list.h"
#include "tests/client/framework/lists/hierarchy_lists.h"
#include "tests/client/framework/lists/list_fakes.h"
#include "tests/client/support/failing_allocations.h"

namespace qv::testing {
namespace {

// As many items as one word of flags holds, so that the next flag needs
// the flags' storage to grow.
constexpr LONG kItems = 64;

CComPtr<IHierarchySupportList> FullWordList(const std::shared_ptr<RecordingItemSource>& source) {
  std::vector<bool> flags;
  for (LONG i = 1; i <= kItems; ++i) flags.push_back(i % 2 == 1);
  return HierarchyOf(source, kItems, flags);
}

TEST(HierarchyListMemory, AnAddedItemAndItsFlagGoInTogetherOrNeither) {
  const auto source = std::make_shared<RecordingItemSource>();
  CComPtr<ListedItem> item(new ListedItem());
  struct Case {
    const char* what;
    std::function<HRESULT(IHierarchySupportList*)> add;
    // Where the new item's flag goes.
    std::size_t slot;
  };
  const Case cases[] = {
      {"Add", [&](IHierarchySupportList* l) { return l->Add(ObjectValue(item.get())); }, kItems},
      {"Insert(1)", [&](IHierarchySupportList* l) { return l->Insert(1, ObjectValue(item.get())); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<IHierarchySupportList> unchanged = FullWordList(source);
    ASSERT_TRUE(unchanged);
    const std::vector<int> before = FlagsOf(unchanged.get());
    std::vector<int> after = before;
    after.insert(after.begin() + static_cast<std::ptrdiff_t>(c.slot), 1);

    int failures = 0;
    for (long failAt = 0; failAt < 1000; ++failAt) {
      CComPtr<IHierarchySupportList> list = FullWordList(source);
      ASSERT_TRUE(list);
      HRESULT hr = S_OK;
      bool fired = false;
      {
        const FailingAllocationAt failing(failAt);
        hr = c.add(list.get());
        fired = failing.Fired();
      }
      if (!fired) {
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(FlagsOf(list.get()), after);
        break;
      }
      ++failures;
      if (SUCCEEDED(hr)) {
        EXPECT_EQ(FlagsOf(list.get()), after) << "allocation " << failAt;
      } else {
        EXPECT_EQ(FlagsOf(list.get()), before) << "allocation " << failAt;
      }
    }
    // The held value's copy, the items' and the flags' growth.
    EXPECT_GE(failures, 2);
  }
}

}  // namespace
}  // namespace qv::testing
