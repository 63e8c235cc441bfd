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

void CHierarchyFilterState::ReadTextPrefix(CBstr& text) {
  auto hold = Hold();
  if (!text.View().starts_with(kKeepHierarchical)) return;
  text.CutAt(static_cast<int>(kKeepHierarchical.size()));
  keepHierarchical_ = true;
}
