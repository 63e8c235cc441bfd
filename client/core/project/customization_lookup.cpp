/*
 * Finds the project's store, then asks it for the customization; the caller's pointer is emptied
 * before either step, so a failed store lookup leaves no earlier service in it.
 */
#include "client/core/project/customization_lookup.h"

#include "client/core/project/project_data.h"
#include "client/core/project/project_map.h"

HRESULT GetCustomizationObjectByKey(const CBstr& projectKey, const CBstr& userName,
                                    std::shared_ptr<ICustomizationService>* customization) {
  if (!customization) return E_POINTER;
  customization->reset();
  RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
  const HRESULT hr = FindProjectData(projectKey, userName, data);
  if (FAILED(hr)) return hr;
  return data->GetCustomizationObject(customization);
}
