/*
 * Carries the tree filter's switch through the filter text: the base class writes GetTextPrefix
 * right behind "[Filter]", and when reading it measures the marker with TextPrefixLength, clears
 * the state, then hands the piece it cut off to ReadTextPrefix.
 */
#include "client/framework/filter_objects/filter_state.h"

#include <string_view>

namespace {
constexpr std::u16string_view kKeepHierarchical = u"[Keep_Hierarchical]";
}  // namespace

bool CHierarchyFilterState::KeepHierarchical() {
  auto hold = Hold();
  return keepHierarchical_;
}

void CHierarchyFilterState::SetKeepHierarchical(bool keep) {
  auto hold = Hold();
  keepHierarchical_ = keep;
}

void CHierarchyFilterState::Clear() {
  auto hold = Hold();
  keepHierarchical_ = false;
  CBaseFilter::Clear();
}

CBstr CHierarchyFilterState::GetTextPrefix() {
  auto hold = Hold();
  return keepHierarchical_ ? CBstr(std::u16string(kKeepHierarchical)) : CBstr();
}

// Touches no member, so put_Text can call it before taking the lock; the marker must match in
// letter case.
std::size_t CHierarchyFilterState::TextPrefixLength(std::u16string_view text) const {
  return text.starts_with(kKeepHierarchical) ? kKeepHierarchical.size() : 0;
}

void CHierarchyFilterState::ReadTextPrefix(std::u16string_view prefix) {
  auto hold = Hold();
  if (prefix.starts_with(kKeepHierarchical)) keepHierarchical_ = true;
}
