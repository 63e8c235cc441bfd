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

CExtendedStorageServiceMaker::CExtendedStorageServiceMaker(std::shared_ptr<IProjectServiceMaker> others)
    : others_(std::move(others)) {}

HRESULT CExtendedStorageServiceMaker::CreateExtendedStorage(IUnknown*, const CRemApiLinkXPtr& link,
                                                            std::shared_ptr<IExtendedStorageObject>& storage) {
  try {
    storage = std::make_shared<CStorageObject>(CExtendedStorageProxy::Create(link, true, std::u16string()));
    return S_OK;
  } catch (const qv::ComError& error) {
    return error.Error();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CExtendedStorageServiceMaker::CreateCustomization(const CRemApiLinkXPtr& link,
                                                          std::shared_ptr<ICustomizationService>& customization) {
  return others_->CreateCustomization(link, customization);
}

HRESULT CExtendedStorageServiceMaker::CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                                                         std::shared_ptr<ISystemFields>& fields) {
  return others_->CreateSystemFields(link, project, fields);
}

HRESULT CExtendedStorageServiceMaker::CreateAlertManager(const CRemApiLinkXPtr& link,
                                                         std::shared_ptr<IAlertManagerService>& manager) {
  return others_->CreateAlertManager(link, manager);
}

HRESULT CExtendedStorageServiceMaker::CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) {
  return others_->CreateSubscriptionRegistry(registry);
}

HRESULT CExtendedStorageServiceMaker::CreateTestFactory(const CRemApiLinkXPtr& link,
                                                        std::shared_ptr<ITestFactoryService>& factory) {
  return others_->CreateTestFactory(link, factory);
}

void InstallExtendedStorage() {
  InstallProjectServiceMaker(std::make_shared<CExtendedStorageServiceMaker>(ProjectServiceMaker()));
}
