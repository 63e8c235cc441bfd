#pragma once
// The automation objects of favorites and favorite folders: the entity
// faces every item has, with IFavorite or IFavoriteFolder as the own face,
// and the item's place in the favorites tree (ISysTreeNode2; a folder's
// children are its sub-folders, then its favorites; a favorite is a leaf).
// Each member traces itself and reads or writes its column of the entity;
// a folder's factory members make the factories of its children.
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/favorites/favorite_entities.h"
#include "client/framework/favorites/favorite_tree_node.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/favorites.h"

inline constexpr CLSID kFavoriteClsid = EntityClasses::Favorite.clsid;
inline constexpr CLSID kFavoriteFolderClsid = EntityClasses::FavoriteFolder.clsid;

class CFavorite : public CQvSimpleKeyField<CFavorite, CQvBaseFavorite, IFavorite, &kFavoriteClsid>,
                  public CFavoriteNodeFace<CFavorite, CLeafNodeFace, kFavoriteKind> {
  using Base = CQvSimpleKeyField<CFavorite, CQvBaseFavorite, IFavorite, &kFavoriteClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CFavorite)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
  QV_INTERFACE_MAP_END()

  CFavorite() { RegisterDualFace(static_cast<IDispatchImpl<ISysTreeNode2>*>(this)); }
  // The node's name is the favorite's (IFavorite and ISysTreeNode alike).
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
  // IBaseField's and ISysTreeNode's are one.
  HRESULT Post() override { return Base::Post(); }
  HRESULT Refresh() override { return Base::Refresh(); }

 private:
  static constexpr const FavoriteKind& Column() { return kFavoriteKind; }
  static constexpr std::u16string_view kFilterData = u"FAV_FILTER_DATA";
  static constexpr std::u16string_view kLayoutData = u"FAV_LAYOUT_DATA";
};

class CFavoriteFolder
    : public CQvSimpleKeyField<CFavoriteFolder, CQvBaseFavoriteFolder, IFavoriteFolder, &kFavoriteFolderClsid>,
      public CFavoriteNodeFace<CFavoriteFolder, CTreeNodeFace, kFavoriteFolderKind> {
  using Base = CQvSimpleKeyField<CFavoriteFolder, CQvBaseFavoriteFolder, IFavoriteFolder, &kFavoriteFolderClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CFavoriteFolder)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
  QV_INTERFACE_MAP_END()

  CFavoriteFolder() { RegisterDualFace(static_cast<IDispatchImpl<ISysTreeNode2>*>(this)); }
  // The node's name is the folder's (IFavoriteFolder and ISysTreeNode alike).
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
  // IBaseField's and ISysTreeNode's are one.
  HRESULT Post() override { return Base::Post(); }
  HRESULT Refresh() override { return Base::Refresh(); }

 private:
  static constexpr const FavoriteKind& Column() { return kFavoriteFolderKind; }
  HRESULT ChildFactory(const char* member, const FavoriteKind& kind, IDispatch** factory);
};

// A new automation object over the entity, attached to it and the link.
HRESULT CreateFavoriteItem(const CRemApiLinkXPtr& link, const std::shared_ptr<CQvBaseField>& entity,
                           bool isFolder, IDispatch** item);
