#pragma once
// CQvBaseFavorite and CQvBaseFavoriteFolder: the entities of the favorites
// tree. Both are children of a favorite folder (their parent column), named
// by a column of their own and created with their name, public flag and
// module; a folder's children are its sub-folders, then its favorites.
//
// Once posted, an item's owner, public flag and module are read-only
// (11112), and each change asks the user's action permissions first: the
// modify right for a field, the delete and add rights for a move to
// another folder, as the item's and the target folder's public flags say.
// A new item asks the add right before it is posted. These checks run
// before the entity's lock is taken, since a move reads the target folder
// through the folder factory, whose lock comes first.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/favorites/favorite_kind.h"
#include "client/framework/favorites/favorite_permissions.h"
#include "client/framework/key_entities/tree_entity.h"

// The rules both kinds share, over the key shape each builds on.
template <class Shape>
class CFavoriteEntity : public Shape {
 public:
  CFavoriteEntity(std::shared_ptr<CItemBinding> binding, const FavoriteKind& kind, CRemApiLinkXPtr link)
      : Shape(std::move(binding)), kind_(kind), link_(std::move(link)) {}

  const FavoriteKind& Kind() const { return kind_; }

  CBstr GetOwnerIdColumn() override { return CBstr(kind_.parentColumn); }
  CBstr GetNameColumn() override { return CBstr(kind_.nameColumn); }
  // The name first, then the public flag and the module.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // The connection's favorite-folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  // The read-only columns of a posted item, then the permission the change
  // needs, then the put of any entity. A put of what the field holds is no
  // change and asks nothing.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // A new item's post record, once the add right is granted.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;

  // The item's public flag as stored.
  HRESULT IsPublic(bool& isPublic);

 protected:
  // 6100 unless the action is granted (an empty name always is).
  HRESULT Require(FavoriteAction action, bool isPublic);
  // The link the factory made the item with.
  const CRemApiLinkXPtr& Link() const { return link_; }

 private:
  HRESULT CheckModify();
  HRESULT CheckMove(const VARIANT& target);

  const FavoriteKind& kind_;
  const CRemApiLinkXPtr link_;
};

class CQvBaseFavorite final : public CFavoriteEntity<CQvBaseChildField> {
 public:
  CQvBaseFavorite(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CFavoriteEntity(std::move(binding), kFavoriteKind, std::move(link)) {}
};

class CQvBaseFavoriteFolder final : public CFavoriteEntity<CQvBaseTreeField> {
 public:
  CQvBaseFavoriteFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CFavoriteEntity(std::move(binding), kFavoriteFolderKind, std::move(link)) {}

  // A new factory of the kind whose items are this folder's: bound to the
  // folder as its owner (type 49, virtual while the folder is not posted)
  // and public as the folder is.
  HRESULT CreateChildFactory(const FavoriteKind& kind, IDispatch** factory);
  // The folder's sub-folders, then its favorites.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;
};

extern template class CFavoriteEntity<CQvBaseChildField>;
extern template class CFavoriteEntity<CQvBaseTreeField>;
