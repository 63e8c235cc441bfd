#pragma once
// CPlanningChildField: an entity of release planning that hangs below an
// owner (a release, a milestone, a milestone scope item): a dependent
// entity whose owner's table the class names, which tells its owner of
// its creation once the post has let go of its lock (kind 1, its table
// and "1", so that the owner counts it), and whose changes, once it is on
// the server, may need a user action (1300 without it; a new entity is
// not checked). The action is asked before the entity's lock is taken.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/dependent_entity.h"

class CPlanningChildField : public CQvBaseDependentField {
 public:
  struct Rules {
    // The owner's table; null for a class whose rows name it themselves.
    const char16_t* ownerTable = nullptr;
    // The action a change of a posted entity needs; null for none.
    const char16_t* changeAction = nullptr;
    // Whether the owner hears of the creation.
    bool toldOnCreate = true;
  };

  CPlanningChildField(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, Rules rules)
      : CQvBaseDependentField(std::move(binding), rules.ownerTable != nullptr),
        link_(std::move(link)),
        rules_(rules) {}

  bool GetOwnerTypeValue(CBstr& table) override;
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // Whether the entity is on the server.
  bool IsPosted();
  // The id of the owner as the owner column holds it; -1 when it holds
  // none.
  LONG OwnerId();

 protected:
  const CRemApiLinkXPtr& Link() const { return link_; }
  HRESULT OnAfterCreate(const CFrec& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  const CRemApiLinkXPtr link_;
  const Rules rules_;
  // Under the entity's lock: a creation posted whose owner is still to be
  // told.
  bool created_ = false;
};
