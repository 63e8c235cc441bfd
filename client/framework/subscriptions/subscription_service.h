#pragma once
// Gives every project store of the process a subscription registry,
// leaving the store's other services to the maker installed before.
#include <memory>

#include "client/core/project/project_services.h"

class CSubscriptionServiceMaker final : public IProjectServiceMaker {
 public:
  explicit CSubscriptionServiceMaker(std::shared_ptr<IProjectServiceMaker> others);

  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) override;

  HRESULT CreateCustomization(const CRemApiLinkXPtr& link,
                              std::shared_ptr<ICustomizationService>& customization) override;
  HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                             std::shared_ptr<ISystemFields>& fields) override;
  HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& manager) override;
  HRESULT CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                std::shared_ptr<IExtendedStorageObject>& storage) override;
  HRESULT CreateTestFactory(const CRemApiLinkXPtr& link, std::shared_ptr<ITestFactoryService>& factory) override;

 private:
  const std::shared_ptr<IProjectServiceMaker> others_;
};

// Installs the maker over the one the process has now.
void InstallSubscriptionRegistry();
