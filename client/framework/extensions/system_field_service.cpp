// The field metadata and the customization's permission checks, as the
// services handed to extensions show them.
#include "client/framework/extensions/system_field_service.h"

#include <memory>
#include <vector>

#include "client/framework/fields/system_fields.h"
#include "platform/errors/com_error.h"

// Looks the project up on every call and keeps nothing between calls, so the getters answer for
// the project the link has open at that moment.
HRESULT CSystemFieldService::Metadata(std::shared_ptr<CSystemFields>& fields) const {
  RefPtr<CProjectData> project;
  if (const HRESULT hr = ProjectData(project); FAILED(hr)) return hr;
  try {
    // The cast gives null for metadata of another class, which the last line reports as
    // CLASS_E_CLASSNOTAVAILABLE. After S_OK the getters can therefore use the pointer without
    // testing it.
    fields = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link_));
  } catch (const qv::ComError& error) {
    // Turns the exception into an error result, so that a failed load of the metadata does not
    // leave a COM method as a C++ exception.
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
  return fields ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

// The string handed out is a new allocation that the caller has to free; the slot stays null when
// the metadata cannot be had.
HRESULT CSystemFieldService::get_FieldProperty(BSTR FieldName, BSTR PropName, BSTR* PropValue) {
  if (!PropValue) return E_POINTER;
  *PropValue = nullptr;
  std::shared_ptr<CSystemFields> fields;
  if (const HRESULT hr = Metadata(fields); FAILED(hr)) return hr;
  *PropValue = fields->GetFieldProperty(CBstr(FieldName), CBstr(PropName)).AllocSysString();
  return S_OK;
}

HRESULT CSystemFieldService::get_FieldRoot(BSTR FieldName, IDispatch** pRoot) {
  if (!pRoot) return E_POINTER;
  *pRoot = nullptr;
  std::shared_ptr<CSystemFields> fields;
  if (const HRESULT hr = Metadata(fields); FAILED(hr)) return hr;
  return fields->GetFieldRoot(CBstr(FieldName), link_, pRoot);
}

HRESULT CSystemFieldService::get_FieldList(BSTR Filter, BSTR* DelimitedFieldList) {
  if (!DelimitedFieldList) return E_POINTER;
  *DelimitedFieldList = nullptr;
  std::shared_ptr<CSystemFields> fields;
  if (const HRESULT hr = Metadata(fields); FAILED(hr)) return hr;
  std::vector<CBstr> names;
  fields->GetTableFields(CBstr(Filter), names);
  std::u16string joined;
  for (const CBstr& name : names) {
    // The test looks at the text so far, not at the position: "A" and "B" give "A;B", with no
    // separator at either end. Without names the text stays empty and the call still succeeds.
    if (!joined.empty()) joined += u';';
    joined += name.View();
  }
  *DelimitedFieldList = CBstr(std::move(joined)).AllocSysString();
  return S_OK;
}

HRESULT CCustomizationPermissionService::Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) const {
  RefPtr<CProjectData> project;
  HRESULT hr = ProjectData(project);
  if (FAILED(hr)) return hr;
  hr = project->GetPermissions(link_, permissions);
  // A success without an object is made an error, so that the callers need to check only the
  // result before they use the pointer.
  if (SUCCEEDED(hr) && !permissions) hr = CLASS_E_CLASSNOTAVAILABLE;
  return hr;
}

// The verdict is the result itself: what the permission check answers goes back unchanged, beside
// the errors of reaching it.
HRESULT CCustomizationPermissionService::VerifyAddItem(BSTR TableName) {
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (const HRESULT hr = Permissions(permissions); FAILED(hr)) return hr;
  return permissions->CheckCanAddItem(CBstr(TableName));
}

HRESULT CCustomizationPermissionService::VerifyRemoveItem(IBaseField* pBaseField, BSTR TableName) {
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (const HRESULT hr = Permissions(permissions); FAILED(hr)) return hr;
  // The item goes along: where only an item's owner may delete it, the
  // table alone cannot answer, as the factories' and entities' checks know.
  return permissions->CheckCanRemoveItemOf(pBaseField, CBstr(TableName));
}

HRESULT CCustomizationPermissionService::get_FieldOwner(IBaseField* pBaseField, BSTR* Owner) {
  if (!Owner) return E_POINTER;
  *Owner = nullptr;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (const HRESULT hr = Permissions(permissions); FAILED(hr)) return hr;
  // GetOwner writes into a local string; the caller receives a separate copy to free.
  CBstr owner;
  const HRESULT hr = permissions->GetOwner(pBaseField, owner);
  *Owner = owner.AllocSysString();
  return hr;
}

// The answer is 0 until the permission object writes one, so it stays 0 when the permissions
// cannot be had. Field and Group go on as the variants they came in.
HRESULT CCustomizationPermissionService::get_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                            VARIANT_BOOL, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (const HRESULT hr = Permissions(permissions); FAILED(hr)) return hr;
  return permissions->CanModifyField(CBstr(EntityName), Field, Group, pVal);
}
