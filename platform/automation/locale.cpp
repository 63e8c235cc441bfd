/*
 * Keeps one process-wide user locale as a shared pointer that is read and replaced atomically. A
 * reader's snapshot stays valid while another thread installs a new locale, since the old one
 * lives until its last holder lets go.
 */
#include "platform/automation/locale.h"

#include <atomic>

namespace qv {

namespace {

std::shared_ptr<const TextLocale>& UserSlot() {
  static std::shared_ptr<const TextLocale> slot = InvariantLocale();
  return slot;
}

}  // namespace

std::shared_ptr<const TextLocale> InvariantLocale() {
  static const std::shared_ptr<const TextLocale> invariant = std::make_shared<const TextLocale>();
  return invariant;
}

std::shared_ptr<const TextLocale> UserLocale() { return std::atomic_load(&UserSlot()); }

std::shared_ptr<const TextLocale> LocaleForLcid(LCID lcid) {
  return lcid == LOCALE_INVARIANT ? InvariantLocale() : UserLocale();
}

void SetUserLocale(TextLocale locale) {
  std::atomic_store(&UserSlot(), std::shared_ptr<const TextLocale>(
                                     std::make_shared<const TextLocale>(std::move(locale))));
}

// Scopes have to end in reverse order, since each puts back what it found at its start.
ScopedUserLocale::ScopedUserLocale(TextLocale locale) : previous_(UserLocale()) {
  SetUserLocale(std::move(locale));
}

ScopedUserLocale::~ScopedUserLocale() { std::atomic_store(&UserSlot(), previous_); }

}  // namespace qv
