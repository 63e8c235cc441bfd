/*
 * Answers QueryInterface by walking an object's interface map in order until an entry settles the
 * request. Find recurses into the maps of base classes and passes aggregated interfaces on to the
 * inner unknown. InternalQueryInterface wraps it: it answers IUnknown from the map's first entry
 * and leaves a null pointer behind on failure.
 */
#include "platform/com/object.h"

namespace qv::com {
namespace {

HRESULT Find(void* self, const InterfaceEntry* map, REFIID iid, void** ppv) {
  for (const InterfaceEntry* e = map; e->kind != InterfaceEntry::Kind::kEnd; ++e) {
    switch (e->kind) {
      case InterfaceEntry::Kind::kInterface:
        if (*e->iid == iid) {
          IUnknown* found = e->cast(self);
          found->AddRef();
          *ppv = found;
          return S_OK;
        }
        break;
      case InterfaceEntry::Kind::kChain:
        if (Find(e->to_base(self), e->base_map(), iid, ppv) == S_OK) return S_OK;
        break;
      case InterfaceEntry::Kind::kAggregate:
        if (*e->iid == iid) {
          // The inner unknown's answer is final here, even a failure; only a null inner lets the
          // walk go on.
          if (IUnknown* inner = e->inner(self)) return inner->QueryInterface(iid, ppv);
        }
        break;
      case InterfaceEntry::Kind::kAggregateBlind:
        // A blind aggregate that refuses does not end the walk, so later entries still get their
        // turn.
        if (IUnknown* inner = e->inner(self); inner && SUCCEEDED(inner->QueryInterface(iid, ppv))) return S_OK;
        *ppv = nullptr;
        break;
      case InterfaceEntry::Kind::kEnd:
        break;
    }
  }
  return E_NOINTERFACE;
}

}  // namespace

IUnknown* IdentityOf(void* self, const InterfaceEntry* map) {
  switch (map->kind) {
    case InterfaceEntry::Kind::kInterface: return map->cast(self);
    case InterfaceEntry::Kind::kChain: return IdentityOf(map->to_base(self), map->base_map());
    default: return nullptr;
  }
}

HRESULT InternalQueryInterface(void* self, const InterfaceEntry* map, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_IUnknown) {
    IUnknown* identity = IdentityOf(self, map);
    if (!identity) return E_NOINTERFACE;
    identity->AddRef();
    *ppv = identity;
    return S_OK;
  }
  const HRESULT hr = Find(self, map, iid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

}  // namespace qv::com
