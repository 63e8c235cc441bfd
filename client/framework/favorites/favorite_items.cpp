#include "client/framework/favorites/favorite_items.h"

namespace {

// The put of a number column through the entity, naming the item.
template <class W>
HRESULT PutNumber(W& wrapper, const char* member, std::u16string_view column, LONG value) {
  const CLogRecord trace = WrapperTrace(member, &wrapper);
  auto* entity = wrapper.InnerEntity();
  if (!entity) return W::kNotAttached;
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return entity->put_Field(CBstr(column), number, wrapper.AutomationObject());
}

}  // namespace

HRESULT CFavorite::put_ParentId(LONG newVal) {
  return PutNumber(*this, "put_ParentId", Column().parentColumn, newVal);
}

HRESULT CFavoriteFolder::put_ParentId(LONG newVal) {
  return PutNumber(*this, "put_ParentId", Column().parentColumn, newVal);
}

HRESULT CFavoriteFolder::ChildFactory(const char* member, const FavoriteKind& kind, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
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
