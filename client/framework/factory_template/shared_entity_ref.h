#pragma once
// The object cache's count of an entity that shared owners hold: the
// cache's references keep one owner alive, so that the entity may hand its
// project a shared reference of itself when it subscribes. The factories'
// CreateItemObject hand their entities to the cache through it.
#include <memory>
#include <utility>

#include "client/core/values/ref_ptr.h"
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
