#include "client/entities/test_lab/conditions/condition_factory.h"

#include "client/entities/test_lab/conditions/condition.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"

namespace {

constexpr char16_t kClass[] = u"CConditionFactory";

HRESULT MakeConditionFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IConditionFactory, CConditionFactory>>(row, factory);
}

}  // namespace

HRESULT CConditionFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CCondition>(*this, entity, item);
}

void RegisterConditionFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeConditionFactory);
}

void UnregisterConditionFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}
