#pragma once
// Gives the process's extended-storage creation a real storage object,
// leaving the other project services to the maker installed before.
#include <memory>

#include "client/core/project/project_services.h"

class CExtendedStorageServiceMaker final : public IProjectServiceMaker {
 public:
  explicit CExtendedStorageServiceMaker(std::shared_ptr<IProjectServiceMaker> others);

  // A proxy over a new repository, bound to a copy of the link; saves
  // allowed, no fallback server path.
  HRESULT CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                std::shared_ptr<IExtendedStorageObject>& storage) override;

  HRESULT CreateCustomization(const CRemApiLinkXPtr& link,
                              std::shared_ptr<ICustomizationService>& customization) override;
  HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                             std::shared_ptr<ISystemFields>& fields) override;
  HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& manager) override;
  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) override;
  HRESULT CreateTestFactory(const CRemApiLinkXPtr& link, std::shared_ptr<ITestFactoryService>& factory) override;

 private:
  const std::shared_ptr<IProjectServiceMaker> others_;
};

// Installs the maker over the one the process has now.
void InstallExtendedStorage();
