#pragma once
// CUserAsset: the automation object of a user asset: IUserAsset as its own
// face (the generic entity members), then its relations through the
// installed asset service (ISupportAssetRelations3, column
// UAS_HAS_DEPENDENCIES; a user asset tells no storage size of its own),
// its repository items (ISupportAssetRepositoryItems) and its content
// (IUserAssetStorage), registered for late binding in this order.
#include "client/entities/libraries/assets/user_asset_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_plan.h"
#include "client/idl/user_assets.h"

inline constexpr CLSID kUserAssetClsid = EntityClasses::UserAsset.clsid;

class CUserAsset : public CQvSimpleKeyField<CUserAsset, CBaseUserAsset, IUserAsset, &kUserAssetClsid>,
                   public IDispatchImpl<ISupportAssetRelations3>,
                   public IDispatchImpl<ISupportAssetRepositoryItems>,
                   public IDispatchImpl<IUserAssetStorage> {
  using Base = CQvSimpleKeyField<CUserAsset, CBaseUserAsset, IUserAsset, &kUserAssetClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CUserAsset)
    QV_INTERFACE_AS(ISupportAssetRelations, ISupportAssetRelations3)
    QV_INTERFACE_AS(ISupportAssetRelations2, ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRepositoryItems)
    QV_INTERFACE(IUserAssetStorage)
    QV_INTERFACE(IUserAsset)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IUserAsset)
    QV_INTERFACE_AS(IObjectLockingSupport, IUserAsset)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  CUserAsset();

  // ---- ISupportAssetRelations3 ------------------------------------------------
  HRESULT get_AssetRelationFactory(IDispatch** pVal) override;
  HRESULT Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) override;
  HRESULT get_Using(IList** pVal) override;
  HRESULT get_UsedBy(IList** pVal) override;
  HRESULT get_ContainsBrokenRelation(VARIANT_BOOL* pVal) override;
  HRESULT HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) override;
  HRESULT GetEntityStorageSize(BSTR Condition, LONG FilterMask, LONG* pTotalSize) override;
  // ---- ISupportAssetRepositoryItems ------------------------------------------
  HRESULT get_AssetRepositoryItemFactory(IDispatch** pVal) override;
  // ---- IUserAssetStorage ------------------------------------------------------
  HRESULT UploadUserAsset(BSTR userAssetLocalPath) override;
  HRESULT DownloadUserAsset(BSTR userAssetLocalPath) override;
  HRESULT Clean() override;
};
