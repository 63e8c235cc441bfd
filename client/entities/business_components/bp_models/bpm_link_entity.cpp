#include "client/entities/business_components/bp_models/bpm_link_entity.h"

#include "client/entities/business_components/bp_models/bp_model_support.h"
#include "platform/system/critical_section.h"

namespace {

constexpr LONG kRequirementType = 7;

}  // namespace

HRESULT CQvBaseBPMLink::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  return qv::bp_models::ConnectionFactoryOf(link, u"REQ", factory);
}

HRESULT CQvBaseBPMLink::GetRequirement(const char16_t* column, IDispatch** requirement) {
  if (!requirement) return E_POINTER;
  *requirement = nullptr;
  LONG id = 0;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    const HRESULT hr = GetFieldLong(CBstr(column), &id);
    if (FAILED(hr)) return hr;
  }
  CRemApiLinkXPtr link = link_;
  const HRESULT hr = link.GetItemByTypeAndId(kRequirementType, id, requirement);
  if (FAILED(hr)) return hr;
  return *requirement ? S_OK : E_FAIL;
}
