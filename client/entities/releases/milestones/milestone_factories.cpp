/*
 * Makes the three planning factory classes available by name and finds the tables that the
 * customization marks as content. Registration ties each class to a string, and owners later ask
 * for a factory by that string, as CMilestone does for its scope items. The table query goes from
 * the factory's project to the customization service and on to its internal interface, and stops
 * at the first step that fails.
 */
#include "client/entities/releases/milestones/milestone_factories.h"

#include <memory>

#include "client/core/project/customization_service.h"
#include "client/core/project/project_data.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/idl/customization.h"
#include "platform/com/com_ptr.h"

HRESULT CScopeItemFactory::get_SupportsKDWContentEntitiesTables(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_SupportsKDWContentEntitiesTables", this);
  // Tested before the lock is taken. The out pointer is cleared straight after, so a failure
  // further down leaves the caller with null instead of a stale pointer.
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const ScopedLock guard(this);
    const RefPtr<CProjectData> project = Project();
    if (!project) return E_FAIL;
    std::shared_ptr<ICustomizationService> customization;
    HRESULT hr = project->GetCustomizationService(Link(), customization);
    if (FAILED(hr)) return hr;
    if (!customization) return E_FAIL;
    CComPtr<IDispatch> object;
    if (FAILED(hr = customization->QueryDispatch(&object))) return hr;
    CComPtr<ICustomizationSupportedEntitiesInternal> supported;
    // When object is null the query is skipped and hr still holds the earlier success, which is
    // why the return below turns a success code into E_FAIL.
    if (!object || FAILED(hr = object->QueryInterface(ICustomizationSupportedEntitiesInternal::kIid,
                                                      reinterpret_cast<void**>(&supported)))) {
      return FAILED(hr) ? hr : E_FAIL;
    }
    BSTR column = SysAllocString(u"SUPPORTS_KDW_CONTENT");
    BSTR yes = SysAllocString(u"Y");
    VARIANT tables;
    VariantInit(&tables);
    hr = supported->GetTablesWithProperty(column, yes, &tables);
    SysFreeString(column);
    SysFreeString(yes);
    if (SUCCEEDED(hr)) {
      // QueryInterface takes a reference of its own for the caller, so clearing the VARIANT
      // afterwards does not end the list's life.
      hr = tables.vt == VT_DISPATCH && tables.pdispVal
               ? tables.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(pVal))
               : E_FAIL;
    }
    VariantClear(&tables);
    return hr;
  } catch (...) {
    // An exception must not cross the automation interface, so it is reported as an error code.
    return Fail(5000, u"Unknown error");
  }
}

void RegisterMilestoneFactories() {
  InstallKeyedFactory<CMilestoneFactory>(u"CMilestoneFactory");
  InstallKeyedFactory<CScopeItemFactory>(u"CScopeItemFactory");
  InstallKeyedFactory<CMilestoneScopeItemFactory>(u"CMilestoneScopeItemFactory");
}

void UnregisterMilestoneFactories() {
  for (const char16_t* name : {u"CMilestoneFactory", u"CScopeItemFactory", u"CMilestoneScopeItemFactory"}) {
    RemoveKeyedFactory(name);
  }
}
