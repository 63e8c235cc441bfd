/*
 * Chooses the size of a table's object cache from a fixed list, searched from the top without
 * regard to case. The result has two kinds of answer: a number, which makes the caller set the
 * capacity and switch on limit and touch, or nothing, which leaves a new cache as it was made.
 */
#include "client/core/project/disp_cache.h"

#include <string_view>

#include "platform/text/case.h"

namespace {

struct TableCapacity {
  std::u16string_view table;
  ULONG capacity;  // 0: no limit, flags off
};

// Sized after how many objects of each kind a screen typically shows.
constexpr TableCapacity kCapacities[] = {
    {u"BUG", 200},
    {u"TEST", 200},
    {u"CYCLE", 200},
    {u"TESTCYCL", 1000},
    {u"REQ", 800},
    {u"STEP", 2000},
    {u"DESSTEPS", 2000},
    {u"CONDITION", 0},
    {u"BPM_ELEMENTS", 3000},
    {u"BPM_MODELS", 200},
    {u"BPM_MODEL_FOLDERS", 300},
    {u"COMPONENT", 500},
    {u"COMPONENT_FOLDER", 500},
    {u"FRAMEWORK_PARAM", 3000},
    {u"COMPONENT_STEP", 2000},
    {u"BP_STEP_PARAM", 3000},
    {u"RELEASE_FOLDERS", 1000},
    {u"RELEASES", 1000},
    {u"RELEASE_CYCLES", 2000},
    {u"LIBRARY_FOLDERS", 1000},
    {u"LIBRARIES", 1000},
    {u"LIBRARY_PARTS_DEFS", 2000},
    {u"BASELINE_ROOTS", 50},
    {u"FAVORITE_FOLDERS", 1000},
    {u"FAVORITES", 2000},
    {u"ANALYSIS_ITEM_FOLDERS", 1000},
    {u"ANALYSIS_ITEMS", 500},
    {u"ANALYSIS_ITEM_FILES", 4000},
    {u"RESOURCES", 3000},
    {u"RESOURCE_FOLDERS", 3000},
    {u"USER_ASSETS", 3000},
    {u"ASSET_REPOSITORY_ITEMS", 3000},
    {u"ASSET_RELATIONS", 3000},
    {u"DASHBOARD_FOLDERS", 1000},
    {u"DASHBOARD_PAGES", 2000},
    {u"DASHBOARD_PAGE_ITEMS", 4000},
    {u"KDW_KPIS", 1000},
    {u"STEP_PARAMS", 3000},
    {u"TEST_CONFIGS", 1000},
    {u"TEST_CRITERIA", 1000},
};

// For tables the list does not name; they are bounded too.
constexpr ULONG kOtherTableCapacity = 50;

}  // namespace

// "step" gives 2000, "CONDITION" gives nothing because its 0 stands for no limit, and an unlisted
// name gives 50. The 0 must not reach the caller as a capacity, so it is turned into nullopt here.
std::optional<ULONG> ObjectCacheCapacity(const CBstr& table) {
  for (const TableCapacity& entry : kCapacities) {
    if (qv::text::EqualsNoCase(table.View(), entry.table)) {
      if (entry.capacity == 0) return std::nullopt;
      return entry.capacity;
    }
  }
  return kOtherTableCapacity;
}
