/*
 * Packs a link and an entity as by-reference VARIANTs, passes them through a wrapper's internal
 * interface and unpacks them on the other side. Only addresses travel: nothing is copied and no
 * reference count changes, so both originals must outlive the call.
 */
#include "client/framework/automation_wrappers/attach_entity.h"

#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

namespace {

VARIANT ByReference(const void* target) {
  VARIANT value;
  VariantInit(&value);
  // VT_I1 is only a carrier type; the reader casts byref back to the real pointer type, so both
  // sides must agree on it.
  value.vt = VT_BYREF | VT_I1;
  value.byref = const_cast<void*>(target);
  return value;
}

bool PointsSomewhere(const VARIANT& value) { return (value.vt & VT_BYREF) && value.byref; }

}  // namespace

VARIANT LinkArgument(const CRemApiLinkXPtr& link) { return ByReference(&link); }

VARIANT EntityArgument(const std::shared_ptr<CQvBaseField>& entity) { return ByReference(&entity); }

HRESULT ReadAttachArguments(const VARIANT& vLink, const VARIANT& vEntity, const CRemApiLinkXPtr*& link,
                            const std::shared_ptr<CQvBaseField>*& entity) {
  link = nullptr;
  entity = nullptr;
  if (!PointsSomewhere(vLink) || !PointsSomewhere(vEntity)) return E_POINTER;
  const auto* held = static_cast<const std::shared_ptr<CQvBaseField>*>(vEntity.byref);
  if (!*held) return E_POINTER;
  // Set only after every check has passed, so a failure leaves both outputs null. An empty link is
  // not rejected here.
  link = static_cast<const CRemApiLinkXPtr*>(vLink.byref);
  entity = held;
  return S_OK;
}

HRESULT AttachEntityToWrapper(IUnknown* wrapper, const CRemApiLinkXPtr& link,
                              const std::shared_ptr<CQvBaseField>& entity) {
  if (!wrapper) return E_POINTER;
  CComPtr<_IBaseFieldInternal> internal;
  const HRESULT hr = wrapper->QueryInterface(_IBaseFieldInternal::kIid, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return hr;
  return internal->AttachEntity(LinkArgument(link), EntityArgument(entity));
}
