#include "client/entities/defects/repository/storage_service.h"

#include <new>

#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

// The face the client core sets up a new storage through.
class CStorageObject final : public IExtendedStorageObject {
 public:
  explicit CStorageObject(CComPtr<CComObject<CExtendedStorageProxy>> proxy) : proxy_(std::move(proxy)) {}

  HRESULT SetClientPath(const CBstr& path) override { return Put(path, &CExtendedStorageProxy::put_ClientPath); }
  HRESULT SetServerPath(const CBstr& path) override { return Put(path, &CExtendedStorageProxy::put_ServerPath); }
  HRESULT QueryDispatch(IDispatch** storage) override {
    if (!storage) return E_POINTER;
    *storage = static_cast<IExtendedStorage*>(proxy_.get());
    (*storage)->AddRef();
    return S_OK;
  }

 private:
  HRESULT Put(const CBstr& path, HRESULT (CExtendedStorageProxy::*member)(BSTR)) {
    BSTR text = qv::AllocBstr(path.View());
    if (!text && !path.IsEmpty()) return E_OUTOFMEMORY;
    const HRESULT hr = (proxy_.get()->*member)(text);
    SysFreeString(text);
    return hr;
  }

  CComPtr<CComObject<CExtendedStorageProxy>> proxy_;
};

}  // namespace

HRESULT CExtendedStorageServiceMaker::CreateExtendedStorage(IUnknown*, const CRemApiLinkXPtr& link, const CBstr& root,
                                                            std::shared_ptr<IExtendedStorageObject>& storage) {
  try {
    storage = std::make_shared<CStorageObject>(CExtendedStorageProxy::Create(link, true, root.Str()));
    return S_OK;
  } catch (const qv::ComError& error) {
    return error.Error();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void InstallExtendedStorage() {
  InstallProjectServiceMaker(std::make_shared<CExtendedStorageServiceMaker>(ProjectServiceMaker()));
}
