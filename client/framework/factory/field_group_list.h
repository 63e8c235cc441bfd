#pragma once
// One of a factory's four field groups: the names of the table's fields of
// one kind (0 fetched in lists, 1 inactive user fields, 2 names moved
// there, 3 virtual fields), compared without regard to case and kept in
// that order. The factory changes a group under its own lock; the items it
// hands the group to read it under theirs, so every change publishes a new
// list of names and leaves the lists handed out before as they were.
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

class FieldGroupList {
 public:
  FieldGroupList();
  FieldGroupList(const FieldGroupList&) = delete;
  FieldGroupList& operator=(const FieldGroupList&) = delete;

  bool Filled() const { return filled_; }
  // Marks the group filled and publishes what Insert added.
  void SetFilled();
  LONG ChangeCount() const { return changeCount_; }
  // Inline: a late-bound FetchLevel asks three groups on every call.
  bool Contains(std::u16string_view name) const { return names_.find(name) != names_.end(); }
  bool Contains(const CBstr& name) const { return Contains(name.View()); }
  // Adds a name the group lacks while it is filled (the change count
  // stays: filling is no move); false when it was there. Published by
  // SetFilled.
  bool Insert(const CBstr& name);
  // A move into or out of the group: the change count goes up.
  void MoveIn(const CBstr& name);
  bool MoveOut(const CBstr& name);
  // Empties the group and marks it not filled (a move: the change count
  // goes up); the lists handed out before stay as they were.
  void Clear();
  // The names in the group's order as now; the list stays valid and
  // unchanged for the life of the group.
  const std::vector<CBstr>* Names() const { return published_.back().get(); }

 private:
  // Transparent, so that a name is looked up where the caller has it.
  struct NoCaseLess {
    using is_transparent = void;
    bool operator()(const CBstr& a, const CBstr& b) const { return Less(a.View(), b.View()); }
    bool operator()(const CBstr& a, std::u16string_view b) const { return Less(a.View(), b); }
    bool operator()(std::u16string_view a, const CBstr& b) const { return Less(a, b.View()); }
    static bool Less(std::u16string_view a, std::u16string_view b);
  };
  void Publish();

  bool filled_ = false;
  LONG changeCount_ = 0;
  std::map<CBstr, int, NoCaseLess> names_;
  std::vector<std::unique_ptr<const std::vector<CBstr>>> published_;
};
