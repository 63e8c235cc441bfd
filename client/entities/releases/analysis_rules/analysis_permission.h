#pragma once
// The permission check of the analysis area (items, their folders, and the
// dashboards built on them): users exempt from it, the action names it
// asks about and the two questions it puts to the project's action
// permissions. Names are joined from parts with "_": "ac", the action
// ("add", "modify", "delete"), the item type or "AnalysisFolders", and
// "public"; a private item's name is "ac_manage_<type>_private" whatever
// the action.
//
// The questions are asked of an action-permission object made over the
// link, with no lock of the caller's held that a customization call could
// need: the customization may load itself on the first question.
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace analysis {

// The refusal's code and text.
inline constexpr LONG kRefused = 1422;
inline constexpr std::u16string_view kRefusedText = u"You do not have the required permissions to execute this action.";

// The user the checks are made for.
struct CheckedUser {
  // A system user (the login's administrative flag) or a member of the
  // first group passes every check.
  bool exempt = false;
  CBstr name;
};

// Whether the session's group text makes its user exempt: its first digit,
// an upper-case hexadecimal one, has the bit of value 8 (8, 9, A to F). An
// empty text and any other first character do not.
bool IsExemptGroup(std::u16string_view group);
// The user of the link's open project; 1021 without one.
HRESULT UserOf(const CRemApiLinkXPtr& link, CheckedUser& user);

// "ac_<action>_<type>_public", or "ac_manage_<type>_private".
CBstr ItemActionName(std::u16string_view action, std::u16string_view itemType, bool isPublic);
// "ac_<action>_AnalysisFolders_public", or the name part of another kind
// of folders ("DashboardFolders").
CBstr FolderActionName(std::u16string_view action, std::u16string_view folders = u"AnalysisFolders");

// The kind of right the user has for the action: 0 none, 1 on what the
// user owns only, anything else full. An action the project does not know
// is the customization's error.
HRESULT PermissionType(const CRemApiLinkXPtr& link, const CBstr& action, const CBstr& user, LONG& type);
// Whether the action is enabled for the user.
HRESULT ActionEnabled(const CRemApiLinkXPtr& link, const CBstr& action, const CBstr& user, bool& enabled);

// Error 1422 with the refusal's text, from the source's class and face.
HRESULT Refuse(REFCLSID source, REFIID face);

}  // namespace analysis
