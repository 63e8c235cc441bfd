/*
 * Puts the automation face on a component folder: get_Path and the two factory getters check the
 * out pointer, then pass the call to the inner entity, or answer kNotAttached when there is none.
 * Refresh also clears the project's caches for the folder table.
 */
#include "client/entities/business_components/component_folders/component_folder.h"

#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "platform/com/marshal.h"

HRESULT CComponentFolder::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_);
}

HRESULT CComponentFolder::get_ComponentFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ComponentFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetComponentFactory(pVal);
}

HRESULT CComponentFolder::get_ComponentFolderFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ComponentFolderFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFolderFactory(pVal);
}

HRESULT CComponentFolder::get_Path(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_Path", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  const HRESULT hr = InnerEntity()->GetPath(path);
  // The caller gets its own copy of the path and has to free it; on failure *pVal stays null.
  if (SUCCEEDED(hr)) *pVal = path.AllocSysString();
  return hr;
}

HRESULT CComponentFolder::get_History(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CComponentFolder::get_Attachments(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CComponentFolder::Refresh() {
  const HRESULT hr = Base::Refresh();
  if (InnerEntity()) {
    RefPtr<CProjectData> project;
    if (SUCCEEDED(FindProjectDataOfSession(ServerLink(), project)) && project) {
      // The bits add up to 7. Removing folders in CComponentFolderFactory clears 2 and 4 alone, so
      // bit 1 is what a refresh adds.
      constexpr LONG kAllCaches = 1 | 2 | 4;
      project->ClearCaches(ServerLink().LinkId(), CBstr(u"COMPONENT_FOLDER"), kAllCaches);
    }
  }
  return hr;
}
