#pragma once
// CBaseAssetRepositoryItem: an asset repository item
// (ASSET_REPOSITORY_ITEMS, 66), a file or folder (ARI_PATH) an owner keeps
// in its repository folder, owned by ARI_OWNER_TYPE and ARI_OWNER_ID (a
// user asset, a result). A new one supports copy and paste and versioning;
// its lock is its owner's.
//
// CAssetRepositoryItem: its automation object, with IAssetRepositoryItem
// as its own face and the generic entity members only.
#include "client/entities/libraries/assets/owner_locked_item.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/user_assets.h"

class CBaseAssetRepositoryItem final : public COwnerLockedItem {
 public:
  using COwnerLockedItem::COwnerLockedItem;
};

inline constexpr CLSID kAssetRepositoryItemClsid = EntityClasses::AssetRepositoryItem.clsid;

class CAssetRepositoryItem : public CQvSimpleKeyField<CAssetRepositoryItem, CBaseAssetRepositoryItem,
                                                      IAssetRepositoryItem, &kAssetRepositoryItemClsid> {
 public:
  using Base = CQvSimpleKeyField<CAssetRepositoryItem, CBaseAssetRepositoryItem, IAssetRepositoryItem, &kAssetRepositoryItemClsid>;

  QV_INTERFACE_MAP_BEGIN(CAssetRepositoryItem)
    QV_INTERFACE(IAssetRepositoryItem)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IAssetRepositoryItem)
    QV_INTERFACE_AS(IObjectLockingSupport, IAssetRepositoryItem)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()
};
