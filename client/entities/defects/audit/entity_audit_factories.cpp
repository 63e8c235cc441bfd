#include "client/entities/defects/audit/entity_audit_factories.h"

#include <mutex>
#include <vector>

#include "client/entities/defects/audit/audit_factories.h"

namespace qv::audit {

HRESULT CEntityAuditFactories::Get(CQvBaseField& entity, const CRemApiLinkXPtr& link, bool property,
                                   IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const std::weak_ptr<CQvBaseField> self = entity.weak_from_this();
  const int slot = property ? 1 : 0;
  std::vector<Kept> gone;
  {
    const std::lock_guard guard(lock_);
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (it->second.entity.expired()) {
        gone.push_back(std::move(it->second));
        it = kept_.erase(it);
      } else {
        ++it;
      }
    }
    const auto found = kept_.find(&entity);
    // The same address may belong to a later entity: its ownership tells.
    if (found != kept_.end() && !found->second.entity.owner_before(self) && !self.owner_before(found->second.entity) &&
        found->second.factories[slot]) {
      *factory = found->second.factories[slot].get();
      (*factory)->AddRef();
      return S_OK;
    }
  }
  gone.clear();
  CComPtr<IDispatch> made;
  const HRESULT hr = MakeAuditFactory(property, link, EntityAuditContext(entity), &made);
  if (FAILED(hr)) return hr;
  // An entity no shared owner holds cannot be told from a later one at its
  // address: it gets a new factory each time.
  if (self.expired()) {
    *factory = made.Detach();
    return S_OK;
  }
  // Declared before the lock, so that what is let go goes after it.
  std::vector<CComPtr<IDispatch>> dropped;
  const std::lock_guard guard(lock_);
  Kept& entry = kept_[&entity];
  if (entry.entity.owner_before(self) || self.owner_before(entry.entity)) {
    for (CComPtr<IDispatch>& held : entry.factories) {
      dropped.push_back(held);
      held.Release();
    }
    entry.entity = self;
  }
  if (!entry.factories[slot]) {
    entry.factories[slot] = made;
  } else {
    dropped.push_back(made);
  }
  *factory = entry.factories[slot].get();
  (*factory)->AddRef();
  return S_OK;
}

}  // namespace qv::audit
