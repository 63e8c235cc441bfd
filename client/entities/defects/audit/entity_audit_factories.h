#pragma once
// The audit factories of entities, made on an entity's first request and
// kept while the entity lives, so that every later request of the entity
// answers the same factory. An entity is known by its own shared
// ownership; those gone are let go at the next request. A factory is made
// and let go with no lock held: making one takes its factory lock.
#include <map>
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::audit {

class CEntityAuditFactories {
 public:
  // The entity's record (property: property) factory with a new reference.
  HRESULT Get(CQvBaseField& entity, const CRemApiLinkXPtr& link, bool property, IDispatch** factory);

 private:
  struct Kept {
    std::weak_ptr<CQvBaseField> entity;
    CComPtr<IDispatch> factories[2];
  };
  // The entries and their factories, never held while one is made or let go.
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "entity audit factories"};
  std::map<const CQvBaseField*, Kept> kept_;
};

}  // namespace qv::audit
