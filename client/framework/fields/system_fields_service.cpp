/*
 * Builds a project's field metadata: the project's customization service supplies the field rows,
 * and a CSystemFields is made from them together with the link and the project's SubjectId.
 */
#include "client/framework/fields/system_fields_service.h"

#include "client/core/project/project_data.h"
#include "client/framework/fields/customization_field_rows.h"
#include "client/framework/fields/system_fields.h"
#include "platform/errors/com_error.h"

HRESULT CSystemFieldsServiceMaker::CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                                                      std::shared_ptr<ISystemFields>& fields) {
  std::shared_ptr<ICustomizationService> customization;
  HRESULT hr = project.GetCustomizationService(link, customization);
  if (FAILED(hr)) return hr;
  // The rows are reached by a cast on the same service object, so a service without that
  // interface, or a null one, stops here with fields left as it was.
  auto* source = dynamic_cast<ICustomizationFieldRows*>(customization.get());
  if (!source) return CLASS_E_CLASSNOTAVAILABLE;
  std::vector<CSystemFields::Row> rows;
  hr = source->ReadSystemFieldRows(rows);
  if (FAILED(hr)) throw qv::ComError(hr);
  fields = std::make_shared<CSystemFields>(link, project.SubjectId, rows);
  return S_OK;
}

void InstallSystemFields() {
  // ProjectServiceMaker() is read before the install, so the new maker wraps the old one and not
  // itself.
  InstallProjectServiceMaker(std::make_shared<CSystemFieldsServiceMaker>(ProjectServiceMaker()));
}
