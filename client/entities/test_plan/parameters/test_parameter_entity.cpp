#include "client/entities/test_plan/parameters/test_parameter_entity.h"

#include "client/framework/factory_overrides/com_entity_ref.h"

std::shared_ptr<CFactoryEntity> CTestParameterEntity::Make(std::shared_ptr<CItemBinding> binding) {
  auto* made = new CTestParameterEntity(std::move(binding));
  // From here the object's own count decides: should the shared owner not
  // be made, the reference just taken is given back and the object goes.
  return std::static_pointer_cast<CFactoryEntity>(MakeComEntityRef(made, made));
}

HRESULT CTestParameterEntity::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown) return E_NOINTERFACE;
  *object = static_cast<IUnknown*>(this);
  AddRef();
  return S_OK;
}

ULONG CTestParameterEntity::Release() {
  const ULONG left = --count_;
  if (left == 0) {
    // A reference taken and given back while the entity goes must not
    // destroy it a second time.
    count_.store(0x3FFFFFFF);
    delete this;
  }
  return left;
}

HRESULT CTestParameterEntity::GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) {
  extensions.clear();
  return S_OK;
}
