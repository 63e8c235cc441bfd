#pragma once
// The object cache's count of an entity that shared owners hold: the
// cache's references keep one owner alive, so that the entity may hand its
// project a shared reference of itself when it subscribes. The factories'
// CreateItemObject hand their entities to the cache through it.
#include <memory>
#include <new>
#include <utility>

#include "client/core/values/ref_ptr.h"
#include "client/framework/factory/base_factory.h"
#include "client/framework/factory/factory_entity.h"

class SharedEntityRef final : public Ref<ICachedEntity> {
 public:
  explicit SharedEntityRef(std::shared_ptr<CFactoryEntity> entity)
      : Ref<ICachedEntity>(entity.get()), owner_(std::move(entity)) {}
  // The entity belongs to its shared owners and cannot be handed over to
  // one caller: detaching gives up this count and hands out nothing, so
  // that no caller is left holding a pointer the owners may delete.
  ICachedEntity* Detach() override {
    Release();
    return nullptr;
  }

 private:
  std::shared_ptr<CFactoryEntity> owner_;
};

// CreateItemObject of a factory whose items are entities of one class made
// over the item binding and the factory's link, as most factories make
// them: "Not connected to a project." without a binding, E_OUTOFMEMORY
// when the entity cannot be made.
template <class Entity>
HRESULT MakeLinkedItemEntity(CBaseFactory& factory, const std::shared_ptr<CItemBinding>& binding,
                             RefPtr<ICachedEntity>& item) {
  if (!binding) return factory.Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<Entity>(binding, factory.Link())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
