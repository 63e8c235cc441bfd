// Which filter texts ask for the hierarchy to be kept.
#include "client/framework/lists/filter_keeps_hierarchy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

namespace qv::testing {
namespace {

// Each row's text goes to FilterKeepsHierarchy and the answer is compared with the row's flag. The
// true rows hold [Filter][Keep_Hierarchical] or [parent_child_keep_hierarchy][Filter] unbroken,
// with or without other text around the pair; a swapped order, another case, or a space or {}
// between the markers gives false.
TEST(FilterKeepsHierarchy, OnlyTheTwoAdjacentMarkersInTheirOwnCaseKeepIt) {
  struct Case {
    const char16_t* text;
    bool keeps;
  };
  const Case cases[] = {
      {u"[Filter][Keep_Hierarchical]", true},
      {u"{x}[Filter][Keep_Hierarchical]{y}", true},
      {u"[parent_child_keep_hierarchy][Filter]{x}", true},
      {u"{x}[parent_child_keep_hierarchy][Filter]", true},
      {u"[Keep_Hierarchical][Filter]", false},
      {u"[filter][Keep_Hierarchical]", false},
      {u"[Filter][keep_hierarchical]", false},
      {u"[Filter] [Keep_Hierarchical]", false},
      {u"[parent_child_keep_hierarchy]{}[Filter]", false},
      {u"[Keep_Hierarchical]", false},
      {u"", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The index counts from zero: "case 4" is the swapped pair.
    EXPECT_EQ(FilterKeepsHierarchy(cases[i].text), cases[i].keeps) << "case " << i;
  }
}

}  // namespace
}  // namespace qv::testing
