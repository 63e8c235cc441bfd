#pragma once
// The entity objects a factory makes: an entity of the factory's type
// bound to the services the factory hands it, kept in the project's object
// cache. The entity keeps its type record, its services and the field
// groups it was handed alive for as long as it lives, since the cache may
// keep it beyond its factory.
#include <array>
#include <memory>

#include "client/core/factories/object_type_table.h"
#include "client/core/project/cached_entity.h"
#include "client/framework/entity_object/entity_services.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/factory/field_group_list.h"

// What the items of one factory share.
struct CItemBinding {
  EntityTypeInfo type;
  std::shared_ptr<IEntityServices> services;
};

namespace qv::factory_detail {
// Holds the binding before the entity part is built on it.
struct BindingHolder {
  explicit BindingHolder(std::shared_ptr<CItemBinding> held) : binding(std::move(held)) {}
  std::shared_ptr<CItemBinding> binding;
};
}  // namespace qv::factory_detail

class CFactoryEntity : private qv::factory_detail::BindingHolder, public CQvBaseField, public ICachedEntity {
 public:
  explicit CFactoryEntity(std::shared_ptr<CItemBinding> binding);

  // Unsaved changes keep the entity in the cache. Asked by the cache under
  // the project's lock, which comes after the entity's: an entity busy on
  // another thread counts as changed rather than being waited for.
  bool IsAnyFieldModified() const override;
  // Hands over one of the factory's field groups (SetFieldGroup of the
  // group's names now), keeping the group alive.
  HRESULT TakeFieldGroup(const std::shared_ptr<FieldGroupList>& group, int number);

 private:
  std::array<std::shared_ptr<FieldGroupList>, kFieldGroups> groups_;
};
