#pragma once
// CBaseUserAsset: a user asset (USER_ASSETS, 65), an entity a testing tool
// keeps for an owner asset (UAS_OWNER_TYPE, UAS_OWNER_ID: a test, a
// component, a resource, an application area) whose content is one file
// or folder in the owner's repository folder, named by the asset's one
// repository item (ASSET_REPOSITORY_ITEMS, ARI_PATH). Its lock is its
// owner's; its storage part (CAssetStorageManager) uploads, downloads and
// cleans the content in the folders the owner names through
// ISupportAssetsInternal.
//
// Its hooks reach the repository items through the factory the asset
// service binds to the asset, and the owner through the connection, with
// no lock of the asset held.
#include "client/entities/libraries/assets/asset_storage.h"
#include "client/entities/libraries/assets/owner_locked_item.h"
#include "client/idl/factory_base.h"

class CBaseUserAsset final : public COwnerLockedItem, public CAssetStorageManager {
 public:
  using COwnerLockedItem::COwnerLockedItem;

 protected:
  HRESULT CheckUploadPath(const CBstr& localPath) override;
  HRESULT CreateRepositoryItem(const CBstr& name) override;
  bool IsNewAsset() override { return IsNewEntity(); }
  HRESULT RemoveRepositoryItems() override;
  HRESULT GetEntityId(LONG& id) override;
  HRESULT CheckOwnerModifyGranted() override;
  HRESULT GetServerPath(CBstr& path) override { return OwnerPath(true, path); }
  HRESULT GetClientPath(CBstr& path) override { return OwnerPath(false, path); }
  HRESULT GetItemPath(CBstr& name) override;
  const CRemApiLinkXPtr& StorageLink() const override { return Link(); }
  CBstr StorageTable() const override { return CBstr(kUserAssetsTable); }

 private:
  // The factory of the asset's repository items, bound to it.
  HRESULT ItemFactory(CComPtr<IBaseFactory>& factory);
  // Every repository item of the asset.
  HRESULT Items(CComPtr<IBaseFactory>& factory, CComPtr<IList>& items);
  // The owner's server or local repository folder.
  HRESULT OwnerPath(bool server, CBstr& path);
};
