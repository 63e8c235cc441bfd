/*
 * Keeps interface pointers in a map under numeric cookies, behind one mutex. Registering stores a
 * reference, fetching queries the stored pointer for the wanted interface, and revoking drops the
 * entry and its reference. The mutex covers only the map and, when fetching, an AddRef;
 * QueryInterface and Release on the objects run outside it, as they may call back into the table.
 */
#include "platform/com_state/global_table.h"

#include <map>
#include <mutex>

#include "platform/locks/ranked.h"

namespace qv::com::detail {

namespace {

// Lives as long as the process; its reference count is nominal.
class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  // Takes no reference: the table is a static object, and the constant counts below never reach 0,
  // so clients cannot destroy it.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IGlobalInterfaceTable) {
      *ppv = static_cast<IGlobalInterfaceTable*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override {
    if (!pdwCookie) return E_INVALIDARG;
    *pdwCookie = 0;
    if (!pUnk) return E_INVALIDARG;
    void* itf = nullptr;
    const HRESULT hr = pUnk->QueryInterface(riid, &itf);
    // A success that yields a null pointer is refused too, so every stored entry can be called
    // without a null check.
    if (FAILED(hr) || !itf) return FAILED(hr) ? hr : E_NOINTERFACE;
    std::lock_guard lock(mutex_);
    // Numbers run upwards from 1, and a revoked one is not reused until the counter wraps. After
    // the wrap, 0 and cookies still in use are skipped.
    DWORD cookie = next_++;
    while (cookie == 0 || entries_.count(cookie)) cookie = next_++;
    // The entry takes over the reference QueryInterface added; revocation releases it.
    entries_[cookie] = static_cast<IUnknown*>(itf);
    *pdwCookie = cookie;
    return S_OK;
  }

  HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    IUnknown* kept = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      kept = it->second;
      entries_.erase(it);
    }
    kept->Release();  // outside the lock: the object's destruction may use the table
    return S_OK;
  }

  HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    IUnknown* kept = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      kept = it->second;
      kept->AddRef();  // so that a concurrent revocation cannot free it under us
    }
    const HRESULT hr = kept->QueryInterface(riid, ppv);
    kept->Release();
    return hr;
  }

 private:
  qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "global interface table"};
  std::map<DWORD, IUnknown*> entries_;
  DWORD next_ = 1;
};

}  // namespace

IGlobalInterfaceTable& GlobalTable() {
  // Built on the first call; the language makes that initialisation thread-safe, so all callers
  // get the same table.
  static GlobalInterfaceTable table;
  return table;
}

}  // namespace qv::com::detail
