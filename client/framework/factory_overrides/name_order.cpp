/*
 * Has the factory's own filter object rewrite a filter text so that it sorts by a name column, and
 * replaces the caller's text only on S_OK.
 */
#include "client/framework/factory_overrides/name_order.h"

#include "client/core/link/server_call_text.h"
#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"

HRESULT OrderByNameColumn(CBaseFactory& factory, std::u16string_view nameColumn, CBstr& filter) {
  // S_FALSE is a success code, so a caller that tests with FAILED simply goes on with its text
  // unchanged.
  if (nameColumn.empty()) return S_FALSE;
  CComPtr<IDispatch> object;
  HRESULT hr = factory.NewFilter(&object);
  if (FAILED(hr)) return hr;
  CComPtr<_IQvFilterInternal> internal;
  if (!object || FAILED(hr = object->QueryInterface(_IQvFilterInternal::kIid, reinterpret_cast<void**>(&internal)))) {
    // A null object after a successful NewFilter leaves hr a success code, hence the substitute
    // error.
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  const qv::core::InText text(filter);
  const qv::core::InText column{CBstr(nameColumn)};
  qv::core::OutText ordered;
  hr = internal->GetOrderByFilterText(text, column, ordered.Out());
  // Only S_OK carries a regenerated text; S_FALSE hands the text back as
  // it was.
  if (hr == S_OK) ordered.MoveTo(filter);
  return hr;
}
