// The version faces of an entity: the version-control object bound to it
// and the version-control subsystem's version-data object, for an entity
// whose project keeps versions.
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/version_control/version_control.h"
#include "client/framework/version_control/version_data_maker.h"
#include "client/idl/versions.h"
#include "platform/com/com_ptr.h"

namespace {

// A null project counts as one without version control, so callers need no check of their own.
bool ProjectHasVersionControl(const RefPtr<CProjectData>& project) { return project && project->VCS; }

}  // namespace

// The result is cleared before anything can fail, so S_FALSE, the answer for a project without
// version control, comes with a null object.
HRESULT CQvBaseField::get_VC(const std::shared_ptr<CQvBaseField>& self, const CBstr& keyText, IDispatch** vc,
                             const CRemApiLinkXPtr& link) {
  if (!vc) return E_POINTER;
  *vc = nullptr;
  RefPtr<CProjectData> project;
  {
    // Only the project reference is taken under the lock; the object is then created with the lock
    // let go, and the local reference keeps the project alive meanwhile.
    const qv::sys::CriticalSectionLock guard(lock_);
    project = project_;
  }
  if (!ProjectHasVersionControl(project)) return S_FALSE;
  return CVersionControl::Create(VersionControlBinding{self, keyText, link}, vc);
}

HRESULT CQvBaseField::get_VersionData(const std::shared_ptr<CQvBaseField>& self, const CBstr& keyText,
                                      IDispatch** data, const CRemApiLinkXPtr& link) {
  if (!data) return E_POINTER;
  *data = nullptr;
  RefPtr<CProjectData> project;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    project = project_;
  }
  if (!ProjectHasVersionControl(project)) return S_FALSE;
  return CreateVersionData(self, keyText, link, data);
}

HRESULT CQvBaseField::get_VersionNumber(const std::shared_ptr<CQvBaseField>& self, const CBstr& keyText,
                                        LONG* number, const CRemApiLinkXPtr& link) {
  if (!number) return E_POINTER;
  *number = 0;
  CComPtr<IDispatch> object;
  HRESULT hr = get_VersionData(self, keyText, &object, link);
  // Compared with S_OK and not tested by FAILED: S_FALSE is a success code but leaves object null,
  // and the QueryInterface call below would dereference it. The caller then gets S_FALSE and the
  // number 0.
  if (hr != S_OK) return hr;
  CComPtr<IVersionData> data;
  if (FAILED(hr = object->QueryInterface(IVersionData::kIid, reinterpret_cast<void**>(&data)))) return hr;
  return data->get_VersionNumber(number);
}

// The answer depends on the project alone: true with S_OK when it keeps versions, false with
// S_FALSE otherwise.
HRESULT CQvBaseField::get_IsViewOnly(VARIANT_BOOL* viewOnly) {
  if (!viewOnly) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  const bool versioned = ProjectHasVersionControl(project_);
  *viewOnly = versioned ? VARIANT_TRUE : VARIANT_FALSE;
  return versioned ? S_OK : S_FALSE;
}
