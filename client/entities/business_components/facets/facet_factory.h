#pragma once
// CFacetFactory: the factory of facets (FACETS, 101), kept by a component
// (its key the owner) and by the connection (no owner). Lists, fetches and
// removals are the dependent template's. AddItem takes Null (a new
// unposted facet), a subtype ("ks.nb.facet.MANUAL"), or {subtype,
// component id} on the connection's factory, which has no component of
// its own; a given component where the factory has one, a missing one
// where it has none, an empty subtype and arrays of other sizes are
// refused (24008).
#include "client/entities/business_components/facets/facet.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "platform/locks/ranked.h"

class CFacetFactory : public CKeyedFactory<IFacetFactory, CQvBaseFacet, CFacet> {
  using Keyed = CKeyedFactory<IFacetFactory, CQvBaseFacet, CFacet>;

 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  using Keyed::InitializeFactory;
  // The owner component: the owner key's number (-1 for a text that is no
  // key).
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  LONG OwnerComponentId();

 protected:
  using Keyed::Keyed;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;

 private:
  HRESULT AddNamed(const VARIANT& data, CComPtr<IDispatch>& item);
  HRESULT AddUnsaved(const VARIANT& data, CComPtr<IDispatch>& item);

  qv::locks::Mutex stateLock_{qv::locks::Rank::kLeaf, "facet factory state"};
  LONG ownerComponentId_ = -1;
};

void RegisterFacetFactory();
void UnregisterFacetFactory();
