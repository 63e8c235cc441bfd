#include "client/entities/business_components/bp_models/bp_model_support.h"

#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/entities/requirement_coverage.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/system/critical_section.h"

namespace qv::bp_models {

HRESULT MakeChildFactory(const char16_t* factoryClass, LONG relation, CQvBaseField& owner, const CRemApiLinkXPtr& link,
                         IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  CBstr key;
  {
    const qv::sys::CriticalSectionLock guard(owner.EntityLock());
    owner.get_Virtual(&isVirtual);
    key = owner.GetKeyText();
  }
  return CreateOwnedChildFactory(factoryClass, relation, key, isVirtual != VARIANT_FALSE, link, factory);
}

HRESULT ConnectionFactoryOf(const CRemApiLinkXPtr& link, const char16_t* table, IBaseFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr own = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = own.GetFactoryByTableName(CBstr(table), &object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT MakeLinkFactory(CQvBaseField& entity, const char16_t* repColumn, bool ofModel, const CRemApiLinkXPtr& link,
                        IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  LONG requirementId = 0;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  CBstr ownerKey;
  {
    const qv::sys::CriticalSectionLock guard(entity.EntityLock());
    const HRESULT hr = entity.GetFieldLong(CBstr(repColumn), &requirementId);
    if (FAILED(hr)) return hr;
    entity.get_Virtual(&isVirtual);
    ownerKey = CBstr(requirementId);
    if (ofModel) {
      // The model's key names its project; the requirement lies there.
      if (std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(entity.GetKeyText())) {
        key->SetId(requirementId);
        key->SetType(CBstr(u"REQ"));
        ownerKey = key->ToString();
      }
    }
  }
  // Made with the entity's lock let go: a factory takes its own.
  return CreateOwnedChildFactory(u"CBPMLinkFactory", ofModel ? kModelRelation : kPartLinkRelation, ownerKey,
                                 isVirtual != VARIANT_FALSE, link, factory);
}

HRESULT HasLinkage(CQvBaseField& entity, VARIANT_BOOL* linked) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  CBstr flag;
  {
    const qv::sys::CriticalSectionLock guard(entity.EntityLock());
    const HRESULT hr = entity.GetFieldString(CBstr(u"HAS_BPM_LINKAGE"), flag);
    if (FAILED(hr)) return hr;
  }
  *linked = flag.EqualsNoCase(CBstr(u"Y")) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT LinkedTests(CQvBaseField& entity, const char16_t* repColumn, VARIANT_BOOL indirect, VARIANT_BOOL children,
                    VARIANT_BOOL linkage, const CBstr& filter, const CRemApiLinkXPtr& link, IList** tests) {
  if (!tests) return E_POINTER;
  *tests = nullptr;
  LONG requirementId = 0;
  {
    const qv::sys::CriticalSectionLock guard(entity.EntityLock());
    const HRESULT hr = entity.GetFieldLong(CBstr(repColumn), &requirementId);
    if (FAILED(hr)) return hr;
  }
  const auto flag = [](VARIANT_BOOL value) { return value != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE; };
  VARIANT fields;
  VariantInit(&fields);
  filter.CopyToVariant(&fields);
  const HRESULT hr = GetRepresentativeRequirementCoverage(requirementId, flag(children), flag(indirect), flag(linkage),
                                                          fields, link, tests);
  VariantClear(&fields);
  return hr;
}

HRESULT LoadAlertData(CQvBaseField& entity, qv::alerts::CBaseAlertAndFollowUpManager& alerts, const char16_t* table) {
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(entity, &id);
  if (FAILED(hr)) return hr;
  CBstr data;
  {
    const qv::sys::CriticalSectionLock guard(entity.EntityLock());
    if (FAILED(hr = entity.GetFieldString(CBstr(u"ALERT_DATA"), data))) return hr;
  }
  return alerts.LoadAlerts(CBstr(table), id, -1, -1, data);
}

}  // namespace qv::bp_models
