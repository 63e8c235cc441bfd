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
  const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

CRemApiContext::~CRemApiContext() {
  if (extensions) extensions->Clear();
  // The session refers to the login information: both let go of their
  // resources before either goes.
  if (userSession) userSession->Reset();
  if (loginInfo) loginInfo->Reset();
  factoryCache.Release();
  loginInfo.reset();
  userSession.reset();
  extensions.reset();
}
