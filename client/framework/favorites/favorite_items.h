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

// What a favorite (W = CFavorite) and a favorite folder (W =
// CFavoriteFolder) answer alike: the entity faces with Face as the own
// face, the node of the favorites tree, and the columns both kinds have.
template <class W, class E, class Face, const CLSID* clsid, template <class> class NodeFace, const FavoriteKind& kind>
class CFavoriteItemFaces : public CQvSimpleKeyField<W, E, Face, clsid>, public CFavoriteNodeFace<W, NodeFace, kind> {
  using Base = CQvSimpleKeyField<W, E, Face, clsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CFavoriteItemFaces)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
  QV_INTERFACE_MAP_END()

  CFavoriteItemFaces() { this->RegisterDualFace(static_cast<IDispatchImpl<ISysTreeNode2>*>(this)); }
  // The node's name is the item's (the own face and ISysTreeNode alike).
  HRESULT get_Name(BSTR* pVal) override { return this->GetTextProperty("get_Name", kind.nameColumn, pVal); }
  HRESULT put_Name(BSTR newVal) override { return this->PutTextProperty("put_Name", kind.nameColumn, newVal); }
  HRESULT get_ParentId(LONG* pVal) override {
    return this->GetNumberProperty("get_ParentId", kind.parentColumn, pVal);
  }
  HRESULT put_ParentId(LONG newVal) override {
    auto& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("put_ParentId", &self);
    auto* entity = self.InnerEntity();
    if (!entity) return W::kNotAttached;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = newVal;
    return entity->put_Field(CBstr(kind.parentColumn), number, self.AutomationObject());
  }
  HRESULT get_Public(VARIANT_BOOL* pVal) override {
    return this->GetFlagProperty("get_Public", kind.publicColumn, pVal);
  }
  HRESULT get_Module(BSTR* pVal) override { return this->GetTextProperty("get_Module", kind.moduleColumn, pVal); }
  // IBaseField's and ISysTreeNode's are one.
  HRESULT Post() override { return Base::Post(); }
  HRESULT Refresh() override { return Base::Refresh(); }

 protected:
  ~CFavoriteItemFaces() = default;
};

class CFavorite : public CFavoriteItemFaces<CFavorite, CQvBaseFavorite, IFavorite, &kFavoriteClsid, CLeafNodeFace,
                                            kFavoriteKind> {
  using Item = CFavoriteItemFaces<CFavorite, CQvBaseFavorite, IFavorite, &kFavoriteClsid, CLeafNodeFace, kFavoriteKind>;

 public:
  QV_INTERFACE_MAP_BEGIN(CFavorite)
    QV_INTERFACE_CHAIN(Item)
  QV_INTERFACE_MAP_END()

  HRESULT get_FilterData(BSTR* pVal) override { return GetTextProperty("get_FilterData", kFilterData, pVal); }
  HRESULT put_FilterData(BSTR newVal) override { return PutTextProperty("put_FilterData", kFilterData, newVal); }
  HRESULT get_LayoutData(BSTR* pVal) override { return GetTextProperty("get_LayoutData", kLayoutData, pVal); }
  HRESULT put_LayoutData(BSTR newVal) override { return PutTextProperty("put_LayoutData", kLayoutData, newVal); }

 private:
  static constexpr std::u16string_view kFilterData = u"FAV_FILTER_DATA";
  static constexpr std::u16string_view kLayoutData = u"FAV_LAYOUT_DATA";
};

class CFavoriteFolder : public CFavoriteItemFaces<CFavoriteFolder, CQvBaseFavoriteFolder, IFavoriteFolder,
                                                  &kFavoriteFolderClsid, CTreeNodeFace, kFavoriteFolderKind> {
  using Item = CFavoriteItemFaces<CFavoriteFolder, CQvBaseFavoriteFolder, IFavoriteFolder, &kFavoriteFolderClsid,
                                  CTreeNodeFace, kFavoriteFolderKind>;

 public:
  QV_INTERFACE_MAP_BEGIN(CFavoriteFolder)
    QV_INTERFACE_CHAIN(Item)
  QV_INTERFACE_MAP_END()

  HRESULT get_FavoriteFolderFactory(IDispatch** pVal) override;
  HRESULT get_FavoriteFactory(IDispatch** pVal) override;

 private:
  HRESULT ChildFactory(const char* member, const FavoriteKind& kind, IDispatch** factory);
};

// A new automation object over the entity, attached to it and the link.
HRESULT CreateFavoriteItem(const CRemApiLinkXPtr& link, const std::shared_ptr<CQvBaseField>& entity,
                           bool isFolder, IDispatch** item);
