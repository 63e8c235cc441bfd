#pragma once
// Gives every project store of the process its customization, leaving the
// store's other services to the maker installed before.
#include <memory>

#include "client/core/project/project_services.h"

namespace qv::customization {

class CCustomizationServiceMaker final : public IProjectServiceMaker {
 public:
  explicit CCustomizationServiceMaker(std::shared_ptr<IProjectServiceMaker> others);

  // Made, its sections made and its first load started; called by the
  // store under its lock.
  HRESULT CreateCustomization(const CRemApiLinkXPtr& link,
                              std::shared_ptr<ICustomizationService>& customization) override;
  HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                             std::shared_ptr<ISystemFields>& fields) override;
  HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& manager) override;
  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) override;
  HRESULT CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                std::shared_ptr<IExtendedStorageObject>& storage) override;
  HRESULT CreateTestFactory(const CRemApiLinkXPtr& link, std::shared_ptr<ITestFactoryService>& factory) override;

 private:
  const std::shared_ptr<IProjectServiceMaker> others_;
};

// Installs the maker over the one the process has now.
void InstallCustomization();

}  // namespace qv::customization
