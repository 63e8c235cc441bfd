#pragma once
// Hierarchy lists made without a factory, and their in-filter flags as the
// tests compare them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/framework/lists/create_list.h"
#include "client/idl/hierarchy_list.h"
#include "client/idl/list.h"
#include "tests/client/framework/lists/list_fakes.h"

namespace qv::testing {

// What IsInFilter's result starts as, to tell a result left alone.
inline constexpr VARIANT_BOOL kUntouched = 7;

// A hierarchy list of the keys 1 to `items` with the maker's flags.
inline CComPtr<IHierarchySupportList> HierarchyOf(const std::shared_ptr<RecordingItemSource>& source, LONG items,
                                                  const std::vector<bool>& flags) {
  std::vector<VARIANT> keys;
  for (LONG i = 1; i <= items; ++i) keys.push_back(NumberArg(i));
  CComPtr<IList> list;
  EXPECT_EQ(CreateList(FactoryListSite{{}, u"REQ"}, CBstr(u"[Filter][Keep_Hierarchical]"),
                       FactoryListOwner{source, nullptr}, keys, flags, true, true, &list, -1),
            S_OK);
  CComPtr<IHierarchySupportList> hierarchy;
  if (list) list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy));
  return hierarchy;
}

// Per item: 1 matched, 0 kept as a parent, -1 S_FALSE with the result
// left alone, -2 anything else.
inline std::vector<int> FlagsOf(IHierarchySupportList* list) {
  std::vector<int> flags;
  for (LONG i = 1; i <= CountOf(list); ++i) {
    VARIANT_BOOL flag = kUntouched;
    const HRESULT hr = list->get_IsInFilter(i, &flag);
    if (hr == S_OK && (flag == VARIANT_TRUE || flag == VARIANT_FALSE)) {
      flags.push_back(flag == VARIANT_TRUE ? 1 : 0);
    } else {
      flags.push_back(hr == S_FALSE && flag == kUntouched ? -1 : -2);
    }
  }
  return flags;
}

}  // namespace qv::testing
