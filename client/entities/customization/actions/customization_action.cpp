/*
 * Keeps one action's two group masks, answers permission questions from them and writes the
 * changes out as a commit record. A group argument is first resolved to an id through the service,
 * and only then is the lock taken to read or change the masks. AddGroup and AddGroupAsOwnerOnly
 * move a group between the masks through MoveGroup, which sets the updated flag that AppendChange
 * looks at. Methods that need group lists copy a mask under the lock and build the list after
 * releasing it. Most interface methods that can throw hand the exception to FailCaught, so that it
 * becomes an HRESULT.
 */
#include "client/entities/customization/actions/customization_action.h"

#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_list.h"
#include "client/core/permissions/permission_mask.h"
#include "client/entities/customization/actions/group_list_text.h"
#include "client/entities/customization/caught_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

using qv::customization::ActionRow;
using qv::customization::ServiceSlot;

namespace {

constexpr LONG kGroupNotFound = 5100;
constexpr UINT kGroupNotFoundMessage = 365;

// The groups the customization knows, by id.
class CServiceGroups final : public IUserGroupLookup {
 public:
  // Keeps only a reference, so the service must outlive this object; GroupsOf holds the service in
  // a shared pointer for that time.
  explicit CServiceGroups(ICustomizationService& service) : service_(service) {}
  HRESULT FindGroup(LONG groupId, IDispatch** group) override { return service_.GroupById(groupId, group); }

 private:
  ICustomizationService& service_;
};

const VARIANT& Deref(const VARIANT& value) {
  return value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal ? *value.pvarVal : value;
}

}  // namespace

HRESULT CCustomizationAction::Create(const ActionRow& row, std::shared_ptr<ServiceSlot> service,
                                     ICustomizationAction4** action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  CComObject<CCustomizationAction>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationAction>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // The new object is not yet visible to anyone else, so its fields are filled without the lock.
  made->service_ = std::move(service);
  made->name_ = row.name;
  made->grantMask_ = row.grantMask;
  made->audit_ = row.audit;
  made->ownedTable_ = row.ownedTable;
  made->isTemplate_ = row.isTemplate;
  made->updated_ = false;
  // A row with "-" here gets the owner-only mask "0" and ignores AddGroupAsOwnerOnly; any other
  // text is taken as the mask itself.
  made->ownerSensible_ = row.ownerSensible.Str() != u"-";
  made->ownerOnlyMask_ = made->ownerSensible_ ? row.ownerSensible : CBstr(u"0");
  made->hasOwnedTable_ = !row.ownedTable.IsEmpty() && row.ownedTable.Str() != u"-";
  *action = made;
  // The raw pointer handed out carries no reference by itself; this is the caller's.
  made->AddRef();
  return S_OK;
}

HRESULT CCustomizationAction::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationAction, IID_ICustomizationAction1);
}

HRESULT CCustomizationAction::FailCaught() const {
  return qv::customization::CaughtError(CLSID_CustomizationAction, IID_ICustomizationAction1);
}

// Calls into the service, so it must run before lock_ is taken. A failure to get the service is
// returned as it is, while any failure to resolve the group becomes 5100.
HRESULT CCustomizationAction::ResolveGroup(const VARIANT& group, LONG& id) {
  std::shared_ptr<ICustomizationService> service;
  if (const HRESULT hr = service_->Get(service); FAILED(hr)) return hr;
  if (FAILED(ResolveGroupArgument(group, *service, &id))) return Fail(kGroupNotFound, kGroupNotFoundMessage);
  return S_OK;
}

// Takes the mask as an argument rather than reading a field, so that callers can pass a copy and
// let go of the lock before group names are looked up.
HRESULT CCustomizationAction::GroupsOf(const CBstr& mask, IList** list) {
  std::shared_ptr<ICustomizationService> service;
  if (const HRESULT hr = service_->Get(service); FAILED(hr)) return hr;
  CServiceGroups groups(*service);
  return MakeGroupList(mask, groups, list);
}

