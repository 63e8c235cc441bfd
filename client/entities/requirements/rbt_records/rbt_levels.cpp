/*
 * Converts between level numbers and record names by position: a name's index plus one is its
 * level. Both directions share one table, so reordering its entries changes what stored names
 * mean.
 */
#include "client/entities/requirements/rbt_records/rbt_levels.h"

#include <array>

namespace qv::rbt {
namespace {

constexpr std::array<std::u16string_view, 4> kTestingLevels = {u"RBT_TL_FULL", u"RBT_TL_PARTIAL", u"RBT_TL_SANITY",
                                                               u"RBT_TL_NONE"};
constexpr std::array<std::u16string_view, 3> kRiskLevels = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};

template <std::size_t N>
std::u16string_view NameOf(const std::array<std::u16string_view, N>& names, LONG level) {
  // Level 1 is index 0. The range is tested before the subtraction, since level 0 would turn into
  // a huge index once cast.
  return InRange(level, static_cast<LONG>(N)) ? names[static_cast<std::size_t>(level - 1)] : std::u16string_view();
}

template <std::size_t N>
LONG LevelOf(const std::array<std::u16string_view, N>& names, std::u16string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<LONG>(i + 1);
  }
  // Levels start at 1, so 0 cannot be taken for a match.
  return 0;
}

}  // namespace

std::u16string_view TestingLevelName(LONG level) { return NameOf(kTestingLevels, level); }
LONG TestingLevelOf(std::u16string_view name) { return LevelOf(kTestingLevels, name); }
std::u16string_view RiskLevelName(LONG level) { return NameOf(kRiskLevels, level); }
LONG RiskLevelOf(std::u16string_view name) { return LevelOf(kRiskLevels, name); }

}  // namespace qv::rbt
