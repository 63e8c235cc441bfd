#pragma once
// What tells favorites and favorite folders apart: their table and columns,
// the text of a refused read-only put, the noun of their public permissions
// and the node type they show in a tree. Everything else the two share.
#include <string_view>

#include "platform/automation/types.h"

struct FavoriteKind {
  std::u16string_view table;
  std::u16string_view parentColumn;
  std::u16string_view nameColumn;
  std::u16string_view publicColumn;
  std::u16string_view moduleColumn;
  std::u16string_view ownerColumn;
  // The text of error 11112, joined to the column by ":".
  std::u16string_view readOnlyText;
  // The last word of the public permission names ("ac_add_public_<noun>").
  std::u16string_view publicNoun;
  bool isFolder;
  LONG nodeType;  // ISysTreeNode2 Type
};

inline constexpr LONG kFavoriteFolderTypeCode = 49;
inline constexpr LONG kFavoriteTypeCode = 50;

inline constexpr FavoriteKind kFavoriteKind{
    u"FAVORITES",
    u"FAV_PARENT_ID",
    u"FAV_NAME",
    u"FAV_IS_PUBLIC",
    u"FAV_MODULE",
    u"FAV_OWNER",
    u"Cannot set value for Read Only field of not virtual favorite. Field Name",
    u"favorites",
    false,
    5,
};

inline constexpr FavoriteKind kFavoriteFolderKind{
    u"FAVORITE_FOLDERS",
    u"FF_PARENT_ID",
    u"FF_NAME",
    u"FF_IS_PUBLIC",
    u"FF_MODULE",
    u"FF_OWNER",
    u"Cannot set value for Read Only field of not virtual favorite favorite. Field Name",
    u"favorite_folders",
    true,
    4,
};
