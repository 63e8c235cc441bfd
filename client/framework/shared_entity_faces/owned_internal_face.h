#pragma once
// The owner of an owned entity (IOwnedInternal), for the automation classes
// of entities built on CQvBaseOwnedField. W is the automation class (see
// tree_node_face.h); it lists the face in its interface map.
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/key_entities/owned_entity.h"
#include "client/idl/entity_shared_faces.h"

template <class W>
class COwnedInternalFace : public IOwnedInternal {
 public:
  // S_FALSE and nothing for an entity without an owner.
  HRESULT get_Owner(IDispatch** pVal) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_Owner", &self);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->GetParentObject(pVal, self.AutomationObject(), self.ServerLink());
  }

 protected:
  ~COwnedInternalFace() = default;
};
