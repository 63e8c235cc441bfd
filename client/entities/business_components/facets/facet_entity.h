#pragma once
// CQvBaseFacet: one kind of implementation of a business component
// (FACETS, 101): manual steps, scripted or keyword automation. A facet is
// a dependent entity of its component ("FCT_COMPONENT_ID") and owns the
// component's steps, made through the step factory it keeps.
//
// Its lock is its component's: a step asking for a lock (event 14) is
// passed on to the component, and IsLocked asks the component. A step
// posted while its facet has no id yet (event 28) makes the facet post
// itself first, so that the step lands under a stored facet.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kFacetType = 101;

class CQvBaseFacet final : public CQvBaseDependentField {
 public:
  CQvBaseFacet(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseDependentField(std::move(binding), true), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"FCT_COMPONENT_ID"); }
  bool GetOwnerTypeValue(CBstr& table) override;

  // What the factory hands a facet it makes: its component's id (-1 when
  // not known yet; it is then read from FCT_COMPONENT_ID). A new facet
  // gets that id in FCT_COMPONENT_ID as a loaded value.
  HRESULT InitFacet(LONG ownerComponentId, bool isNew);
  LONG OwnerComponentId();

  // The factory of the facet's steps, made on the first call and kept
  // with the facet; later calls tell the steps and the factory whether
  // they are reached through the component itself.
  HRESULT GetStepsFactory(bool createdFromComponent, IDispatch** factory);
  // The owning component, through the connection's component factory.
  HRESULT GetParent(IDispatch** component);

  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 private:
  // Posts the facet when it is unsaved, through the connection's facet
  // factory's object of its own key.
  HRESULT PostSelfIfNew();

  const CRemApiLinkXPtr link_;
  // Guards the owner id and the kept step factory; a leaf, held only
  // around them (the factory is made and released outside it).
  qv::locks::Mutex stateLock_{qv::locks::Rank::kLeaf, "facet state"};
  LONG ownerComponentId_ = -1;
  CComPtr<IDispatch> stepsFactory_;
};
