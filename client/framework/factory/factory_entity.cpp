/*
 * Builds an entity on a shared binding, answers whether it has unsaved changes, and takes over
 * field groups.
 */
#include "client/framework/factory/factory_entity.h"
#include "platform/locks/ranked.h"

// The parameter is already moved from when CQvBaseField is built, hence this->binding.
CFactoryEntity::CFactoryEntity(std::shared_ptr<CItemBinding> binding)
    : BindingHolder(std::move(binding)), CQvBaseField(this->binding->type, *this->binding->services) {}

bool CFactoryEntity::IsAnyFieldModified() const {
  auto& self = const_cast<CFactoryEntity&>(*this);
  qv::locks::CriticalSection& lock = self.EntityLock();
  if (!lock.TryEnter()) return true;
  const bool modified = self.AnyModified();
  lock.Leave();
  return modified;
}

HRESULT CFactoryEntity::TakeFieldGroup(const std::shared_ptr<FieldGroupList>& group, int number) {
  if (!group || number < 0 || number >= kFieldGroups) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Stored first, so the group stays held even when SetFieldGroup fails.
  groups_[number] = group;
  return SetFieldGroup(group->Names(), group->ChangeCount(), number);
}
