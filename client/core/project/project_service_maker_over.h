#pragma once
// A maker installed over the one the process had: it makes the services it
// is for and leaves every other to the maker below it, so that each
// subsystem installs only what it owns.
#include <memory>

#include "client/core/project/project_services.h"

class CProjectServiceMakerOver : public IProjectServiceMaker {
 public:
  explicit CProjectServiceMakerOver(std::shared_ptr<IProjectServiceMaker> others) : others_(std::move(others)) {}

  HRESULT CreateCustomization(const CRemApiLinkXPtr& link,
                              std::shared_ptr<ICustomizationService>& customization) override {
    return others_->CreateCustomization(link, customization);
  }
  HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                             std::shared_ptr<ISystemFields>& fields) override {
    return others_->CreateSystemFields(link, project, fields);
  }
  HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& manager) override {
    return others_->CreateAlertManager(link, manager);
  }
  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) override {
    return others_->CreateSubscriptionRegistry(registry);
  }
  HRESULT CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                std::shared_ptr<IExtendedStorageObject>& storage) override {
    return others_->CreateExtendedStorage(owner, link, storage);
  }
  HRESULT CreateTestFactory(const CRemApiLinkXPtr& link, std::shared_ptr<ITestFactoryService>& factory) override {
    return others_->CreateTestFactory(link, factory);
  }

 protected:
  IProjectServiceMaker& Others() const { return *others_; }

 private:
  const std::shared_ptr<IProjectServiceMaker> others_;
};
