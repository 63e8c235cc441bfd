/*
 * Answers two questions for the parameter code, one by reading a component's flow test column and
 * one by asking the project's permissions about TEST.
 */
#include "client/entities/business_components/component_parameters/flow_checks.h"

#include "client/core/permissions/group_gates.h"
#include "client/core/project/customization_service.h"
#include "client/core/project/project_data.h"
#include "client/entities/business_components/component_parameters/param_rules.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

// A null item or a failed read is returned as a failure with flow still false, so callers must
// check the result first.
HRESULT StandsForFlow(IDispatch* item, bool* flow) {
  *flow = false;
  CComPtr<IBaseField> component;
  HRESULT hr = S_OK;
  if (!item || FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&component)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  VARIANT test;
  VariantInit(&test);
  BSTR column = SysAllocString(u"CO_FLCA_FLOW_TEST_ID");
  hr = component->get_Field(column, &test);
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  *flow = HoldsValue(test);
  VariantClear(&test);
  return S_OK;
}

// A failed lookup at any stage, or a check result other than exactly S_OK, counts as no grant.
bool MayChangeTests(const CRemApiLinkXPtr& link) {
  RefPtr<CProjectData> project;
  std::shared_ptr<ICustomizationPermissions> permissions;
  return SUCCEEDED(FindProjectDataOfSession(link, project)) && project &&
         SUCCEEDED(project->GetPermissions(link, permissions)) && permissions &&
         permissions->CheckCanModifyItem(CBstr(u"TEST")) == S_OK;
}
