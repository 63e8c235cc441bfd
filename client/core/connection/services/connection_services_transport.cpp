/*
 * Hands transport settings to the connection settings and then to the live server link. The
 * functions that take a link share one shape: a failure from the settings is returned at once and
 * the link is not called, a null link ends the call with the settings' result, and otherwise the
 * caller gets the link's result.
 */
#include "client/core/connection/services/connection_services_transport.h"

HRESULT StoreServerCredentials(IConnectionSettings& settings, IQvServerApi4* live, BSTR user, BSTR password) {
  const HRESULT hr = settings.SetWebServerCredentials(user, password);
  if (FAILED(hr) || !live) return hr;
  return live->SetServerCredentials(user, password);
}

HRESULT StoreProxyCredentials(IConnectionSettings& settings, IQvServerApi4* live, BSTR host, LONG port, BSTR user,
                              BSTR password) {
  // These are two separate steps: if SetProxy fails, the new credentials are already stored.
  HRESULT hr = settings.SetProxyCredentials(user, password);
  if (SUCCEEDED(hr)) hr = settings.SetProxy(host, port);
  if (FAILED(hr) || !live) return hr;
  return live->SetProxyCredentials(host, port, user, password);
}

HRESULT StoreClientCert(IConnectionSettings& settings, IQvServerApi4* live, const VARIANT& certificate) {
  const HRESULT hr = settings.put_ClientCert(certificate);
  if (FAILED(hr) || !live) return hr;
  // The link gets a copy of its own; the caller keeps its VARIANT.
  VARIANT copy;
  VariantInit(&copy);
  HRESULT result = VariantCopy(&copy, &certificate);
  if (SUCCEEDED(result)) result = live->ApplyClientCert(copy);
  // Runs whether or not the link accepted the certificate, so whatever the copy owns is freed.
  VariantClear(&copy);
  return result;
}

HRESULT StoreExecutionMode(IConnectionSettings& settings, IQvServerApi4* live, LONG mode) {
  const HRESULT hr = settings.put_ExecutionMode(mode);
  if (FAILED(hr) || !live) return hr;
  return live->SetExecutionMode(static_cast<QvAPI_EXECUTION_MODES>(mode));
}

HRESULT StoreCookie(IConnectionSettings& settings, IQvServerApi4* live, BSTR cookie) {
  const HRESULT hr = settings.SetCookie(cookie);
  if (FAILED(hr) || !live) return hr;
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = cookie;  // borrowed for the call
  // No VariantClear follows, because it would free the caller's string.
  return live->ApplyCookie(text);
}

HRESULT StoreBasicAuthHeaderMode(IConnectionSettings& settings, IQvServerApi4* live, LONG mode) {
  const HRESULT hr = settings.put_BasicAuthHeaderMode(mode);
  if (FAILED(hr) || !live) return hr;
  return live->SetBasicAuthHeaderModeKey(mode);
}

// This can only switch the setting on; no parameter switches it off.
HRESULT StoreUseInstanceCache(IConnectionSettings& settings) { return settings.put_UseInstanceCache(VARIANT_TRUE); }