// The member pointers choose the direction: AddGroup moves into grantMask_ and out of
// ownerOnlyMask_, and AddGroupAsOwnerOnly does the reverse. Both masks change under one lock, so
// no reader sees the group halfway.
HRESULT CCustomizationAction::MoveGroup(const VARIANT& group, CBstr CCustomizationAction::*into,
                                        CBstr CCustomizationAction::*from) {
  LONG id = 0;
  if (const HRESULT hr = ResolveGroup(group, id); FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  // A group already in the target mask changes nothing: the other mask is left as it is and the
  // action is not marked updated.
  if (ModifyPermissionForGroupInMask(this->*into, id, u'1')) {
    ModifyPermissionForGroupInMask(this->*from, id, u'0');
    updated_ = true;
  }
  return S_OK;
}

HRESULT CCustomizationAction::IsOwnerOnlyGroup(const VARIANT& group, VARIANT_BOOL* ownerOnly) {
  if (!ownerOnly) return E_POINTER;
  *ownerOnly = VARIANT_FALSE;
  LONG id = 0;
  if (const HRESULT hr = ResolveGroup(group, id); FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  // The masks come unchecked from the row, so a group may be in both; the full grant then wins and
  // the answer is false.
  if (IsGroupInPermissionMask(ownerOnlyMask_, id) && !IsGroupInPermissionMask(grantMask_, id)) {
    *ownerOnly = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CCustomizationAction::AppendChange(CFrec& records) {
  CBstr grant;
  CBstr ownerOnly;
  bool audited = false;
  {
    // Takes one consistent copy of both masks and the audit flag, then releases the lock, because
    // building the group lists calls the service. The updated flag is only read here; clearing it
    // is left to put_Updated.
    const std::lock_guard guard(lock_);
    if (!updated_) return S_OK;
    grant = grantMask_;
    ownerOnly = ownerOnlyMask_;
    audited = audit_.Str() == u"Y";
  }
  CComPtr<IList> grantGroups;
  CComPtr<IList> ownerOnlyGroups;
  // A list that cannot be made goes as an empty text, as a group whose
  // name cannot be read does.
  GroupsOf(grant, &grantGroups);
  GroupsOf(ownerOnly, &ownerOnlyGroups);
  records.Add(u"AC_ACTION_NAME", name_);
  records.Add(u"Groups", qv::customization::GroupListText(grantGroups.get()));
  records.Add(u"OwnerOnlyGroups", qv::customization::GroupListText(ownerOnlyGroups.get()));
  // Any stored audit text other than "Y" is written as "N".
  records.Add(u"AC_IS_AUDIT", audited ? u"Y" : u"N");
  records.EndRecord();
  return S_OK;
}

// ---- ICustomizationAction1

HRESULT CCustomizationAction::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return TextOut(name_, pVal);
}

HRESULT CCustomizationAction::get_Groups(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr mask;
    {
      // Only the copy is made under the lock; GroupsOf calls the service and must run without it.
      const std::lock_guard guard(lock_);
      mask = grantMask_;
    }
    return GroupsOf(mask, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationAction::AddGroup(VARIANT group) {
  try {
    return MoveGroup(group, &CCustomizationAction::grantMask_, &CCustomizationAction::ownerOnlyMask_);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationAction::RemoveGroup(VARIANT group) {
  try {
    LONG id = 0;
    if (const HRESULT hr = ResolveGroup(group, id); FAILED(hr)) return hr;
    const std::lock_guard guard(lock_);
    // Both masks are cleared before either result is tested. Joining the two calls with || would
    // skip the second whenever the first changed something, leaving the group in the owner-only
    // mask.
    const bool fromGrant = ModifyPermissionForGroupInMask(grantMask_, id, u'0');
    const bool fromOwnerOnly = ModifyPermissionForGroupInMask(ownerOnlyMask_, id, u'0');
    if (fromGrant || fromOwnerOnly) updated_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// There is no stored owner group: reading gives null with success, and put_OwnerGroup accepts any
// object and ignores it.
HRESULT CCustomizationAction::get_OwnerGroup(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return S_OK;
}

HRESULT CCustomizationAction::put_OwnerGroup(IDispatch*) { return S_OK; }

HRESULT CCustomizationAction::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = updated_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationAction::put_Updated(VARIANT_BOOL newVal) {
  const std::lock_guard guard(lock_);
  // Sets the flag alone; the masks and audit text stay. Clearing it makes AppendChange write
  // nothing until the next change.
  updated_ = newVal != VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationAction::get_IsGroupPermited(VARIANT group, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    LONG id = 0;
    if (const HRESULT hr = ResolveGroup(group, id); FAILED(hr)) return hr;
    const std::lock_guard guard(lock_);
    // Owner-only groups count as permitted too; callers that must tell the two apart use
    // IsOwnerOnlyGroup or get_ActionPermissionType.
    if (IsGroupInPermissionMask(grantMask_, id) || IsGroupInPermissionMask(ownerOnlyMask_, id)) *pVal = VARIANT_TRUE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Answers false whatever the group is, without resolving it. The real question is answered by
// IsOwnerOnlyGroup.
HRESULT CCustomizationAction::get_IsOwnerGroup(VARIANT, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return S_OK;
}

// Accepts a user name, looked up through the service, or a user object, asked for its GroupsList
// property; both may come by reference. Anything else, a null object or an unknown name gives
// E_INVALIDARG.
HRESULT CCustomizationAction::UserGroups(const VARIANT& user, IList** groups) {
  const VARIANT& value = Deref(user);
  // Masking out VT_BYREF lets one test cover both forms; the next line then picks the pointer that
  // matches the form.
  if ((value.vt & ~VT_BYREF) == VT_BSTR) {
    const BSTR name = value.vt & VT_BYREF ? (value.pbstrVal ? *value.pbstrVal : nullptr) : value.bstrVal;
    std::shared_ptr<ICustomizationService> service;
    if (const HRESULT hr = service_->Get(service); FAILED(hr)) return hr;
    std::shared_ptr<ICustomizationUser> found;
    if (const HRESULT hr = service->User(CBstr(name), found); FAILED(hr)) return hr;
    return found ? found->GroupsList(groups) : E_INVALIDARG;
  }
  if ((value.vt & ~VT_BYREF) != VT_DISPATCH) return E_INVALIDARG;
  IDispatch* object = value.vt & VT_BYREF ? (value.ppdispVal ? *value.ppdispVal : nullptr) : value.pdispVal;
  if (!object) return E_INVALIDARG;
  // A user object of the users section: its group list, late bound.
  VARIANT list;
  VariantInit(&list);
  HRESULT hr = qv::com::GetProperty(object, u"GroupsList", &list);
  if (SUCCEEDED(hr)) {
    // QueryInterface takes a reference for the caller, so the list stays alive when the VARIANT is
    // cleared below.
    hr = list.vt == VT_DISPATCH && list.pdispVal
             ? list.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(groups))
             : E_INVALIDARG;
  }
  VariantClear(&list);
  return hr;
}

// A user is permitted as soon as one of their groups is, in either mask. A user without groups
// gets false with success.
HRESULT CCustomizationAction::get_IsUserPermited(VARIANT user, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    CComPtr<IList> groups;
    HRESULT hr = UserGroups(user, &groups);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    if (groups && FAILED(hr = groups->get_Count(&count))) return hr;
    // List items are counted from 1. The lock is not held here, because get_IsGroupPermited takes
    // it itself for each group.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT group;
      VariantInit(&group);
      hr = groups->get_Item(i, &group);
      VARIANT_BOOL permitted = VARIANT_FALSE;
      if (SUCCEEDED(hr)) hr = get_IsGroupPermited(group, &permitted);
      // Cleared before hr is tested, so the group is released on the error path as well.
      VariantClear(&group);
      if (FAILED(hr)) return hr;
      if (permitted != VARIANT_FALSE) {
        *pVal = VARIANT_TRUE;
        break;
      }
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// ---- ICustomizationAction2

HRESULT CCustomizationAction::get_AuditAction(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  // Exactly "Y": the server writes no other letter case.
  *pVal = audit_.Str() == u"Y" ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationAction::put_AuditAction(VARIANT_BOOL newVal) {
  const std::lock_guard guard(lock_);
  audit_ = CBstr(newVal != VARIANT_FALSE ? u"Y" : u"N");
  // Marks the action updated even when the audit value stays the same, unlike the group changes.
  updated_ = true;
  return S_OK;
}

// ---- ICustomizationAction3

HRESULT CCustomizationAction::get_IsTemplate(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = isTemplate_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- ICustomizationAction4

HRESULT CCustomizationAction::get_ActionPermissionType(BSTR groupMask, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const CBstr mask(groupMask);
    const std::lock_guard guard(lock_);
    // The full grant is tested first, so the stronger right wins: a user mask with one group in
    // each of the two masks gives 2, not 1. With no common group the value stays 0.
    if (PermissionMasksIntersect(mask, grantMask_)) {
      *pVal = 2;
    } else if (PermissionMasksIntersect(mask, ownerOnlyMask_)) {
      *pVal = 1;
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationAction::get_OwnerOnlyGroups(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr mask;
    {
      const std::lock_guard guard(lock_);
      mask = ownerOnlyMask_;
    }
    return GroupsOf(mask, pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Runs without lock_, since it calls other objects; ownedTable_ can be read freely because only
// Create sets it. This action's own masks and updated flag do not change.
HRESULT CCustomizationAction::SetOwnerOnlyRemoval(const VARIANT& group) {
  std::shared_ptr<ICustomizationService> service;
  if (const HRESULT hr = service_->Get(service); FAILED(hr)) return hr;
  CComPtr<IDispatch> customization;
  HRESULT hr = service->QueryDispatch(&customization);
  if (FAILED(hr)) return hr;
  // The permissions object is the permissions section's: late bound.
  VARIANT found;
  VariantInit(&found);
  if (FAILED(hr = qv::com::GetProperty(customization.get(), u"Permissions", &found))) return hr;
  CComPtr<IDispatch> permissions;
  // The smart pointer takes its own reference, so found can be cleared straight away. A property
  // that holds no object leaves permissions null and ends in E_POINTER.
  if (found.vt == VT_DISPATCH) permissions = found.pdispVal;
  VariantClear(&found);
  if (!permissions) return E_POINTER;
  VARIANT index[2];
  VariantInit(&index[0]);
  index[0].vt = VT_BSTR;
  // The table name is the first index and the group the second. Only the name is allocated here,
  // so only index[0] is cleared after the call; clearing index[1] would free the caller's value.
  index[0].bstrVal = ownedTable_.AllocSysString();
  index[1] = group;  // borrowed: the driver copies shallowly
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 2;
  hr = qv::com::PutProperty(permissions.get(), u"CanRemoveItem", value, index);
  VariantClear(&index[0]);
  return hr;
}

HRESULT CCustomizationAction::AddGroupAsOwnerOnly(VARIANT group) {
  try {
    // An action without owner-only support accepts the call and does nothing, so callers see
    // success, not an error.
    if (!ownerSensible_) return S_OK;
    if (hasOwnedTable_) {
      // Deleting a table's items: the table's removal permission says who
      // may delete only their own items; the action itself is untouched.
      if (name_.Str().find(u"ac_delete_") != std::u16string::npos) return SetOwnerOnlyRemoval(group);
      // Other actions on an owned table also report success without any change.
      return S_OK;
    }
    // With no owned table, the right is kept in this action's own masks: the group gains the
    // owner-only bit and loses the full grant.
    return MoveGroup(group, &CCustomizationAction::ownerOnlyMask_, &CCustomizationAction::grantMask_);
  } catch (...) {
    return FailCaught();
  }
}
