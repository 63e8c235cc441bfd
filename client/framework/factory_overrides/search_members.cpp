/*
 * Two members in COM style: one makes an options object and hands out its IDispatch, the other
 * turns the session's answer into a VARIANT_BOOL.
 */
#include "client/framework/factory_overrides/search_members.h"

#include <new>

#include "client/core/link/user_session.h"
#include "client/framework/filter_objects/search_options.h"

HRESULT CreateSearchOptionsObject(IDispatch** options) {
  if (!options) return E_POINTER;
  *options = nullptr;
  CComObject<CSearchOptions>* made = nullptr;
  HRESULT hr = E_OUTOFMEMORY;
  try {
    hr = CComObject<CSearchOptions>::CreateInstance(&made);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  if (!made) return E_OUTOFMEMORY;
  // A new CComObject starts with a reference count of zero. This pointer takes the first
  // reference, so a failing QueryInterface destroys the object on return.
  CComPtr<IUnknown> held(static_cast<ISearchOptions*>(made));
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(options));
}

HRESULT IsSearchableTable(const CRemApiLinkXPtr& link, const CBstr& table, VARIANT_BOOL* searchable) {
  if (!searchable) return E_POINTER;
  *searchable = VARIANT_FALSE;
  const auto session = UserSessionOf(link);
  if (session && session->IsSearchableTable(table)) *searchable = VARIANT_TRUE;
  return S_OK;
}
