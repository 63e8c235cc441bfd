/*
 * Finds either marker pair by plain substring search; anything between the two, as in "[Filter]
 * [Keep_Hierarchical]" with its space, gives false.
 */
#include "client/framework/lists/filter_keeps_hierarchy.h"

namespace {

constexpr std::u16string_view kKeepAfterFilter = u"[Filter][Keep_Hierarchical]";
constexpr std::u16string_view kKeepBeforeFilter = u"[parent_child_keep_hierarchy][Filter]";

}  // namespace

bool FilterKeepsHierarchy(std::u16string_view filterText) {
  return filterText.find(kKeepAfterFilter) != std::u16string_view::npos ||
         filterText.find(kKeepBeforeFilter) != std::u16string_view::npos;
}
