#include "client/framework/subscriptions/subscription_service.h"

#include "client/framework/subscriptions/subscription_registry.h"

CSubscriptionServiceMaker::CSubscriptionServiceMaker(std::shared_ptr<IProjectServiceMaker> others)
    : others_(std::move(others)) {}

HRESULT CSubscriptionServiceMaker::CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) {
  registry = std::make_unique<CSubscriptionRegistry>();
  return S_OK;
}

HRESULT CSubscriptionServiceMaker::CreateCustomization(const CRemApiLinkXPtr& link,
                                                       std::shared_ptr<ICustomizationService>& customization) {
  return others_->CreateCustomization(link, customization);
}

HRESULT CSubscriptionServiceMaker::CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                                                      std::shared_ptr<ISystemFields>& fields) {
  return others_->CreateSystemFields(link, project, fields);
}

HRESULT CSubscriptionServiceMaker::CreateAlertManager(const CRemApiLinkXPtr& link,
                                                      std::shared_ptr<IAlertManagerService>& manager) {
  return others_->CreateAlertManager(link, manager);
}

HRESULT CSubscriptionServiceMaker::CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                                         std::shared_ptr<IExtendedStorageObject>& storage) {
  return others_->CreateExtendedStorage(owner, link, storage);
}

HRESULT CSubscriptionServiceMaker::CreateTestFactory(const CRemApiLinkXPtr& link,
                                                     std::shared_ptr<ITestFactoryService>& factory) {
  return others_->CreateTestFactory(link, factory);
}

void InstallSubscriptionRegistry() {
  InstallProjectServiceMaker(std::make_shared<CSubscriptionServiceMaker>(ProjectServiceMaker()));
}
