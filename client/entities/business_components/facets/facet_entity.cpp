/*
 * Places a facet between its component and its steps. The owner id comes from the factory or the
 * owner column and is cached; GetParent builds the component's key from it, and get_IsLocked goes
 * through GetParent. Lock requests from steps go up to the owner, while a step waiting for the
 * facet's id makes the facet post itself. The cached owner id and step factory are shared between
 * callers under stateLock_, which is not held while other objects are being called.
 */
#include "client/entities/business_components/facets/facet_entity.h"

#include <mutex>

#include "client/core/entities/entity_key.h"
#include "client/entities/business_components/facets/facet_keys.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/facets.h"
#include "client/idl/factory_base.h"
#include "platform/system/critical_section.h"

namespace {

// Events 9, 14 and 28 are handled in OnNotify; 14 is also sent on to the owner, and 24 goes out to
// the dependents.
constexpr LONG kOwnerKeyed = 9;
constexpr LONG kLockRequest = 14;
constexpr LONG kCreatedFromComponent = 24;
constexpr LONG kStepWaitsForFacet = 28;

const CBstr kOwnerColumn(u"FCT_COMPONENT_ID");

// The lock text a facet asks its component with on behalf of its steps.
CBstr StepLockText() { return CBstr(u"ADD_COMPSTEP1"); }

// Takes the result of the call that made the object, so a failure there is returned before the
// object is looked at.
HRESULT BaseFactoryOf(HRESULT made, IDispatch* object, CComPtr<IBaseFactory>& factory) {
  if (FAILED(made)) return made;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
}

}  // namespace

bool CQvBaseFacet::GetOwnerTypeValue(CBstr& table) {
  table = CBstr(u"COMPONENT");
  return true;
}

HRESULT CQvBaseFacet::InitFacet(LONG ownerComponentId, bool isNew) {
  {
    const std::lock_guard guard(stateLock_);
    ownerComponentId_ = ownerComponentId;
  }
  // A new facet of a component without an id gets no column value here; event 9 supplies the id
  // later. With id 57 and isNew set, 57 is cached and also written to the owner column.
  if (!isNew || ownerComponentId < 0) return S_OK;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  SetLoadedFieldValue(kOwnerColumn, CBstr(ownerComponentId));
  return S_OK;
}

LONG CQvBaseFacet::OwnerComponentId() {
  {
    const std::lock_guard guard(stateLock_);
    if (ownerComponentId_ >= 0) return ownerComponentId_;
  }
  LONG id = -1;
  // The column is read without stateLock_, so the cached id must be checked again afterwards.
  if (FAILED(GetFieldLong(kOwnerColumn, &id))) return -1;
  const std::lock_guard guard(stateLock_);
  // An id stored meanwhile by InitFacet or event 9 wins over the one read here.
  if (ownerComponentId_ < 0) ownerComponentId_ = id;
  return ownerComponentId_;
}

// The first call makes the factory from the facet's key and tells it the facet's id; later calls
// update the kept one. Either way the factory learns whether it is reached through the component
// before the caller gets it.
HRESULT CQvBaseFacet::GetStepsFactory(bool createdFromComponent, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> kept;
  {
    const std::lock_guard guard(stateLock_);
    kept = stepsFactory_;
  }
  HRESULT hr = S_OK;
  LONG facetId = -1;
  if (!kept) {
    CComPtr<IDispatch> made;
    const CBstr key = GetKeyText();
    if (FAILED(hr = CreateOwnedChildFactory(u"CComponentStepFactory", kFacetType, key, IsNewEntity(), link_,
                                            &made))) {
      return hr;
    }
    CComPtr<IComponentStepFactory> steps;
    if (!made || FAILED(hr = made->QueryInterface(IComponentStepFactory::kIid, reinterpret_cast<void**>(&steps)))) {
      return FAILED(hr) ? hr : E_POINTER;
    }
    facetId = CExtensibleID::GetIdFromText(key);
    if (FAILED(hr = steps->UpdateExistingComponentStepFactory(facetId, createdFromComponent ? VARIANT_TRUE
                                                                                            : VARIANT_FALSE))) {
      return hr;
    }
    // This guard is declared after made, so it unlocks first: a factory that lost the race is
    // released outside the lock.
    const std::lock_guard guard(stateLock_);
    // Another caller kept one first: every caller gets that one.
    if (!stepsFactory_) stepsFactory_ = made;
    kept = stepsFactory_;
  } else {
    // The steps made so far and the factory learn how they are reached now.
    CBstr flag(createdFromComponent ? u"1" : u"0");
    if (FAILED(hr = NotifyDependents(kCreatedFromComponent, flag))) return hr;
    CComPtr<IComponentStepFactory> steps;
    if (FAILED(hr = kept->QueryInterface(IComponentStepFactory::kIid, reinterpret_cast<void**>(&steps)))) {
      const std::lock_guard guard(stateLock_);
      // Drops the kept factory only if it is still the one that failed, so a replacement by
      // another caller survives. The local kept still holds a reference, so nothing is destroyed
      // under the lock.
      if (stepsFactory_.get() == kept.get()) stepsFactory_.Release();
      return hr;
    }
    // The id is read afresh because the facet may have been posted since the factory was made; -1
    // stands for an id that cannot be read.
    if (FAILED(hr = EntityIdAsLong(*this, &facetId))) facetId = -1;
    hr = steps->UpdateExistingComponentStepFactory(facetId, createdFromComponent ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) return hr;
  }
  hr = kept->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
  if (FAILED(hr)) {
    const std::lock_guard guard(stateLock_);
    if (stepsFactory_.get() == kept.get()) stepsFactory_.Release();
  }
  return hr;
}

