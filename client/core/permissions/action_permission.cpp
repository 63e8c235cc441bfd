/*
 * Answers whether a user may perform an action or modify a field, from the groups the user belongs
 * to. get_ActionEnabled and CanModifyFieldNotOwnerOnly ask about the session's user, reached
 * through link_; get_ActionPermissionType asks about a named user, through owner_. Initialize
 * supplies both pointers, so it has to come before the questions.
 */
#include "client/core/permissions/action_permission.h"

#include <memory>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/group_list.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/project/project_data.h"
#include "client/idl/entity_base.h"

namespace {

constexpr LONG kUnexpected = 5000;

// The VARIANT a by-reference VARIANT points at, else the VARIANT itself.
const VARIANT& Deref(const VARIANT& value) {
  return value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal ? *value.pvarVal : value;
}

bool IsText(const VARIANT& value) { return value.vt == VT_BSTR || value.vt == (VT_BSTR | VT_BYREF); }

// Used by the catch blocks of the two getters: a C++ exception must not cross a COM call, so it
// leaves as an error HRESULT.
HRESULT Unexpected() { return Global::MakeQvError(kUnexpected, CLSID_ActionPermission, IID_IActionPermission); }

}  // namespace

void CActionPermission::Initialize(const CRemApiLinkXPtr& link, IActionPermissionOwner* owner, IUnknown* connection) {
  link_ = link;
  owner_ = owner;
  connection_ = connection;
}

// A text target is itself taken as the owner's name; for an entity object the permissions are
// asked. A target of another type, such as VT_EMPTY, gives S_FALSE: no owner is known, and
// get_ActionEnabled then leaves out its owner rule.
HRESULT CActionPermission::TargetOwner(const VARIANT& target, CProjectData& data, CBstr& owner) {
  const VARIANT& value = Deref(target);
  if (IsText(value)) {
    owner = CBstr(value);
    return S_OK;
  }
  if ((value.vt & ~VT_BYREF) != VT_DISPATCH) return S_FALSE;
  IDispatch* object = value.vt & VT_BYREF ? (value.ppdispVal ? *value.ppdispVal : nullptr) : value.pdispVal;
  CComPtr<IBaseField> entity;
  // A null object, or one that is no entity, is an error and not a target without an owner, since
  // S_FALSE would switch the owner rule off.
  if (!object || FAILED(object->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&entity))) || !entity) {
    return E_INVALIDARG;
  }
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = data.GetPermissions(link_, permissions);
  if (FAILED(hr)) return hr;
  return permissions->GetOwner(object, owner);
}

// The identity must be text and names the action. Once the pointer is checked the answer is reset,
// so each error return leaves VARIANT_FALSE behind.
HRESULT CActionPermission::get_ActionEnabled(VARIANT identity, VARIANT target, VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_FALSE;
  const VARIANT& name = Deref(identity);
  if (!IsText(name)) return E_INVALIDARG;
  try {
    const auto session = UserSessionOf(link_);
    if (!session) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, CLSID_ActionPermission, IID_IActionPermission);
    RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
    HRESULT hr = FindProjectDataOfSession(link_, data);
    if (FAILED(hr)) return hr;
    // Group 0 may do everything.
    if (PermissionMaskFirstBit(session->Group()) == 1) {
      *enabled = VARIANT_TRUE;
      return S_OK;
    }
    CBstr owner;
    hr = TargetOwner(target, *data, owner);
    if (FAILED(hr)) return hr;
    // S_FALSE also passes the FAILED test, so only S_OK says that owner was filled in. Without
    // this flag an empty owner would be compared with the user's name, and rights held through
    // owner groups would be refused.
    const bool hasOwner = hr == S_OK;

    // Asked without the store's lock: the customization may be made and
    // loaded here, and its users may still be loading in the background.
    std::shared_ptr<ICustomizationService> customization;
    hr = data->GetCustomizationService(link_, customization);
    if (FAILED(hr)) return hr;
    std::shared_ptr<ICustomizationAction> action;
    hr = customization->Action(CBstr(name), action);
    if (FAILED(hr)) return hr;
    const CBstr userName = session->UserName();
    std::shared_ptr<ICustomizationUser> user;
    hr = customization->User(userName, user);
    if (FAILED(hr)) return hr;
    CComPtr<IList> groups;
    hr = user->GroupsList(&groups);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    // A null list counts as no groups, which makes the answer no.
    if (groups) {
      hr = groups->get_Count(&count);
      if (FAILED(hr)) return hr;
    }
    VARIANT_BOOL answer = VARIANT_FALSE;
    // Items count from 1. The first group that grants the action ends the loop, but one turned
    // down by the owner rule sets answer back, so the next is still asked: with another user's
    // item, an owner group listed first gives no, and a plain permitted group after it gives yes.
    for (LONG i = 1; i <= count && answer == VARIANT_FALSE; ++i) {
      VARIANT group;
      VariantInit(&group);
      // An item that cannot be read or is no object ends the search; answer is still VARIANT_FALSE
      // here, so the caller gets a plain no with S_OK.
      if (FAILED(groups->get_Item(i, &group)) || group.vt != VT_DISPATCH) {
        VariantClear(&group);
        break;
      }
      VARIANT_BOOL permitted = VARIANT_FALSE;
      hr = action->IsGroupPermited(group, &permitted);
      if (SUCCEEDED(hr) && permitted != VARIANT_FALSE) {
        answer = VARIANT_TRUE;
        VARIANT_BOOL ownerGroup = VARIANT_FALSE;
        // A right held only through an owner group covers only the user's
        // own items.
        if (hasOwner) hr = action->IsOwnerGroup(group, &ownerGroup);
        if (SUCCEEDED(hr) && ownerGroup != VARIANT_FALSE && !userName.EqualsNoCase(owner)) answer = VARIANT_FALSE;
      }
      // Cleared before hr is tested, so that the error return releases the group as well.
      VariantClear(&group);
      if (FAILED(hr)) return hr;
    }
    *enabled = answer;
    return S_OK;
  } catch (...) {
    return Unexpected();
  }
}

