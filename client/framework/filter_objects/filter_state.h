#pragma once
// The filter state behind a filter object, and the tree factories' form of
// it, which carries the keep-hierarchical switch in its filter text
// ("[Filter][Keep_Hierarchical]...").
#include <mutex>

#include "client/framework/filters/base_filter.h"
#include "platform/locks/ranked.h"

class CFilterState : public CBaseFilter {
 public:
  // The state's own re-entrant lock, for the filter object's operations
  // that read and change several parts of it at once.
  std::unique_lock<qv::locks::CriticalSection> Hold() { return std::unique_lock<qv::locks::CriticalSection>(lock_); }
};

class CHierarchyFilterState final : public CFilterState {
 public:
  bool KeepHierarchical();
  void SetKeepHierarchical(bool keep);
  // Reading a text starts here: the switch goes with the rest of the
  // state, so that a text without the marker turns it off.
  void Clear() override;

 protected:
  CBstr GetTextPrefix() override;
  std::size_t TextPrefixLength(std::u16string_view text) const override;
  void ReadTextPrefix(std::u16string_view prefix) override;

 private:
  bool keepHierarchical_ = false;
};
