/*
 * Wraps favorite entities in automation objects and lets a folder's object hand out the factories
 * of its children; both folder members share one helper that passes the kind on to the attached
 * entity.
 */
#include "client/framework/favorites/favorite_items.h"

HRESULT CFavoriteFolder::ChildFactory(const char* member, const FavoriteKind& kind, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A wrapper without an entity has nothing to ask, so the caller gets kNotAttached and a null
  // factory.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CreateChildFactory(kind, factory);
}

HRESULT CFavoriteFolder::get_FavoriteFolderFactory(IDispatch** pVal) {
  return ChildFactory("get_FavoriteFolderFactory", kFavoriteFolderKind, pVal);
}

HRESULT CFavoriteFolder::get_FavoriteFactory(IDispatch** pVal) {
  return ChildFactory("get_FavoriteFactory", kFavoriteKind, pVal);
}

HRESULT CreateFavoriteItem(const CRemApiLinkXPtr& link, const std::shared_ptr<CQvBaseField>& entity, bool isFolder,
                           IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!entity) return E_INVALIDARG;
  return isFolder ? MakeAttachedWrapper<CFavoriteFolder>(link, entity, item)
                  : MakeAttachedWrapper<CFavorite>(link, entity, item);
}
