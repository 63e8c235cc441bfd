/*
 * Asks an entity's extension for its column prefix and treats a missing entity or interface as
 * E_NOTIMPL.
 */
#include "client/framework/template_support/stub_column_prefix.h"

#include "platform/com/com_ptr.h"

HRESULT GetStubColumnPrefix(IUnknown* entity, CBstr& prefix) {
  if (!entity) return E_NOTIMPL;
  CComPtr<IStubColumnPrefix> source;
  // A query that succeeds but leaves source null also counts as no extension.
  if (FAILED(entity->QueryInterface(IStubColumnPrefix::kIid, reinterpret_cast<void**>(&source))) || !source) {
    return E_NOTIMPL;
  }
  BSTR answer = nullptr;
  const HRESULT hr = source->GetColumnPrefix(&answer);
  const CBstr text(answer, false);
  if (SUCCEEDED(hr) && !text.IsEmpty()) prefix = text;
  return hr;
}
