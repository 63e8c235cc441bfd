/*
 * Builds the name of the user action that a favorites operation needs, and hands it with the link
 * to the general user action check.
 */
#include "client/framework/favorites/favorite_permissions.h"

#include "client/core/permissions/user_action.h"

namespace {

std::u16string_view ActionWord(FavoriteAction action) {
  switch (action) {
    case FavoriteAction::kAdd:
      return u"add";
    case FavoriteAction::kModify:
      return u"modify";
    case FavoriteAction::kDelete:
      return u"delete";
  }
  return u"";
}

}  // namespace

CBstr FavoritePermissionName(const FavoriteKind& kind, FavoriteAction action, bool isPublic) {
  // Visibility is decided first, so the action plays no part for private items.
  if (!isPublic) return kind.isFolder ? CBstr() : CBstr(kManagePrivateFavorites);
  // Deleting a public folder, for example, gives "ac_delete_public_favorite_folders".
  std::u16string name = u"ac_";
  name += ActionWord(action);
  name += u"_public_";
  name += kind.publicNoun;
  return CBstr(name);
}

bool IsPublicFlag(const CBstr& flag) { return flag.EqualsNoCase(u"Y"); }

HRESULT IsFavoriteActionEnabled(const CRemApiLinkXPtr& link, const CBstr& name, bool& enabled) {
  return IsUserActionEnabled(link, name, enabled);
}
