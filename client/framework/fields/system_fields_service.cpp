#include "client/framework/fields/system_fields_service.h"

#include "client/core/project/project_data.h"
#include "client/framework/fields/customization_field_rows.h"
#include "client/framework/fields/system_fields.h"
#include "platform/errors/com_error.h"

CSystemFieldsServiceMaker::CSystemFieldsServiceMaker(std::shared_ptr<IProjectServiceMaker> others)
    : others_(std::move(others)) {}

HRESULT CSystemFieldsServiceMaker::CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                                                      std::shared_ptr<ISystemFields>& fields) {
  std::shared_ptr<ICustomizationService> customization;
  HRESULT hr = project.GetCustomizationService(link, customization);
  if (FAILED(hr)) return hr;
  auto* source = dynamic_cast<ICustomizationFieldRows*>(customization.get());
  if (!source) return CLASS_E_CLASSNOTAVAILABLE;
  std::vector<CSystemFields::Row> rows;
  hr = source->ReadSystemFieldRows(rows);
  if (FAILED(hr)) throw qv::ComError(hr);
  fields = std::make_shared<CSystemFields>(link, project.SubjectId, rows);
  return S_OK;
}

HRESULT CSystemFieldsServiceMaker::CreateCustomization(const CRemApiLinkXPtr& link,
                                                       std::shared_ptr<ICustomizationService>& customization) {
  return others_->CreateCustomization(link, customization);
}

HRESULT CSystemFieldsServiceMaker::CreateAlertManager(const CRemApiLinkXPtr& link,
                                                      std::shared_ptr<IAlertManagerService>& manager) {
  return others_->CreateAlertManager(link, manager);
}

HRESULT CSystemFieldsServiceMaker::CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) {
  return others_->CreateSubscriptionRegistry(registry);
}

HRESULT CSystemFieldsServiceMaker::CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                                         std::shared_ptr<IExtendedStorageObject>& storage) {
  return others_->CreateExtendedStorage(owner, link, storage);
}

HRESULT CSystemFieldsServiceMaker::CreateTestFactory(const CRemApiLinkXPtr& link,
                                                     std::shared_ptr<ITestFactoryService>& factory) {
  return others_->CreateTestFactory(link, factory);
}

void InstallSystemFields() {
  InstallProjectServiceMaker(std::make_shared<CSystemFieldsServiceMaker>(ProjectServiceMaker()));
}
