/*
 * Counts the references to a session's shared state, takes that state down with the last one, and
 * makes the extension registry on first demand.
 */
#include "client/core/link/remote_context.h"

HRESULT CRemApiContext::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (riid != IUnknown::kIid) return E_NOINTERFACE;
  AddRef();
  *ppvObject = static_cast<IUnknown*>(this);
  return S_OK;
}

ULONG CRemApiContext::Release() {
  // Acquire-release order lets the deleting thread see what other threads wrote before their own
  // Release.
  const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

CRemApiContext::~CRemApiContext() {
  if (extensions_) extensions_->Clear();
  factoryCache.Release();
  // The session holds its login information itself, so the order in which
  // the slots go does not matter.
  userSession.Reset();
  loginInfo.Reset();
  extensions_.reset();
}

CExtensionRegistry* CRemApiContext::Extensions() const {
  const std::lock_guard guard(extensionsLock_);
  return extensions_.get();
}

CExtensionRegistry* CRemApiContext::MakeExtensions() {
  const std::lock_guard guard(extensionsLock_);
  // Test and creation share one lock, so two threads asking at once get the same registry.
  if (!extensions_) extensions_ = std::make_unique<CExtensionRegistry>();
  return extensions_.get();
}
