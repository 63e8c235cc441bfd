#pragma once
// The choices the login and connect roads of the connection make from the
// texts a caller hands in, kept apart so that each can be checked alone.
#include <optional>
#include <string>
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

class CFrec;

namespace qv::core::login {

// A single-sign-on token carries this marker somewhere in its text.
inline constexpr std::u16string_view kTokenMarker = u"KEMBRICMD_NRM=";
// User names of API keys begin with it, in any letter case.
inline constexpr std::u16string_view kApiKeyUserPrefix = u"apikey-";

bool IsAuthenticationToken(std::u16string_view text);
bool IsApiKeyUserName(std::u16string_view userName);

struct DomainAndProject {
  std::u16string domain;
  std::u16string project;
};

// A project name of the form "domain.project": exactly one dot with a
// non-empty name on each side. A dot between two digits belongs to a
// number inside the project's own name ("v1.2", "Release 2.1"), so such a
// name is never split. Nothing for a name that is not of the form.
std::optional<DomainAndProject> SplitDomainProject(std::u16string_view projectName);

struct ConnectWarning {
  LONG code = 0;
  CBstr text;
};

// The first item of the warnings a project opening answered: its name is
// the product error code in decimal (its leading number, 0 when it has
// none), its value the text. Nothing when the record holds no item.
std::optional<ConnectWarning> FirstConnectWarning(const CFrec& warnings);

}  // namespace qv::core::login
