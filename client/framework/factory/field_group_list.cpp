/*
 * Keeps names in a sorted map and publishes copies of it to a history that is only appended to, so
 * a pointer from Names() survives later changes.
 */
#include "client/framework/factory/field_group_list.h"

#include "platform/text/case.h"

bool FieldGroupList::NoCaseLess::Less(std::u16string_view a, std::u16string_view b) {
  return qv::text::CompareNoCase(a, b) < 0;
}

// Names() reads the last published list, so an empty one must exist from the start.
FieldGroupList::FieldGroupList() { Publish(); }

bool FieldGroupList::Insert(const CBstr& name) { return names_.emplace(name, 0).second; }

void FieldGroupList::SetFilled() {
  filled_ = true;
  Publish();
}

void FieldGroupList::MoveIn(const CBstr& name) {
  // A name already present still raises the count and publishes an equal list.
  names_.emplace(name, 0);
  ++changeCount_;
  Publish();
}

bool FieldGroupList::MoveOut(const CBstr& name) {
  if (names_.erase(name) == 0) return false;
  ++changeCount_;
  Publish();
  return true;
}

void FieldGroupList::Clear() {
  names_.clear();
  filled_ = false;
  ++changeCount_;
  Publish();
}

void FieldGroupList::Publish() {
  auto names = std::make_unique<std::vector<CBstr>>();
  names->reserve(names_.size());
  for (const auto& [name, unused] : names_) names->push_back(name);
  published_.push_back(std::move(names));
}
