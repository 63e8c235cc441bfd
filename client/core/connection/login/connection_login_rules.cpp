/*
 * Answers questions about login texts and about the warnings of a project opening, from the
 * arguments alone and without any shared state. Malformed or missing input gives false or an empty
 * optional, not an error.
 */
#include "client/core/connection/login/connection_login_rules.h"

#include <cstdint>

#include "client/core/records/frec.h"
#include "platform/text/case.h"

namespace qv::core::login {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool IsAuthenticationToken(std::u16string_view text) { return text.find(kTokenMarker) != std::u16string_view::npos; }

// The bare prefix with nothing after it also counts.
bool IsApiKeyUserName(std::u16string_view userName) {
  return userName.size() >= kApiKeyUserPrefix.size() &&
         qv::text::EqualsNoCase(userName.substr(0, kApiKeyUserPrefix.size()), kApiKeyUserPrefix);
}

std::optional<DomainAndProject> SplitDomainProject(std::u16string_view projectName) {
  const std::size_t dot = projectName.find(u'.');
  // Rejects "web", ".web" and "web.". It also guarantees a character on both sides of the dot,
  // which the digit test below reads without a bounds check.
  if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == projectName.size()) return std::nullopt;
  if (projectName.find(u'.', dot + 1) != std::u16string_view::npos) return std::nullopt;
  // Only the two neighbours of the dot matter: "QA1.web" still splits into "QA1" and "web",
  // because just one side is a digit.
  if (IsDigit(projectName[dot - 1]) && IsDigit(projectName[dot + 1])) return std::nullopt;
  return DomainAndProject{std::u16string(projectName.substr(0, dot)), std::u16string(projectName.substr(dot + 1))};
}

std::optional<ConnectWarning> FirstConnectWarning(const CFrec& warnings) {
  if (warnings.GetCount() == 0) return std::nullopt;
  std::u16string_view name = warnings.GetNameAt(0).View();
  while (!name.empty() && (name.front() == u' ' || name.front() == u'\t')) name.remove_prefix(1);
  bool negative = false;
  if (!name.empty() && (name.front() == u'-' || name.front() == u'+')) {
    negative = name.front() == u'-';
    name.remove_prefix(1);
  }
  // Wraps like the 32-bit code it becomes; a long run of digits cannot
  // overflow into undefined behaviour.
  std::uint32_t code = 0;
  for (char16_t c : name) {
    if (!IsDigit(c)) break;
    code = code * 10u + static_cast<std::uint32_t>(c - u'0');
  }
  // Unsigned negation is defined for every value: "-5 x" gives 5, then 4294967291, which becomes
  // -5 as a LONG.
  if (negative) code = 0u - code;
  return ConnectWarning{static_cast<LONG>(code), warnings.GetValueAt(0)};
}

}  // namespace qv::core::login
