#pragma once
// How a factory gives a new automation object its entity and server link
// (_IBaseFieldInternal::AttachEntity): both travel by reference in
// VARIANTs, the link as a CRemApiLinkXPtr*, the entity as a
// std::shared_ptr<CQvBaseField>*.
#include <memory>
#include <new>
#include <utility>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

// The two values AttachEntity takes; they point at link and entity, which
// must outlive the call.
VARIANT LinkArgument(const CRemApiLinkXPtr& link);
VARIANT EntityArgument(const std::shared_ptr<CQvBaseField>& entity);

// What AttachEntity reads from them: E_POINTER when either is not by
// reference or points nowhere, or the entity pointer is empty.
HRESULT ReadAttachArguments(const VARIANT& vLink, const VARIANT& vEntity, const CRemApiLinkXPtr*& link,
                            const std::shared_ptr<CQvBaseField>*& entity);

// Attaches an automation object (any of its interfaces) through its
// _IBaseFieldInternal face; E_NOINTERFACE when it has none.
HRESULT AttachEntityToWrapper(IUnknown* wrapper, const CRemApiLinkXPtr& link,
                              const std::shared_ptr<CQvBaseField>& entity);

// A new automation object of the item class W (made with args) attached to
// the entity and link, its IDispatch into item. A failed allocation is
// E_OUTOFMEMORY; on any failure the object goes and item stays as it was.
template <class W, class... Args>
HRESULT MakeAttachedWrapper(const CRemApiLinkXPtr& link, const std::shared_ptr<CQvBaseField>& entity, IDispatch** item,
                            Args&&... args) {
  CComObject<W>* made = nullptr;
  HRESULT hr = E_OUTOFMEMORY;
  try {
    hr = CComObject<W>::CreateInstance(&made, std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  if (!made) return E_OUTOFMEMORY;
  CComPtr<IUnknown> held(static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(made)));
  if (FAILED(hr = AttachEntityToWrapper(held.get(), link, entity))) return hr;
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
}
