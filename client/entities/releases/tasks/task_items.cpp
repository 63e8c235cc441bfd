#include "client/entities/releases/tasks/task_items.h"

#include "client/framework/factory_template/owned_child_factory.h"

HRESULT TaskBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return CreateOwnedChildFactory(factoryClass, kTaskType, GetKeyText(), isVirtual != VARIANT_FALSE, link_, factory);
}
