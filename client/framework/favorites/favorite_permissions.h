#pragma once
// Who may add, change, move and delete favorites and favorite folders: the
// names of the user actions that grant it, and the question put to the
// project's action permissions for the connected user.
//
// A public item needs "ac_<action>_public_<noun>"; a private favorite needs
// ac_manage_private_favorites for every action. A private folder needs
// nothing of its own (its factory still asks ac_manage_private_favorites
// to add one).
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/favorites/favorite_kind.h"

enum class FavoriteAction { kAdd, kModify, kDelete };

inline constexpr char16_t kManagePrivateFavorites[] = u"ac_manage_private_favorites";

// The action a public or private item of the kind needs; empty when the
// item needs none (a private folder).
CBstr FavoritePermissionName(const FavoriteKind& kind, FavoriteAction action, bool isPublic);

// Whether the connected user may perform the action named: the project's
// action permission asked with the user's own name. An empty name is
// granted. A failure to ask is returned as it is.
HRESULT IsFavoriteActionEnabled(const CRemApiLinkXPtr& link, const CBstr& name, bool& enabled);

// An item's public flag ("Y" in any case is public).
bool IsPublicFlag(const CBstr& flag);