// Asks once instead of group by group: the groups of the named user are combined into one mask,
// and the action judges that mask as a whole. The owner of an item plays no part here.
HRESULT CActionPermission::get_ActionPermissionType(BSTR actionName, BSTR userName, LONG* type) {
  if (!type) return E_POINTER;
  *type = NO_PERMISSION;
  if (!owner_) return E_POINTER;
  try {
    std::shared_ptr<ICustomizationService> customization;
    HRESULT hr = owner_->GetCustomization(customization);
    if (FAILED(hr)) return hr;
    if (!customization) return E_POINTER;
    std::shared_ptr<ICustomizationAction> action;
    hr = customization->Action(CBstr(actionName), action);
    if (FAILED(hr)) return hr;
    std::shared_ptr<ICustomizationUser> user;
    hr = customization->User(CBstr(userName), user);
    if (FAILED(hr)) return hr;
    CComPtr<IList> groups;
    hr = user->GroupsList(&groups);
    if (FAILED(hr)) return hr;
    // Gets a raw pointer and a reference; groups and customization are declared earlier, so they
    // outlive it.
    CGroupListIds ids(groups.get(), *customization);
    CBstr mask;
    hr = MaskFromGroupCollection(ids, mask);
    if (FAILED(hr)) return hr;
    return action->ActionPermissionType(mask, type);
  } catch (...) {
    return Unexpected();
  }
}

// Looks for one group for which CanModifyField gives something other than kFieldModifyNone. Only a
// null pointer or project data that cannot be found comes back as an error; a missing session, a
// failed lookup or an exception gives S_OK with allowed false, so callers must read allowed and
// not just the HRESULT.
HRESULT CActionPermission::CanModifyFieldNotOwnerOnly(const CBstr& entityName, const CBstr& fieldName,
                                                      bool* allowed) {
  if (!allowed) return E_POINTER;
  *allowed = false;
  RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
  const HRESULT found = FindProjectDataOfSession(link_, data);
  if (FAILED(found)) return found;
  const auto session = UserSessionOf(link_);
  if (!session) return S_OK;
  try {
    std::shared_ptr<ICustomizationService> customization;
    std::shared_ptr<ICustomizationUser> user;
    CComPtr<IList> groups;
    std::shared_ptr<ICustomizationPermissions> permissions;
    LONG count = 0;
    // The chain stops at the first failure, so each call can rely on what the ones before it
    // filled in.
    if (FAILED(data->GetCustomizationService(link_, customization)) ||
        FAILED(customization->User(session->UserName(), user)) || FAILED(user->GroupsList(&groups)) || !groups ||
        FAILED(groups->get_Count(&count)) || FAILED(data->GetPermissions(link_, permissions))) {
      return S_OK;
    }
    VARIANT field;
    VariantInit(&field);
    field.vt = VT_BSTR;
    // field owns this new string until the VariantClear after the loop; a return from inside the
    // loop would leak it.
    field.bstrVal = fieldName.AllocSysString();
    HRESULT hr = S_OK;
    // A failing CanModifyField ends the loop, while a group that cannot be read is passed over and
    // the next one is asked.
    for (LONG i = 1; i <= count && !*allowed && SUCCEEDED(hr); ++i) {
      VARIANT group;
      VariantInit(&group);
      if (SUCCEEDED(groups->get_Item(i, &group))) {
        LONG value = kFieldModifyNone;
        hr = permissions->CanModifyField(entityName, field, group, &value);
        *allowed = SUCCEEDED(hr) && value != kFieldModifyNone;
      }
      VariantClear(&group);
    }
    VariantClear(&field);
    return S_OK;
  } catch (...) {
    *allowed = false;
    return S_OK;
  }
}
