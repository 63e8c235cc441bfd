/*
 * Gets a project's customization service, fetches field objects through it and turns a group
 * argument into an id. ProjectCustomizationOf finds the service from a section's link, and the
 * other two functions take that service as an argument. Failures travel back as HRESULTs, and only
 * an unusable numeric group is given a different error on the way.
 */
#include "client/entities/customization/permissions/project_customization.h"

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/group_list.h"
#include "client/core/project/project_data.h"
#include "client/core/values/late_calls.h"
#include <array>
#include <span>

#include "platform/com/com_ptr.h"

namespace qv::customization {
namespace {

constexpr LONG kGroupNotFound = 1480;
constexpr UINT kGroupNotFoundMessage = 427;

}  // namespace

HRESULT CustomizationFieldOf(ICustomizationService& customization, const CBstr& table, const CBstr& column,
                             IDispatch** field) {
  if (!field) return E_POINTER;
  *field = nullptr;
  CComPtr<IDispatch> object;
  HRESULT hr = customization.QueryDispatch(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> fields;
  if (FAILED(hr = LateObject(object.get(), u"Fields", {}, &fields))) return hr;
  std::array<VARIANT, 2> args{};
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = table.AllocSysString();
  args[1].vt = VT_BSTR;
  args[1].bstrVal = column.AllocSysString();
  hr = LateObject(fields.get(), u"Field", args, field);
  // Both strings belong to this function, so they are freed before hr is returned, whether or not
  // the call succeeded.
  VariantClear(&args[0]);
  VariantClear(&args[1]);
  return hr;
}

HRESULT ProjectCustomizationOf(const CCustomizationSection& section, std::shared_ptr<ICustomizationService>& service) {
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  const HRESULT hr = FindProjectDataOfSession(section.Link(), project);
  if (FAILED(hr)) return hr;
  // The search can succeed and still leave no project, which must become a failure before the
  // pointer is used.
  if (!project) return E_FAIL;
  return project->GetCustomizationObject(&service);
}

HRESULT GroupIdOf(ICustomizationService& customization, const VARIANT& group, LONG* id) {
  const HRESULT hr = ResolveGroupArgument(group, customization, id);
  if (hr != E_INVALIDARG) return hr;
  // A number names a group only when the project has it; the permissions
  // say so with their own error.
  const VARIANT& value = group.vt == (VT_VARIANT | VT_BYREF) && group.pvarVal ? *group.pvarVal : group;
  // Dropping the by-reference flag makes VT_I4 | VT_BYREF count as a number like plain VT_I4,
  // while a VT_BSTR keeps E_INVALIDARG.
  const VARTYPE type = value.vt & ~VT_BYREF;
  if (type != VT_I2 && type != VT_I4) return hr;
  return Global::MakeQvError(kGroupNotFound, kGroupNotFoundMessage, IID_NULL, IID_NULL);
}

}  // namespace qv::customization
