#pragma once
// CBaseAssetRelation: a relation of ASSET_RELATIONS, from its owner asset
// (ASR_OWNER_ID, ASR_OWNER_TYPE) to an asset the owner uses
// (ASR_RELATED_ID, ASR_RELATED_TYPE). An asset cannot use itself: a put
// that would make the related asset the owner fails with 5100 and keeps
// the old value. A relation is broken when the server holds a record of
// its related asset's deletion (ASR_IS_BROKEN "Y").
#include "client/entities/libraries/assets/eri_entity.h"

class CBaseAssetRelation final : public CBaseERIField {
 public:
  using CBaseERIField::CBaseERIField;

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // A relation that names an application area by its component id is
  // posted with the resource it stands for, and a posted relation is told
  // to the application areas (application_area_assets.h).
  HRESULT PreparePostUnlocked() override;
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;
  // ASR_IS_BROKEN is exactly "Y".
  HRESULT IsBroken(VARIANT_BOOL* broken);
  // The one deleted-asset record of the relation, through the connection's
  // factories; E_FAIL when the server holds none or several.
  HRESULT DeletedAssetInfo(IDispatch** info);
};

inline constexpr LONG kSelfRelation = 5100;
