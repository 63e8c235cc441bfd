/*
 * Forwards an asset relation's automation calls to the entity attached to the wrapper. Each of the
 * two members here sets its output to a neutral value, refuses when no entity is attached, and
 * otherwise returns the entity's own result.
 */
#pragma once
// CAssetRelation: the automation object of an asset relation: the entity
// faces with IAssetRelation2 as its own face (IAssetRelation below it).
#include "client/entities/libraries/assets/asset_relation_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/assets.h"

// The wrapper template takes this constant's address as an argument. Being inline, it has one
// address in the whole program, so each source file that includes it names the same base type.
inline constexpr CLSID kAssetRelationClsid = EntityClasses::AssetRelation.clsid;

class CAssetRelation
    : public CQvSimpleKeyField<CAssetRelation, CBaseAssetRelation, IAssetRelation2, &kAssetRelationClsid> {
  using Base = CQvSimpleKeyField<CAssetRelation, CBaseAssetRelation, IAssetRelation2, &kAssetRelationClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CAssetRelation)
    QV_INTERFACE_AS(IAssetRelation, IAssetRelation2)
    QV_INTERFACE(IAssetRelation2)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IAssetRelation2)
    QV_INTERFACE_AS(IObjectLockingSupport, IAssetRelation2)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_IsBroken(VARIANT_BOOL* pVal) override {
    const CLogRecord trace = WrapperTrace("get_IsBroken", this);
    // The output is cleared before the attachment check, so a detached wrapper reports its error
    // with VARIANT_FALSE in place.
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    if (!InnerEntity()) return kNotAttached;
    return InnerEntity()->IsBroken(pVal);
  }
  HRESULT get_DeletedAssetInfo(IDispatch** pVal) override {
    const CLogRecord trace = WrapperTrace("get_DeletedAssetInfo", this);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The caller's pointer is already null here, so a refusal leaves nothing to release.
    if (!InnerEntity()) return kNotAttached;
    return InnerEntity()->DeletedAssetInfo(pVal);
  }
};
