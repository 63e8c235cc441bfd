#pragma once
// CFavoriteFactory and CFavoriteFolderFactory: the factory template over
// the favorites tables, with what favorites add: items of the favorite
// entity classes, a new item's parent taken from the factory's owner
// folder, the rights adding and removing items need, the public flag a
// folder hands the factories of its children, and the favorite factory's
// filter conversion (IFavoriteFactory2::Convert). Their lists' order by
// name and the removal of their rows on the server are those of the keyed
// classes (the classes' rows in factory_overrides).
#include <atomic>
#include <memory>

#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/favorites/favorite_factory_binding.h"
#include "client/framework/favorites/favorite_kind.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/favorites.h"

template <class IFactory>
class CFavoriteFactoryBase : public CQvBaseFactory<IFactory>, public IFavoriteFactoryBinding {
 public:
  using Base = CQvBaseFactory<IFactory>;
  using OwnFace = IFactory;

  // The binding face, IBaseFactoryEx and the class's own interface with
  // the ones it extends, ahead of the template's map; null for others.
  IUnknown* OwnFaceFor(REFIID iid);

  // The lists are ordered by name unless the filter sorts them itself: the
  // template's NewList (the classes' N in the override rows).

  // ---- IFavoriteFactoryBinding
  void SetPublicFactory(bool isPublic) override { publicFactory_.store(isPublic); }
  bool IsPublicFactory() override { return publicFactory_.load(); }

 protected:
  CFavoriteFactoryBase(const FactoryClass& row, const FavoriteKind& kind) : Base(row), kind_(kind) {}

  // ---- CBaseFactory
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // A new item's parent is the owner folder's id (-1 for a factory of no
  // folder), set before it is posted.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  // The delete right of the item's visibility; 1422 when refused.
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;
  // The add right of the factory's visibility; 1421 when refused.
  HRESULT CheckCanAddItem() override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // The removal on the server is the keyed template's
  // ("DeleteSimpleKeyEntity", the classes' D in the override rows).

 private:
  HRESULT Require(const CBstr& permission, LONG refusal);

  const FavoriteKind& kind_;
  std::atomic<bool> publicFactory_{false};
  CSimpleKeyBindings bindings_;
};

extern template class CFavoriteFactoryBase<IFavoriteFactory2>;
extern template class CFavoriteFactoryBase<IFavoriteFolderFactory>;

class CFavoriteFactory : public CFavoriteFactoryBase<IFavoriteFactory2> {
 public:
  // The filter text of a filter given as XML, made by the favorites
  // conversion component (created in process for the call and released
  // before it returns) with the connection's IQvConnection face. The
  // component's own answer is the result: a failed conversion is an
  // error and leaves no text.
  HRESULT Convert(BSTR filterXml, BSTR* FilterText) override;

 protected:
  explicit CFavoriteFactory(const FactoryClass& row) : CFavoriteFactoryBase(row, kFavoriteKind) {}
};

class CFavoriteFolderFactory : public CFavoriteFactoryBase<IFavoriteFolderFactory> {
 protected:
  explicit CFavoriteFolderFactory(const FactoryClass& row) : CFavoriteFactoryBase(row, kFavoriteFolderKind) {}
};

// Makes the two classes' objects in place of the template's
// (SetFactoryObjectMaker); UnregisterFavoriteFactories undoes it.
void RegisterFavoriteFactories();
void UnregisterFavoriteFactories();
