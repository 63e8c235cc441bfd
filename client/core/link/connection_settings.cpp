/*
 * Keeps the settings of a connection behind one lock and hands out copies of them. Each value or
 * pair except the instance cache switch has a flag, and reading one whose flag is off gives
 * S_FALSE. Setting credentials, a client certificate or certificate keys drops the cookie, so
 * SetCookie has to come after them. Strings live in Text, which owns its BSTR and keeps null apart
 * from empty. CloneTo copies the values and flags into a new object.
 */
#include "client/core/link/connection_settings.h"

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/locks/ranked.h"

CConnectionSettings::Text::~Text() { SysFreeString(value_); }

HRESULT CConnectionSettings::Text::Assign(BSTR value) {
  // Copied before the old text is freed, so a failed allocation keeps the old value and a text can
  // be assigned to itself. The explicit length carries embedded zeros along.
  BSTR copy = nullptr;
  if (value) {
    copy = SysAllocStringLen(value, SysStringLen(value));
    if (!copy) return E_OUTOFMEMORY;
  }
  SysFreeString(value_);
  value_ = copy;
  return S_OK;
}

void CConnectionSettings::Text::SetEmpty() {
  SysFreeString(value_);
  value_ = SysAllocString(u"");
}

// A null value is a success that yields null; out is written only on success.
HRESULT CConnectionSettings::Text::CopyTo(BSTR* out) const {
  BSTR copy = nullptr;
  if (value_) {
    copy = SysAllocStringLen(value_, SysStringLen(value_));
    if (!copy) return E_OUTOFMEMORY;
  }
  *out = copy;
  return S_OK;
}

// VariantCopy clears its destination first, so these must be valid variants before a setter runs.
CConnectionSettings::CConnectionSettings() {
  VariantInit(&v_.certificate);
  VariantInit(&v_.serialNumber);
  VariantInit(&v_.issuer);
}

CConnectionSettings::~CConnectionSettings() {
  VariantClear(&v_.certificate);
  VariantClear(&v_.serialNumber);
  VariantClear(&v_.issuer);
}

// Expects lock_ to be held. Afterwards GetCookie answers S_FALSE because of the flag, whatever the
// text.
void CConnectionSettings::DropCookie() {
  // An empty text rather than none: the cookie was set and is now cleared.
  v_.cookie.SetEmpty();
  v_.cookieSet = false;
}

// Both copies are made before either member changes, so a failure cannot leave a new user name
// beside an old password. After the swaps the locals hold the old texts and free them on return.
// Expects lock_ to be held.
HRESULT CConnectionSettings::SetPair(Text& first, Text& second, BSTR a, BSTR b, bool& flag) {
  Text newFirst;
  Text newSecond;
  HRESULT hr = newFirst.Assign(a);
  if (SUCCEEDED(hr)) hr = newSecond.Assign(b);
  if (FAILED(hr)) return hr;
  first.Swap(newFirst);
  second.Swap(newSecond);
  flag = true;
  return S_OK;
}

// The flag is tested before the pointers, so an unset pair gives S_FALSE even with null outputs.
// Both texts are copied before either output is written; when the second copy fails, the first is
// freed here because the caller never sees it.
HRESULT CConnectionSettings::GetPair(const Text& first, const Text& second, BSTR* a, BSTR* b, bool flag) const {
  if (!flag) return S_FALSE;
  if (!a || !b) return E_POINTER;
  BSTR x = nullptr;
  HRESULT hr = first.CopyTo(&x);
  if (FAILED(hr)) return hr;
  BSTR y = nullptr;
  hr = second.CopyTo(&y);
  if (FAILED(hr)) {
    SysFreeString(x);
    return hr;
  }
  *a = x;
  *b = y;
  return S_OK;
}

HRESULT CConnectionSettings::SetProxy(BSTR url, LONG port) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  // This step can fail, so it goes first and leaves the port and the flag as they were.
  const HRESULT hr = v_.proxyUrl.Assign(url);
  if (FAILED(hr)) return hr;
  v_.proxyPort = port;
  v_.proxySet = true;
  return S_OK;
}

