#pragma once
// Gives every project store of the process its field metadata, made from
// the rows of the project's customization, leaving the store's other
// services to the maker installed before.
#include <memory>

#include "client/core/project/project_services.h"

class CSystemFieldsServiceMaker final : public IProjectServiceMaker {
 public:
  explicit CSystemFieldsServiceMaker(std::shared_ptr<IProjectServiceMaker> others);

  // CLASS_E_CLASSNOTAVAILABLE when the project's customization cannot give
  // its field rows; a failure to read them is raised.
  HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                             std::shared_ptr<ISystemFields>& fields) override;

  HRESULT CreateCustomization(const CRemApiLinkXPtr& link,
                              std::shared_ptr<ICustomizationService>& customization) override;
  HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& manager) override;
  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) override;
  HRESULT CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                std::shared_ptr<IExtendedStorageObject>& storage) override;
  HRESULT CreateTestFactory(const CRemApiLinkXPtr& link, std::shared_ptr<ITestFactoryService>& factory) override;

 private:
  const std::shared_ptr<IProjectServiceMaker> others_;
};

// Installs the maker over the one the process has now.
void InstallSystemFields();
