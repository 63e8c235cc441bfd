#include "client/entities/test_plan/parameters/parameter_factories.h"

#include <new>

#include "client/entities/test_plan/parameters/parameter_value.h"
#include "client/entities/test_plan/parameters/test_parameter.h"
#include "client/entities/test_plan/parameters/test_parameter_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"

namespace {

constexpr const char16_t* kClasses[] = {u"CTestParameterFactory", u"CParameterValueFactory"};

template <class Factory>
HRESULT MakeParameterFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<typename Factory::OwnFace, Factory>>(row, factory);
}

}  // namespace

IUnknown* CTestParameterFactory::OwnFaceFor(REFIID iid) {
  if (iid == ITestParameterFactory2::kIid || iid == ITestParameterFactory::kIid) {
    return static_cast<ITestParameterFactory2*>(static_cast<IDispatchImpl<ITestParameterFactory2>*>(this));
  }
  return nullptr;
}

HRESULT CTestParameterFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(CTestParameterEntity::Make(binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CTestParameterFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CTestParameter>(*this, entity, item, WrapperExtensionKindOf(Row()));
}

HRESULT CParameterValueFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CParameterValue>(*this, entity, item);
}

void RegisterParameterFactories() {
  if (const FactoryClass* row = FindFactoryClass(kClasses[0])) {
    SetFactoryObjectMaker(*row, &MakeParameterFactory<CTestParameterFactory>);
  }
  if (const FactoryClass* row = FindFactoryClass(kClasses[1])) {
    SetFactoryObjectMaker(*row, &MakeParameterFactory<CParameterValueFactory>);
  }
}

void UnregisterParameterFactories() {
  for (const char16_t* name : kClasses) {
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
