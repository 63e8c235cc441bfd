#pragma once
// The rules content definitions, roots and parts share: the owner columns
// a posted row keeps read-only, the action that manages content and the
// tables that may hold content parts.
#include <initializer_list>
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

inline constexpr LONG kReadOnlyField = 11112;
inline constexpr LONG kCannotModify = 1300;
inline constexpr LONG kCannotAdd = 1421;
inline constexpr char16_t kNoPermissionText[] = u"You do not have the required permissions to execute this action.";
inline constexpr char16_t kManageContentAction[] = u"ac_manage_release_si";
inline constexpr char16_t kContentDefinitionsTable[] = u"CONTENT_DEFINITIONS";
inline constexpr char16_t kLibrariesTable[] = u"LIBRARIES";

// Whether the text is one of the names, without regard to case.
bool IsOneOf(const CBstr& text, std::initializer_list<std::u16string_view> names);

// Whether the user may manage content ("ac_manage_release_si"); a failure
// to ask is returned as it is.
HRESULT MayManageContent(const CRemApiLinkXPtr& link, bool& allowed);

// Whether content parts may be held by the table: a content definition or
// a library.
bool MayHoldContentParts(const CBstr& table);
