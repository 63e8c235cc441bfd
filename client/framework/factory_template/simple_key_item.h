#pragma once
// CreateItemObject of a factory of a simple-key table: its entities are
// made over the binding its CSimpleKeyBindings keeps for the factory's item
// binding, so that they fetch and post through the simple-key requests.
#include <memory>
#include <new>

#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/key_entities/simple_key_entity.h"

// base: the factory's item binding; make(binding) makes the entity over the
// simple-key binding. "Not connected to a project." without either
// binding, E_OUTOFMEMORY when the entity cannot be made.
template <class Make>
HRESULT MakeSimpleKeyItemEntity(CBaseFactory& factory, const std::shared_ptr<CItemBinding>& base,
                                CSimpleKeyBindings& bindings, RefPtr<ICachedEntity>& item, Make make) {
  if (!base) return factory.Fail(1021, u"Not connected to a project.");
  try {
    const std::shared_ptr<CItemBinding> binding = bindings.For(base, factory.Project(), factory.Link());
    if (!binding) return factory.Fail(1021, u"Not connected to a project.");
    item = RefPtr<ICachedEntity>(new SharedEntityRef(make(binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
