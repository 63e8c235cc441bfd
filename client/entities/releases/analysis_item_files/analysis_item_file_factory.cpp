/*
 * Decides whether files may be added to or removed from an analysis item by asking the item
 * itself. CheckOwnerMayChange reads the owner's id, fetches the item through the link's analysis
 * item factory and returns the answer of its VerifyModifyItemPermission. A failure on the way is
 * returned and so refuses the change.
 */
#include "client/entities/releases/analysis_item_files/analysis_item_file_factory.h"

#include "platform/com/com_ptr.h"

HRESULT CAnalysisItemFileFactory::CheckOwnerMayChange() {
  CBstr owner;
  HRESULT hr = GetOwnerKeyText(owner);
  if (FAILED(hr)) return hr;
  // An empty key becomes -1, so it meets the same refusal as a negative id.
  const LONG ownerId = owner.IsEmpty() ? -1 : CExtensibleID::GetIdFromText(owner);
  if (ownerId < 0) return Fail(HRESULT_CODE(E_INVALIDARG), u"Unexpected empty parameter.");
  CRemApiLinkXPtr link = Link();
  CComPtr<IDispatch> items;
  if (FAILED(hr = link.GetAnalysisItemFactory(&items))) return hr;
  CComPtr<IBaseFactory> factory;
  if (!items) return E_POINTER;
  if (FAILED(hr = items->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = ownerId;
  CComPtr<IDispatch> item;
  if (FAILED(hr = factory->get_Item(key, &item))) return hr;
  if (!item) return E_POINTER;
  CComPtr<IAnalysisItemInternal> internal;
  if (FAILED(hr = item->QueryInterface(IAnalysisItemInternal::kIid, reinterpret_cast<void**>(&internal)))) return hr;
  return internal->VerifyModifyItemPermission();
}

void RegisterAnalysisItemFileFactory() {
  // CAnalysisItem::get_AnalysisItemFileFactory asks for this exact name, so the two must change
  // together.
  InstallKeyedFactory<CAnalysisItemFileFactory>(u"CAnalysisItemFileFactory");
}

void UnregisterAnalysisItemFileFactory() { RemoveKeyedFactory(u"CAnalysisItemFileFactory"); }
