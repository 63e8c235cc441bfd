#include "client/entities/requirements/req_entity/req_factory.h"

#include <new>

#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/shared_entity_ref.h"

namespace qv::requirements {
namespace {

constexpr char16_t kClass[] = u"CReqFactory";

HRESULT MakeReqFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactoryEx, CReqFactory>>(row, factory);
}

}  // namespace

HRESULT CReqFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CQvBaseReq>(binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CReqFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CQvBaseFactory::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  if (auto* requirement = dynamic_cast<CQvBaseReq*>(&item)) requirement->BindRequirement(link);
  return hr;
}

void RegisterReqFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeReqFactory);
}

void UnregisterReqFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}

}  // namespace qv::requirements
