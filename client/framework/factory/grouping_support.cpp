// The tables whose lists the server does not group.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "client/framework/factory/base_factory.h"

namespace {

constexpr std::array<std::u16string_view, 35> kWithoutGrouping{
    u"HOST_GROUP",      u"COMPONENT_FOLDER",   u"BP_ITERATION",         u"BP_PARAM",
    u"KDW_KPI_MILESTONE_SCOPEITEM", u"KDW_MILESTONES", u"RELEASE_FOLDERS", u"RELEASES",
    u"RELEASE_CYCLES",  u"USER_ASSETS",        u"ASSET_RELATIONS",      u"ASSET_REPOSITORY_ITEMS",
    u"PUBLIC_ENTITY_KEYS", u"LIBRARY_FOLDERS", u"LIBRARIES",            u"LIBRARY_PARTS_DEFS",
    u"BASELINE_ROOTS",  u"COMPARISONS",        u"COMPARISON_NODES",     u"FAVORITES",
    u"FAVORITE_FOLDERS", u"DASHBOARD_FOLDERS", u"DASHBOARD_PAGES",      u"DASHBOARD_PAGE_ITEMS",
    u"ANALYSIS_ITEM_FOLDERS", u"ANALYSIS_ITEMS", u"RESOURCES",          u"RESOURCE_FOLDERS",
    u"TEST_CRITERIA",   u"RUN_CRITERIA",       u"BPM_MODEL_FOLDERS",    u"RESULTS",
    u"CONTENT_ROOTS",   u"CONTENT_PARTS",      u"EVENT_LOG"};

// The lengths of those names, one bit each: most tables' names have a
// length none of them has, and are answered without comparing any text.
constexpr std::uint64_t kLengths = [] {
  std::uint64_t bits = 0;
  for (std::u16string_view name : kWithoutGrouping) bits |= std::uint64_t{1} << name.size();
  return bits;
}();

bool WithoutGrouping(std::u16string_view table) {
  if (table.size() >= 64 || !(kLengths & (std::uint64_t{1} << table.size()))) return false;
  return std::find(kWithoutGrouping.begin(), kWithoutGrouping.end(), table) != kWithoutGrouping.end();
}

}  // namespace

HRESULT CBaseFactory::GetGroupingSupported(VARIANT_BOOL* supported) const {
  if (!supported) return E_POINTER;
  const bool without = WithoutGrouping(tableName_.View());
  *supported = without ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}
