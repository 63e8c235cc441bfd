#pragma once
// CAssetRelationFactory: the factory of asset relations ("ASSET_RELATIONS",
// 64), bound to an owner asset or to none (the connection's). Besides the
// owned-item factory's members:
//  - RemoveRelations deletes on the server ("DeleteAssetRelations") the
//    relations of an asset, the factory's owner unless named: all of them,
//    those it uses and those that use it, or only those it owns. Deleting
//    all relations of no asset at all is refused (E_INVALIDARG) before
//    anything is sent;
//  - a list filter's ASR_IS_BROKEN condition becomes the cross filter of
//    the relations that have ("Y") or have not (anything else) a
//    deleted-asset record, which is what the server keeps brokenness by.
#include "client/entities/libraries/assets/eri_factory.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CAssetRelationFactory : public CBaseERIFactory<IAssetRelationFactory> {
 public:
  HRESULT RemoveRelations(VARIANT_BOOL DeleteAll, LONG AssetID, BSTR AssetType) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;

 protected:
  using CBaseERIFactory::CBaseERIFactory;

 private:
  // The filter text with the broken-relation condition rewritten.
  HRESULT RewriteBroken(const CBstr& filter, CBstr& rewritten);
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterAssetRelationFactory();
void UnregisterAssetRelationFactory();
