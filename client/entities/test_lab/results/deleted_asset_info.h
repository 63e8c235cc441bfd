#pragma once
// CDeletedAssetInfo: the read-only record of a deleted asset, a row of
// "DELETED_ASSETS_INFO" (type 75) over a simple-key entity. It reads,
// refreshes and locks like any entity; Post and Undo are refused (11112,
// "Deleted Assets Info entity cannot be modified") and change nothing. Its
// plain IDispatch is IDeletedAssetInfo's.
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/results.h"

inline constexpr CLSID kDeletedAssetInfoClsid = EntityClasses::DeletedAssetInfo.clsid;

class CDeletedAssetInfo
    : public CQvSimpleKeyField<CDeletedAssetInfo, CQvBaseSimpleKeyField, IDeletedAssetInfo, &kDeletedAssetInfoClsid> {
  using Base = CQvSimpleKeyField<CDeletedAssetInfo, CQvBaseSimpleKeyField, IDeletedAssetInfo, &kDeletedAssetInfoClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CDeletedAssetInfo)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IDeletedAssetInfo>)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT Post() override;
  HRESULT Undo() override;
};

// The name the refusals of deleted-asset records give.
inline constexpr char16_t kDeletedAssetsInfoName[] = u"Deleted Assets Info";
