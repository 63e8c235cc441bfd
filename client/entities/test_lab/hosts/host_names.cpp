/*
 * Maps names to key texts under one lock and numbers unknown names from two process-wide counters.
 * Find copies the text out while the lock is held, so a Replace or Erase on another thread cannot
 * pull it away.
 */
#include "client/entities/test_lab/hosts/host_names.h"

#include <atomic>
#include <mutex>

#include "client/core/errors/global_errors.h"

namespace {

constexpr LONG kFirstPlaceholder = -1000000;
constexpr LONG kInvalidParam = 5100;
constexpr UINT kForbiddenCharacters = 237;

std::atomic<LONG> hostPlaceholder{kFirstPlaceholder};
std::atomic<LONG> groupPlaceholder{kFirstPlaceholder};

}  // namespace

bool CHostNames::Find(std::u16string_view name, CBstr& key) const {
  const std::lock_guard guard(lock_);
  const auto found = keys_.find(name);
  if (found == keys_.end()) return false;
  key = found->second;
  return true;
}

CBstr CHostNames::Keep(std::u16string_view name, const CBstr& key) {
  const std::lock_guard guard(lock_);
  // try_emplace leaves an existing entry alone, and first->second is then the older text: with
  // "Lab" kept as 5, Keep("LAB", 7) answers 5.
  return keys_.try_emplace(std::u16string(name), key).first->second;
}

void CHostNames::Replace(std::u16string_view name, const CBstr& key) {
  const std::lock_guard guard(lock_);
  keys_.insert_or_assign(std::u16string(name), key);
}

void CHostNames::Erase(std::u16string_view name) {
  const std::lock_guard guard(lock_);
  const auto found = keys_.find(name);
  if (found != keys_.end()) keys_.erase(found);
}

LONG NextPlaceholderKey(HostKind kind) {
  // fetch_sub answers the value before the subtraction: the first host gets -1000000, the next
  // -1000001, even when threads ask together.
  return (kind == HostKind::kHost ? hostPlaceholder : groupPlaceholder).fetch_sub(1);
}

bool HasForbiddenHostNameCharacter(std::u16string_view name) {
  return name.find_first_of(std::u16string_view(kForbiddenHostNameCharacters)) != std::u16string_view::npos;
}

HRESULT ForbiddenHostNameError() {
  return Global::MakeFormatQvError(kInvalidParam, kForbiddenCharacters, kForbiddenHostNameCharacters, nullptr);
}