HRESULT CQvBaseFacet::GetParent(IDispatch** component) {
  if (!component) return E_POINTER;
  *component = nullptr;
  LONG id = OwnerComponentId();
  if (id < 0) {
    // OwnerComponentId reports a failed read only as -1, so the column is read again to give the
    // caller the actual error.
    const HRESULT read = GetFieldLong(kOwnerColumn, &id);
    if (FAILED(read)) return read;
  }
  CComPtr<IDispatch> made;
  CRemApiLinkXPtr link = link_;
  CComPtr<IBaseFactory> components;
  HRESULT hr = link.GetComponentFactory(&made);
  if (FAILED(hr = BaseFactoryOf(hr, made.get(), components))) return hr;
  VARIANT key = RelatedKey(GetKeyText(), CBstr(u"COMPONENT"), id);
  hr = components->get_Item(key, component);
  VariantClear(&key);
  return hr;
}

HRESULT CQvBaseFacet::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  // The component holds the lock of its facets.
  CComPtr<IDispatch> item;
  HRESULT hr = GetParent(&item);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> component;
  if (!item || FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&component)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  return component->get_IsLocked(locked);
}

HRESULT CQvBaseFacet::LockObject(VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  CBstr text = StepLockText();
  const HRESULT hr = SendOwnerEvent(kLockRequest, text);
  // Any answer that is not a failure, S_FALSE included, becomes S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CQvBaseFacet::PostSelfIfNew() {
  // A stored facet has nothing to do, so several waiting steps can each raise event 28.
  if (!IsNewEntity()) return S_OK;
  CComPtr<IDispatch> made;
  CRemApiLinkXPtr link = link_;
  CComPtr<IBaseFactory> facets;
  HRESULT hr = link.GetFacetFactory(&made);
  if (FAILED(hr = BaseFactoryOf(hr, made.get(), facets))) return hr;
  VARIANT key;
  VariantInit(&key);
  GetKeyText().CopyToVariant(&key);
  CComPtr<IDispatch> self;
  hr = facets->get_Item(key, &self);
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> field;
  if (!self || FAILED(hr = self->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  return field->Post();
}

LONG CQvBaseFacet::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kLockRequest) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    return LockObject(&changed);
  }
  if (eventValue == kStepWaitsForFacet) return PostSelfIfNew();
  // The base class goes first, so that the owner column is up to date when event 9 is handled
  // below. Events 14 and 28 have returned already and do not reach it.
  const LONG answer = CQvBaseDependentField::OnNotify(eventValue, text, argument);
  if (eventValue == kOwnerKeyed) {
    // The component got its id: the owner column now holds it.
    LONG id = -1;
    // Only a positive id replaces the cached one, and it does so even when an id is already
    // cached.
    if (SUCCEEDED(GetFieldLong(kOwnerColumn, &id)) && id > 0) {
      const std::lock_guard guard(stateLock_);
      ownerComponentId_ = id;
    }
  }
  return answer;
}
