// The component's application-area adapter: a component whose id is at or
// above the application-area offset stands for a resource, and the adapter
// the application-area service makes answers for it.
#include "client/core/values/variant_helpers.h"
#include "client/entities/business_components/components/application_areas.h"
#include "client/entities/business_components/components/component.h"

HRESULT CComponent::AttachEntity(VARIANT vLink, VARIANT vEntity) {
  const HRESULT hr = Base::AttachEntity(vLink, vEntity);
  if (FAILED(hr)) return hr;
  BindWrapperExtensions(ServerLink(), kComponentExtensionKind, InnerEntityRef());
  const std::lock_guard<qv::locks::Mutex> lock(adapterLock_);
  adapter_ = CComPtr<IUnknown>();
  return hr;
}

IUnknown* CComponent::ApplicationAreaAdapterOf(void* self) {
  return static_cast<CComponent*>(self)->ApplicationAreaAdapter();
}

IUnknown* CComponent::ApplicationAreaAdapter() {
  if (!InnerEntity()) return nullptr;
  // Without a known offset above 0 no id stands for an application area.
  LONG offset = 0;
  if (!ApplicationAreaOffset(ServerLink(), &offset) || offset <= 0) return nullptr;
  VARIANT id;
  VariantInit(&id);
  const HRESULT read = get_ID(&id);
  const LONG number = SUCCEEDED(read) ? VariantToEntityId(id) : -1;
  VariantClear(&id);
  if (number < offset) return nullptr;

  {
    const std::lock_guard<qv::locks::Mutex> lock(adapterLock_);
    if (adapter_) return adapter_.get();
  }
  // Making the adapter may ask this component for its faces again; those
  // requests are answered by the component itself.
  static thread_local const CComponent* making = nullptr;
  if (making == this) return nullptr;
  const std::shared_ptr<IApplicationAreaService> service = ApplicationAreaService();
  if (!service) return nullptr;
  const CComponent* outer = making;
  making = this;
  CComPtr<IUnknown> made;
  HRESULT hr = E_FAIL;
  try {
    hr = service->MakeAdapter(ServerLink(), static_cast<IComponent*>(this), &made);
  } catch (...) {
    hr = E_FAIL;
  }
  making = outer;
  // A failed making answers nothing; the component's own faces answer and
  // the next request tries again.
  if (FAILED(hr) || !made) return nullptr;
  const std::lock_guard<qv::locks::Mutex> lock(adapterLock_);
  if (!adapter_) adapter_ = std::move(made);
  return adapter_.get();
}