HRESULT CConnectionSettings::GetProxy(BSTR* url, LONG* port) {
  if (!url || !port) return E_POINTER;
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  if (!v_.proxySet) return S_FALSE;
  const HRESULT hr = v_.proxyUrl.CopyTo(url);
  if (FAILED(hr)) return hr;
  *port = v_.proxyPort;
  return S_OK;
}

HRESULT CConnectionSettings::SetProxyCredentials(BSTR user, BSTR password) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  const HRESULT hr = SetPair(v_.proxyUser, v_.proxyPassword, user, password, v_.proxyCredentialsSet);
  // Only after success: a failed change keeps the old credentials, and the cookie with them.
  if (SUCCEEDED(hr)) DropCookie();
  return hr;
}

HRESULT CConnectionSettings::SetWebServerCredentials(BSTR user, BSTR password) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  const HRESULT hr = SetPair(v_.webUser, v_.webPassword, user, password, v_.webCredentialsSet);
  if (SUCCEEDED(hr)) DropCookie();
  return hr;
}

// A null cookie counts as set: GetCookie then answers S_OK with null.
HRESULT CConnectionSettings::SetCookie(BSTR cookie) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  const HRESULT hr = v_.cookie.Assign(cookie);
  if (FAILED(hr)) return hr;
  v_.cookieSet = true;
  return S_OK;
}

HRESULT CConnectionSettings::put_ClientCert(VARIANT certificate) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  VariantCopy(&v_.certificate, &certificate);
  v_.certificateSet = true;
  DropCookie();
  return S_OK;
}

HRESULT CConnectionSettings::get_ClientCert(VARIANT* certificate) {
  if (!certificate) return E_POINTER;
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  if (!v_.certificateSet) return S_FALSE;
  // The caller's variant may be uninitialized memory, which VariantCopy would otherwise try to
  // clear.
  VariantInit(certificate);
  return VariantCopy(certificate, &v_.certificate);
}

HRESULT CConnectionSettings::put_ExecutionMode(LONG mode) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  v_.executionMode = mode;
  // With a separate flag any LONG, 0 included, can be stored and told apart from no value.
  v_.executionModeSet = true;
  return S_OK;
}

HRESULT CConnectionSettings::get_ExecutionMode(LONG* mode) {
  if (!mode) return E_POINTER;
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  if (!v_.executionModeSet) return S_FALSE;
  *mode = v_.executionMode;
  return S_OK;
}

HRESULT CConnectionSettings::put_BasicAuthHeaderMode(LONG mode) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  v_.headerMode = mode;
  v_.headerModeSet = true;
  return S_OK;
}

HRESULT CConnectionSettings::get_BasicAuthHeaderMode(LONG* mode) {
  if (!mode) return E_POINTER;
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  if (!v_.headerModeSet) return S_FALSE;
  *mode = v_.headerMode;
  return S_OK;
}

HRESULT CConnectionSettings::SetCurrentCertificateKeys(VARIANT serialNumber, VARIANT issuer) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  VariantCopy(&v_.serialNumber, &serialNumber);
  VariantCopy(&v_.issuer, &issuer);
  v_.keysSet = true;
  DropCookie();
  return S_OK;
}

HRESULT CConnectionSettings::GetCurrentCertificateKeys(VARIANT* serialNumber, VARIANT* issuer) {
  if (!serialNumber || !issuer) return E_POINTER;
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  if (!v_.keysSet) return S_FALSE;
  VariantInit(serialNumber);
  VariantInit(issuer);
  HRESULT hr = VariantCopy(serialNumber, &v_.serialNumber);
  if (SUCCEEDED(hr)) hr = VariantCopy(issuer, &v_.issuer);
  // The caller gets both keys or neither: the first is released when the second cannot be copied.
  if (FAILED(hr)) VariantClear(serialNumber);
  return hr;
}

