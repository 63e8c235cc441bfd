/*
 * Creates a factory from its class row, binds it to an owner's type code and key, and only then
 * hands out its IDispatch. The functions are layers: the keeping one calls the one that reads the
 * entity's key and virtual state, which calls the one that creates and binds. A failure keeps
 * nothing, so the next call tries again.
 */
#include "client/framework/factory_template/owned_child_factory.h"

#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include <mutex>

#include "client/framework/entity_object/qv_base_field.h"
#include "platform/com/com_ptr.h"

HRESULT CreateOwnedChildFactory(std::u16string_view childClass, LONG ownerTypeCode, const CBstr& ownerKey,
                                bool ownerIsNew, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(childClass);
  if (!row) return E_INVALIDARG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryTemplate> bindable;
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable)))) return hr;
  VARIANT owner;
  VariantInit(&owner);
  ownerKey.CopyToVariant(&owner);
  hr = bindable->Core().InitializeFactory(ownerTypeCode, owner, ownerIsNew, link);
  // Cleared before the result is looked at, so the key's copy is freed when binding fails too.
  VariantClear(&owner);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

HRESULT CreateFactoryOwnedBy(CQvBaseField& owner, LONG ownerTypeCode, std::u16string_view childClass,
                             const CRemApiLinkXPtr& link, IDispatch** factory) {
  // Preset because the call's result is not looked at: if the slot stays unwritten, the owner
  // counts as not new.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  owner.get_Virtual(&isVirtual);
  return CreateOwnedChildFactory(childClass, ownerTypeCode, owner.GetKeyText(), isVirtual != VARIANT_FALSE, link,
                                 factory);
}

HRESULT KeptOwnedChildFactory(CQvBaseField& owner, LONG ownerTypeCode, const CRemApiLinkXPtr& link,
                              std::u16string_view childClass, qv::locks::Mutex& keptLock, CComPtr<IDispatch>& kept,
                              IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  {
    const std::lock_guard guard(keptLock);
    if (kept) return kept.CopyTo(factory);
  }
  CComPtr<IDispatch> made;
  const HRESULT hr = CreateFactoryOwnedBy(owner, ownerTypeCode, childClass, link, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  // Declared after made, so it unlocks first: a factory that lost the race is released only once
  // keptLock is free.
  const std::lock_guard guard(keptLock);
  // Another caller kept one first: every caller gets that one.
  if (!kept) kept = made;
  return kept.CopyTo(factory);
}
