#include "client/framework/filter_objects/project_filter.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/framework/filter_objects/filter.h"
#include "client/framework/filters/project_filter_fields.h"

HRESULT ProjectFilterFieldsOf(const CRemApiLinkXPtr& link, std::shared_ptr<IFilterFields>& fields) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  if (!project) return E_UNEXPECTED;
  std::shared_ptr<CSystemFields> metadata = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link));
  if (!metadata) return CLASS_E_CLASSNOTAVAILABLE;
  // Without customization a filter knows no user groups; it still filters.
  std::shared_ptr<ICustomizationService> customization;
  if (FAILED(project->GetCustomizationService(link, customization))) customization.reset();
  // Conditions are converted leniently: no list check, not strict, the
  // field's own root. The link is the metadata's, so that the filter keeps
  // no connection of its own alive.
  fields = std::make_shared<ProjectFilterFields>(
      std::move(metadata), std::move(customization),
      [](CSystemFields& m, const CBstr& column, VARIANT& value, CBstr& text) {
        return ConvertValueToText(m, column, &value, text, false, -1, m.Link(), false);
      });
  return S_OK;
}

HRESULT CreateProjectFilter(const CRemApiLinkXPtr& link, IDispatch** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  std::shared_ptr<IFilterFields> fields;
  HRESULT hr = ProjectFilterFieldsOf(link, fields);
  if (FAILED(hr)) return hr;
  CComObject<CFilter>* made = nullptr;
  if (FAILED(hr = CComObject<CFilter>::CreateInstance(&made))) return hr;
  made->AddRef();
  made->Core().Initialize(nullptr, CBstr(), std::move(fields));
  *filter = static_cast<XMultiDualImpl*>(made);
  return S_OK;
}

void InstallFilterCreators() {
  RegisterConnectionObjectCreator(u"CFilter", [](const CConnectionObjectArgs& args, IDispatch** object) {
    return CreateProjectFilter(args.link, object);
  });
}