// No flag goes with this value, so its getter answers S_OK even before a first put.
HRESULT CConnectionSettings::put_UseInstanceCache(VARIANT_BOOL use) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  v_.useInstanceCache = use;
  return S_OK;
}

HRESULT CConnectionSettings::get_UseInstanceCache(VARIANT_BOOL* use) {
  if (!use) return E_POINTER;
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  *use = v_.useInstanceCache;
  return S_OK;
}

// Expects the source's lock to be held. The target's lock is not taken, so no other thread may see
// the target yet. A failure can leave some texts or variants replaced and the flags untouched, so
// the caller has to discard the target.
HRESULT CConnectionSettings::CopyInto(CConnectionSettings& target) const {
  Values& to = target.v_;
  const Values& from = v_;
  for (auto [dst, src] : {std::pair<Text*, const Text*>{&to.proxyUrl, &from.proxyUrl},
                          {&to.proxyUser, &from.proxyUser},
                          {&to.proxyPassword, &from.proxyPassword},
                          {&to.webUser, &from.webUser},
                          {&to.webPassword, &from.webPassword},
                          {&to.cookie, &from.cookie}}) {
    const HRESULT hr = dst->Assign(src->Get());
    if (FAILED(hr)) return hr;
  }
  for (auto [dst, src] : {std::pair<VARIANT*, const VARIANT*>{&to.certificate, &from.certificate},
                          {&to.serialNumber, &from.serialNumber},
                          {&to.issuer, &from.issuer}}) {
    const HRESULT hr = VariantCopy(dst, src);
    if (FAILED(hr)) return hr;
  }
  to.proxyPort = from.proxyPort;
  to.executionMode = from.executionMode;
  to.headerMode = from.headerMode;
  to.useInstanceCache = from.useInstanceCache;
  to.proxySet = from.proxySet;
  to.proxyCredentialsSet = from.proxyCredentialsSet;
  to.webCredentialsSet = from.webCredentialsSet;
  to.cookieSet = from.cookieSet;
  to.certificateSet = from.certificateSet;
  to.keysSet = from.keysSet;
  to.executionModeSet = from.executionModeSet;
  to.headerModeSet = from.headerModeSet;
  return S_OK;
}

HRESULT CConnectionSettings::CloneTo(IConnectionSettings** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  CComObject<CConnectionSettings>* clone = nullptr;
  HRESULT hr = CComObject<CConnectionSettings>::CreateInstance(&clone);
  if (FAILED(hr)) return hr;
  // The new object's count starts at zero. With this reference the Release below destroys it on
  // failure; on success the reference passes to the caller.
  clone->AddRef();
  {
    std::lock_guard<qv::locks::Mutex> hold(lock_);
    hr = CopyInto(*clone);
  }
  if (FAILED(hr)) {
    clone->Release();
    return hr;
  }
  *copy = static_cast<IConnectionSettings2*>(clone);
  return S_OK;
}

HRESULT CConnectionSettings::GetWebServerCredentials(BSTR* user, BSTR* password) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  return GetPair(v_.webUser, v_.webPassword, user, password, v_.webCredentialsSet);
}

HRESULT CConnectionSettings::GetProxyCredentials(BSTR* user, BSTR* password) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  return GetPair(v_.proxyUser, v_.proxyPassword, user, password, v_.proxyCredentialsSet);
}

HRESULT CConnectionSettings::GetCookie(BSTR* cookie) {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  // As with the credential pairs, an unset cookie is reported before the pointer is tested.
  if (!v_.cookieSet) return S_FALSE;
  if (!cookie) return E_POINTER;
  return v_.cookie.CopyTo(cookie);
}

// S_FALSE tells a COM caller not to rely on the error object after a failure on that interface.
HRESULT CConnectionSettings::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IConnectionSettings::kIid || riid == IConnectionSettingsInternal::kIid ||
                 riid == IConnectionSettings2::kIid
             ? S_OK
             : S_FALSE;
}
