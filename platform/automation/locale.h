#pragma once
// The user locale: how numbers and dates look as text in conversions
// (VariantChangeType, VarXxxFromStr, VarBstrFromXxx).
//
// The process has one user locale, fixed unless a program (or a test)
// installs another with SetUserLocale. It is NOT taken from the operating
// system's settings, so conversions give the same text on every machine.
// The default is the invariant locale: "." decimal separator, "," thousands
// separator, dates "MM/dd/yyyy", times "HH:mm:ss".
//
// LCIDs: LOCALE_INVARIANT always names the invariant locale; every other
// LCID (LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, a language id) names the
// user locale.
//
// Reading is thread-safe and cheap (a shared snapshot); installing a locale
// affects conversions that start afterwards.
//
// Date and time patterns: d dd (day), M MM (month), yy yyyy (year),
// H HH (hour 0-23), h hh (hour 1-12), m mm (minute), s ss (second),
// t tt (first letter or whole AM/PM designator); text in single quotes and
// every other character stand for themselves.
#include <memory>
#include <string>

#include "platform/automation/types.h"

namespace qv {

struct TextLocale {
  char16_t decimalSeparator = u'.';
  char16_t thousandsSeparator = u',';
  std::u16string shortDateFormat = u"MM/dd/yyyy";
  std::u16string timeFormat = u"HH:mm:ss";
  std::u16string amDesignator = u"AM";
  std::u16string pmDesignator = u"PM";
};

std::shared_ptr<const TextLocale> InvariantLocale();
std::shared_ptr<const TextLocale> UserLocale();
std::shared_ptr<const TextLocale> LocaleForLcid(LCID lcid);

void SetUserLocale(TextLocale locale);

// Installs a user locale for a scope and puts the previous one back.
class ScopedUserLocale {
 public:
  explicit ScopedUserLocale(TextLocale locale);
  ~ScopedUserLocale();
  ScopedUserLocale(const ScopedUserLocale&) = delete;
  ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

 private:
  std::shared_ptr<const TextLocale> previous_;
};

}  // namespace qv
