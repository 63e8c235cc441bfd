#pragma once
// CQvBaseComponentStep: a manual step of a business component
// (COMPONENT_STEP, 29), owned by a facet of the component ("CS_FACET_ID"),
// fetched and posted through the simple-key requests.
//   - Its texts may name parameters ("<<<name>>>", written
//     "&lt;&lt;&lt;name&gt;&gt;&gt;" in HTML); every post, and Validate,
//     checks those names against the component parameters' name rule
//     (7006, message 123).
//   - Its lock is its facet's, which is its component's: locking tells the
//     facet event 14 "ADD_COMPSTEP1"; IsLocked asks the facet.
//   - A step posted while its facet has no id yet asks the facet to post
//     itself first (event 28); the facet's id then comes back as event 9.
//   - A step made through the component itself (not through one of its
//     facets) answers the component as its Parent.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kComponentStepType = 29;
// The position the server reads as "after the last step".
inline constexpr LONG kStepPositionLast = -4;

class CQvBaseComponentStep final : public CQvBaseSimpleKeyField {
 public:
  CQvBaseComponentStep(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)), link_(std::move(link)) {}

  // What the factory hands a step it makes: its facet's id (-1 or 0 until
  // known) and whether it is made through the component itself. A new
  // step starts last (-4) under its facet's id.
  HRESULT InitStep(LONG ownerFacetId, bool createdFromComponent, bool isNew);
  LONG OwnerFacetId();

  // The parameter names used in the description and the expected result;
  // S_OK when neither changed.
  HRESULT Validate();
  // The facet, or for a step made through the component the component.
  HRESULT GetParent(IDispatch** parent);

  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;

 protected:
  HRESULT PreparePostUnlocked() override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  HRESULT GetFacet(IDispatch** facet);
  bool CreatedFromComponent();

  const CRemApiLinkXPtr link_;
  // Guards the facet id and the flag; a leaf, held only around them.
  qv::locks::Mutex stateLock_{qv::locks::Rank::kLeaf, "component step state"};
  LONG ownerFacetId_ = -1;
  bool createdFromComponent_ = false;
};
