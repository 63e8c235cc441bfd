#pragma once
// CComponentStepFactory: the factory of a facet's steps (COMPONENT_STEP,
// 29), made and kept by the facet (its key the owner) and by the
// connection. Its lists name the facet as CS_FACET_ID; removals send
// "DeleteSimpleKeyEntity" and tell the facet how many steps went
// ("EMP_COMPSTEP<n>").
//
// AddItem takes Null (a new unposted step, after the facet was asked for
// the component's lock), a description, or {description, position}: such
// a step is made on the server at once, last (-4) unless a position is
// given; arrays of other sizes give 7008, a blank description
// E_INVALIDARG. The facet hears 14 before, 15 and 1 after the create
// ("ADD_COMPSTEP1").
#include "client/entities/business_components/component_steps/component_step.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "platform/locks/ranked.h"

class CComponentStepFactory : public CKeyedFactory<IComponentStepFactory, CQvBaseComponentStep, CComponentStep> {
  using Keyed = CKeyedFactory<IComponentStepFactory, CQvBaseComponentStep, CComponentStep>;

 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT UpdateExistingComponentStepFactory(LONG nParentFacetId, VARIANT_BOOL vbIsCreatedDirectlyFromComponent) override;
  using Keyed::InitializeFactory;
  // The owner facet: the owner key's number (-1 for a text that is no
  // key).
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  LONG OwnerFacetId();

  // The framework's paste at OrderID, then the facet told how many steps
  // came (1 "ADD_COMPSTEP<n>").
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override;
  // The framework's copy record with the facet's id (CS_FACET_ID) at its
  // end.
  HRESULT CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) override;

  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

 protected:
  using Keyed::Keyed;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;

 private:
  HRESULT AddWithText(const VARIANT& data, CComPtr<IDispatch>& item);
  // Has an unsaved facet post itself (event 28) and takes its new id; 1421
  // when the facet still has none.
  HRESULT PostUnsavedFacet(LONG& facet);
  HRESULT TellFacet(LONG event, const CBstr& text);

  qv::locks::Mutex stateLock_{qv::locks::Rank::kLeaf, "component step factory state"};
  LONG ownerFacetId_ = -1;
  bool createdFromComponent_ = false;
};

void RegisterComponentStepFactory();
void UnregisterComponentStepFactory();
