#pragma once
// The transition rules of one field for one user group: the pairs (source
// value, destination value) along which the group's members may move the
// field's value. "$ANY" on either side matches every value. The
// permissions object owns every rule set, loads them from the
// "TransitionsRules" section and writes the changed ones back.
//
// A rule and a rule set each guard their state with a leaf lock: clients
// edit them while the checks read them. A rule removed from its set stays
// valid for whoever still holds it.
#include <memory>
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

inline constexpr std::u16string_view kAnyValue = u"$ANY";

class CTransitionRule {
 public:
  CBstr SourceValue() const;
  CBstr DestinationValue() const;
  bool IsAllowed() const;
  bool Updated() const;
  // Each of these marks the rule updated.
  void SetSourceValue(const CBstr& value);
  void SetDestinationValue(const CBstr& value);
  void SetIsAllowed(bool allowed);
  void SetUpdated(bool updated);
  // Whether the rule lets the value move from `current` to `next`
  // (letter case ignored); an empty current value always passes.
  bool Allows(const CBstr& current, const CBstr& next) const;

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "transition rule"};
  CBstr source_{kAnyValue};
  CBstr destination_{kAnyValue};
  bool allowed_ = false;
  bool updated_ = false;
};

class CTransitionRules {
 public:
  CTransitionRules(const CBstr& entityName, const CBstr& fieldName, LONG groupId);

  const CBstr& EntityName() const { return entityName_; }
  const CBstr& FieldName() const { return fieldName_; }
  LONG GroupId() const { return groupId_; }

  // Reads a rules text: one "source,destination" pair per line, lines
  // ending in "\n" or "\r\n"; the source ends at the line's first comma.
  // A line without a comma is no rule and is left out (it is never paired
  // with the line after it).
  HRESULT LoadRules(const CBstr& text, bool clearFirst);

  LONG Count() const;
  // 1-based; null outside 1..Count.
  std::shared_ptr<CTransitionRule> Rule(LONG position) const;
  // A new "$ANY" to "$ANY" rule, updated, appended; the set is updated.
  std::shared_ptr<CTransitionRule> AddRule();
  // E_INVALIDARG outside 1..Count; the set is updated otherwise.
  HRESULT RemoveAt(LONG position);
  // Removes the first rule with the same source, destination and allowed
  // flag (texts compared with case), if any; the set is updated either way.
  void RemoveMatching(const CBstr& source, const CBstr& destination, bool allowed);

  // True when the set or any of its rules was changed.
  bool Updated() const;
  // The set's own mark only; the rules keep theirs.
  void SetUpdated(bool updated);

  // Whether some rule lets the value move from `current` to `next`.
  bool Allows(const CBstr& current, const CBstr& next) const;
  // The rules as a rules text, joined by "\n", in position order.
  CBstr RulesText() const;

 private:
  std::vector<std::shared_ptr<CTransitionRule>> Snapshot() const;

  const CBstr entityName_;
  const CBstr fieldName_;
  const LONG groupId_;
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "transition rules"};
  std::vector<std::shared_ptr<CTransitionRule>> rules_;
  bool updated_ = false;
};

}  // namespace qv::customization
