#include "client/entities/customization/customization_maker.h"

#include "client/entities/customization/customization_service.h"

namespace qv::customization {

CCustomizationServiceMaker::CCustomizationServiceMaker(std::shared_ptr<IProjectServiceMaker> others)
    : others_(std::move(others)) {}

HRESULT CCustomizationServiceMaker::CreateCustomization(const CRemApiLinkXPtr& link,
                                                        std::shared_ptr<ICustomizationService>& customization) {
  return CCustomizationService::Create(link, customization);
}

HRESULT CCustomizationServiceMaker::CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                                                       std::shared_ptr<ISystemFields>& fields) {
  return others_->CreateSystemFields(link, project, fields);
}

HRESULT CCustomizationServiceMaker::CreateAlertManager(const CRemApiLinkXPtr& link,
                                                       std::shared_ptr<IAlertManagerService>& manager) {
  return others_->CreateAlertManager(link, manager);
}

HRESULT CCustomizationServiceMaker::CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) {
  return others_->CreateSubscriptionRegistry(registry);
}

HRESULT CCustomizationServiceMaker::CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                                          std::shared_ptr<IExtendedStorageObject>& storage) {
  return others_->CreateExtendedStorage(owner, link, storage);
}

HRESULT CCustomizationServiceMaker::CreateTestFactory(const CRemApiLinkXPtr& link,
                                                      std::shared_ptr<ITestFactoryService>& factory) {
  return others_->CreateTestFactory(link, factory);
}

void InstallCustomization() {
  InstallProjectServiceMaker(std::make_shared<CCustomizationServiceMaker>(ProjectServiceMaker()));
}

}  // namespace qv::customization
