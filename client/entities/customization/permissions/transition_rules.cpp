/*
 * Holds the value changes a user group may make to a field, parses them from text, answers whether
 * a change is allowed and writes them back as text. A rule set keeps shared pointers to its rules,
 * and the set and each rule have separate locks. Work that reads the rules first copies the
 * pointer list under the set's lock, then locks one rule at a time, so the two locks are never
 * held together. Change marks are likewise kept at both levels, and the set's Updated combines
 * them.
 */
#include "client/entities/customization/permissions/transition_rules.h"

#include <mutex>
#include <string>

namespace qv::customization {
namespace {

bool IsAny(const CBstr& value) { return value.View() == kAnyValue; }

}  // namespace

CBstr CTransitionRule::SourceValue() const {
  const std::lock_guard guard(lock_);
  return source_;
}

CBstr CTransitionRule::DestinationValue() const {
  const std::lock_guard guard(lock_);
  return destination_;
}

bool CTransitionRule::IsAllowed() const {
  const std::lock_guard guard(lock_);
  return allowed_;
}

bool CTransitionRule::Updated() const {
  const std::lock_guard guard(lock_);
  return updated_;
}

void CTransitionRule::SetSourceValue(const CBstr& value) {
  const std::lock_guard guard(lock_);
  source_ = value;
  updated_ = true;
}

void CTransitionRule::SetDestinationValue(const CBstr& value) {
  const std::lock_guard guard(lock_);
  destination_ = value;
  updated_ = true;
}

void CTransitionRule::SetIsAllowed(bool allowed) {
  const std::lock_guard guard(lock_);
  allowed_ = allowed;
  updated_ = true;
}

void CTransitionRule::SetUpdated(bool updated) {
  const std::lock_guard guard(lock_);
  updated_ = updated;
}

bool CTransitionRule::Allows(const CBstr& current, const CBstr& next) const {
  // An empty current value passes before either side is compared, so even a rule from "Open" to
  // "Closed" lets an empty value become "New".
  if (current.IsEmpty()) return true;
  const std::lock_guard guard(lock_);
  const bool sourceMatches = IsAny(source_) || source_.EqualsNoCase(current);
  const bool destinationMatches = IsAny(destination_) || destination_.EqualsNoCase(next);
  return sourceMatches && destinationMatches;
}

CTransitionRules::CTransitionRules(const CBstr& entityName, const CBstr& fieldName, LONG groupId)
    : entityName_(entityName), fieldName_(fieldName), groupId_(groupId) {}

HRESULT CTransitionRules::LoadRules(const CBstr& text, bool clearFirst) {
  // Parsing fills a local list, so the set's lock is held only while the finished rules are
  // swapped in or appended.
  std::vector<std::shared_ptr<CTransitionRule>> loaded;
  std::u16string_view rest = text.View();
  while (!rest.empty()) {
    const std::size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    // The rest moves past this line before any check, so the continue below cannot loop forever.
    // On a last line with no "\n", end is npos: substr took everything and the rest becomes empty.
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    const std::size_t comma = line.find(u',');
    if (comma == std::u16string_view::npos) continue;
    auto rule = std::make_shared<CTransitionRule>();
    // Only the first comma splits, so "Open,Closed,Done" gives the source "Open" and the
    // destination "Closed,Done".
    rule->SetDestinationValue(CBstr(line.substr(comma + 1)));
    rule->SetSourceValue(CBstr(line.substr(0, comma)));
    // The two setters above marked the rule updated, so this has to come after them or every
    // loaded rule would count as changed.
    rule->SetUpdated(false);
    loaded.push_back(std::move(rule));
  }
  const std::lock_guard guard(lock_);
  if (clearFirst) rules_.clear();
  rules_.insert(rules_.end(), loaded.begin(), loaded.end());
  return S_OK;
}

LONG CTransitionRules::Count() const {
  const std::lock_guard guard(lock_);
  return static_cast<LONG>(rules_.size());
}

std::shared_ptr<CTransitionRule> CTransitionRules::Rule(LONG position) const {
  const std::lock_guard guard(lock_);
  // With three rules, positions 1 to 3 map to indexes 0 to 2, while 0 and 4 give null.
  if (position < 1 || position > static_cast<LONG>(rules_.size())) return nullptr;
  return rules_[static_cast<std::size_t>(position - 1)];
}

std::shared_ptr<CTransitionRule> CTransitionRules::AddRule() {
  auto rule = std::make_shared<CTransitionRule>();
  // A new rule starts unmarked, and it is marked here before other threads can reach it through
  // the set.
  rule->SetUpdated(true);
  const std::lock_guard guard(lock_);
  rules_.push_back(rule);
  updated_ = true;
  return rule;
}

HRESULT CTransitionRules::RemoveAt(LONG position) {
  const std::lock_guard guard(lock_);
  if (position < 1 || position > static_cast<LONG>(rules_.size())) return E_INVALIDARG;
  rules_.erase(rules_.begin() + (position - 1));
  updated_ = true;
  return S_OK;
}

void CTransitionRules::RemoveMatching(const CBstr& source, const CBstr& destination, bool allowed) {
  // The rules are read with the set's lock let go: each has a lock of its
  // own.
  std::shared_ptr<CTransitionRule> match;
  for (const auto& rule : Snapshot()) {
    if (rule->SourceValue() == source && rule->DestinationValue() == destination && rule->IsAllowed() == allowed) {
      match = rule;
      break;
    }
  }
  const std::lock_guard guard(lock_);
  for (auto rule = rules_.begin(); match && rule != rules_.end(); ++rule) {
    // The list may have changed since the snapshot, so the rule is found again by pointer rather
    // than by a remembered index. If another thread has already removed it, nothing is erased, not
    // even an equal rule.
    if (*rule == match) {
      rules_.erase(rule);
      break;
    }
  }
  updated_ = true;
}

std::vector<std::shared_ptr<CTransitionRule>> CTransitionRules::Snapshot() const {
  const std::lock_guard guard(lock_);
  // The copy shares the rule objects, so later edits to a rule show through it, but additions and
  // removals do not.
  return rules_;
}

bool CTransitionRules::Updated() const {
  {
    const std::lock_guard guard(lock_);
    // The inner block releases the set's lock before Snapshot takes it again below.
    if (updated_) return true;
  }
  for (const auto& rule : Snapshot()) {
    if (rule->Updated()) return true;
  }
  return false;
}

void CTransitionRules::SetUpdated(bool updated) {
  const std::lock_guard guard(lock_);
  // Clearing this mark does not make Updated return false while a rule still carries its own mark.
  updated_ = updated;
}

// The first matching rule decides. A set without rules allows nothing, not even a change from an
// empty value, since that exception lives in the rule.
bool CTransitionRules::Allows(const CBstr& current, const CBstr& next) const {
  for (const auto& rule : Snapshot()) {
    if (rule->Allows(current, next)) return true;
  }
  return false;
}

CBstr CTransitionRules::RulesText() const {
  std::u16string text;
  bool first = true;
  for (const auto& rule : Snapshot()) {
    // The separator goes before each rule but the first, so there is no trailing "\n" and an empty
    // set gives empty text.
    if (!first) text += u'\n';
    first = false;
    text += rule->SourceValue().View();
    text += u',';
    text += rule->DestinationValue().View();
  }
  return CBstr(std::move(text));
}

}  // namespace qv::customization
