#pragma once
// The automation objects of favorites and favorite folders: the entity
// faces every item has, with IFavorite or IFavoriteFolder as the own face.
// Each member traces itself and reads or writes its column of the entity;
// a folder's factory members make the factories of its children.
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/favorites/favorite_entities.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/favorites.h"

inline constexpr CLSID kFavoriteClsid = EntityClasses::Favorite.clsid;
inline constexpr CLSID kFavoriteFolderClsid = EntityClasses::FavoriteFolder.clsid;

class CFavorite : public CQvSimpleKeyField<CFavorite, CQvBaseFavorite, IFavorite, &kFavoriteClsid> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", Column().nameColumn, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", Column().nameColumn, newVal); }
  HRESULT get_ParentId(LONG* pVal) override {
    return GetNumberProperty("get_ParentId", Column().parentColumn, pVal);
  }
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_Public(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_Public", Column().publicColumn, pVal);
  }
  HRESULT get_Module(BSTR* pVal) override { return GetTextProperty("get_Module", Column().moduleColumn, pVal); }
  HRESULT get_FilterData(BSTR* pVal) override { return GetTextProperty("get_FilterData", kFilterData, pVal); }
  HRESULT put_FilterData(BSTR newVal) override { return PutTextProperty("put_FilterData", kFilterData, newVal); }
  HRESULT get_LayoutData(BSTR* pVal) override { return GetTextProperty("get_LayoutData", kLayoutData, pVal); }
  HRESULT put_LayoutData(BSTR newVal) override { return PutTextProperty("put_LayoutData", kLayoutData, newVal); }

 private:
  static constexpr const FavoriteKind& Column() { return kFavoriteKind; }
  static constexpr std::u16string_view kFilterData = u"FAV_FILTER_DATA";
  static constexpr std::u16string_view kLayoutData = u"FAV_LAYOUT_DATA";
};

class CFavoriteFolder
    : public CQvSimpleKeyField<CFavoriteFolder, CQvBaseFavoriteFolder, IFavoriteFolder, &kFavoriteFolderClsid> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", Column().nameColumn, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", Column().nameColumn, newVal); }
  HRESULT get_ParentId(LONG* pVal) override {
    return GetNumberProperty("get_ParentId", Column().parentColumn, pVal);
  }
  HRESULT put_ParentId(LONG newVal) override;
  HRESULT get_Public(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_Public", Column().publicColumn, pVal);
  }
  HRESULT get_Module(BSTR* pVal) override { return GetTextProperty("get_Module", Column().moduleColumn, pVal); }
  HRESULT get_FavoriteFolderFactory(IDispatch** pVal) override;
  HRESULT get_FavoriteFactory(IDispatch** pVal) override;

 private:
  static constexpr const FavoriteKind& Column() { return kFavoriteFolderKind; }
  HRESULT ChildFactory(const char* member, const FavoriteKind& kind, IDispatch** factory);
};

// A new automation object over the entity, attached to it and the link.
HRESULT CreateFavoriteItem(const CRemApiLinkXPtr& link, const std::shared_ptr<CQvBaseField>& entity,
                           bool isFolder, IDispatch** item);
