/*
 * Makes extended-storage objects that put off creating their proxy until it is first needed. A new
 * object holds only the link and a root; the first path or dispatch request builds the proxy from
 * both, and later requests reach that same proxy. The root must therefore be set before either
 * path. Installing puts this maker over the one the process has at that moment, so the order of
 * installations decides which maker lies beneath.
 */
#include "client/entities/defects/repository/storage_service.h"

#include <new>
#include <string>

#include "client/core/project/extended_storage_root.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

// The face the client core sets up a new storage through. The proxy is
// made at the first path or request, so that a root given before that
// becomes its repository's fallback server path.
class CStorageObject final : public IExtendedStorageObject, public IExtendedStorageRoot {
 public:
  explicit CStorageObject(const CRemApiLinkXPtr& link) : link_(link) {}

  HRESULT SetRoot(const CBstr& root) override {
    // The proxy has already been given its root at creation, so a later one is refused instead of
    // being silently ignored.
    if (proxy_) return E_UNEXPECTED;
    root_ = root.Str();
    return S_OK;
  }
  HRESULT SetClientPath(const CBstr& path) override { return Put(path, &CExtendedStorageProxy::put_ClientPath); }
  HRESULT SetServerPath(const CBstr& path) override { return Put(path, &CExtendedStorageProxy::put_ServerPath); }
  HRESULT QueryDispatch(IDispatch** storage) override {
    if (!storage) return E_POINTER;
    *storage = nullptr;
    const HRESULT hr = Ensure();
    if (FAILED(hr)) return hr;
    *storage = static_cast<IExtendedStorage*>(proxy_.get());
    (*storage)->AddRef();
    return S_OK;
  }

 private:
  // Exceptions stop here and become result codes. When creation throws, proxy_ stays empty, so the
  // next call tries again.
  HRESULT Ensure() {
    if (proxy_) return S_OK;
    try {
      proxy_ = CExtendedStorageProxy::Create(link_, true, root_);
      return S_OK;
    } catch (const qv::ComError& error) {
      return error.Error();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT Put(const CBstr& path, HRESULT (CExtendedStorageProxy::*member)(BSTR)) {
    HRESULT hr = Ensure();
    if (FAILED(hr)) return hr;
    BSTR text = qv::AllocBstr(path.View());
    // A null BSTR stands for an empty string, so null means a failed allocation only when the path
    // has text.
    if (!text && !path.IsEmpty()) return E_OUTOFMEMORY;
    hr = (proxy_.get()->*member)(text);
    SysFreeString(text);
    return hr;
  }

  const CRemApiLinkXPtr link_;
  std::u16string root_;
  CComPtr<CComObject<CExtendedStorageProxy>> proxy_;
};

}  // namespace

HRESULT CExtendedStorageServiceMaker::CreateExtendedStorage(IUnknown*, const CRemApiLinkXPtr& link,
                                                            std::shared_ptr<IExtendedStorageObject>& storage) {
  try {
    storage = std::make_shared<CStorageObject>(link);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void InstallExtendedStorage() {
  InstallProjectServiceMaker(std::make_shared<CExtendedStorageServiceMaker>(ProjectServiceMaker()));
}
