/*
 * Translates between permission masks, lists of group objects and single group ids, with the
 * project's customization or a lookup supplying the groups. One direction expands a mask to ids
 * and collects the object of each; the other wraps a group list as numbered ids, from which the
 * mask code builds a text. Automation arguments are reduced to an id that the customization
 * vouches for. Throws in the list building and the argument handling become error 5000.
 */
#include "client/core/permissions/group_list.h"

#include <vector>

#include "client/core/project/customization_service.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kUnexpected = 5000;

// A number names a group only when the project has a group of that id: a
// mask grows to the digit of the group it is given, so an id no group has
// would size it as far as the caller likes.
HRESULT KnownGroup(LONG id, ICustomizationService& customization, LONG* groupId) {
  CComPtr<IDispatch> found;
  // Only S_OK together with an object counts: S_FALSE, or S_OK with a null object, is refused too,
  // and groupId is then left as it was.
  if (customization.GroupById(id, &found) != S_OK || !found) return E_INVALIDARG;
  *groupId = id;
  return S_OK;
}

}  // namespace

HRESULT MakeGroupList(const CBstr& mask, IUserGroupLookup& groups, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    CComPtr<IList> result;
    HRESULT hr = CVariantList::CreateList(&result);
    if (FAILED(hr)) return hr;
    std::vector<LONG> ids;
    PermissionMaskToGroupList(mask, ids);
    for (LONG id : ids) {
      IDispatch* group = nullptr;
      // A group the lookup does not know is left out without failing the list. A reference that
      // came with a code other than S_OK still has to be released.
      if (groups.FindGroup(id, &group) != S_OK || !group) {
        if (group) group->Release();
        continue;
      }
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = group;  // the VARIANT owns the lookup's reference
      hr = result->Add(item);
      // Cleared before hr is examined, so the lookup's reference is given back after a failed Add
      // as well.
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    *list = result.Detach();
    return S_OK;
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
}

HRESULT CGroupListIds::GetCount(LONG* count) {
  if (!groups_) return E_POINTER;
  return groups_->get_Count(count);
}

HRESULT CGroupListIds::GetGroupId(LONG item, LONG* groupId) {
  VARIANT group;
  VariantInit(&group);
  // GetCount must have succeeded first, since that is where a null list is turned away;
  // MaskFromGroupCollection keeps this order.
  HRESULT hr = groups_->get_Item(item, &group);
  if (SUCCEEDED(hr)) {
    hr = group.vt == VT_DISPATCH && group.pdispVal ? customization_.GroupId(group.pdispVal, groupId) : E_INVALIDARG;
  }
  VariantClear(&group);
  return hr;
}

CBstr GroupCollectionMaskOf(ICustomizationService& customization) {
  CComPtr<IList> groups;
  if (FAILED(customization.Groups(&groups)) || !groups) return CBstr(u"0");
  // The adapter only borrows the list pointer; groups holds the reference until the mask is built.
  CGroupListIds ids(groups.get(), customization);
  CBstr mask;
  const HRESULT hr = MaskFromGroupCollection(ids, mask);
  return FAILED(hr) ? CBstr(static_cast<LONG>(hr)) : mask;
}

HRESULT ResolveGroupArgument(const VARIANT& group, ICustomizationService& customization, LONG* groupId) {
  if (!groupId) return E_POINTER;
  try {
    const VARIANT* value = &group;
    // One level of reference to a VARIANT is unwrapped. If the inner value is again such a
    // reference, removing VT_BYREF below leaves VT_VARIANT, which the default case refuses.
    if (value->vt == (VT_VARIANT | VT_BYREF)) {
      if (!value->pvarVal) return E_INVALIDARG;
      value = value->pvarVal;
    }
    const bool byRef = (value->vt & VT_BYREF) != 0;
    switch (value->vt & ~VT_BYREF) {
      case VT_I2:
        if (byRef && !value->piVal) return E_INVALIDARG;
        return KnownGroup(byRef ? *value->piVal : value->iVal, customization, groupId);
      case VT_I4:
        if (byRef && !value->plVal) return E_INVALIDARG;
        return KnownGroup(byRef ? *value->plVal : value->lVal, customization, groupId);
      case VT_BSTR: {
        const BSTR name = byRef ? (value->pbstrVal ? *value->pbstrVal : nullptr) : value->bstrVal;
        CComPtr<IDispatch> found;
        const HRESULT hr = customization.GroupByName(CBstr(name), &found);
        if (FAILED(hr)) return hr;
        if (!found) return E_INVALIDARG;
        return customization.GroupId(found.get(), groupId);
      }
      case VT_DISPATCH: {
        IDispatch* object = byRef ? (value->ppdispVal ? *value->ppdispVal : nullptr) : value->pdispVal;
        if (!object) return E_INVALIDARG;
        return customization.GroupId(object, groupId);
      }
      default:
        return E_INVALIDARG;
    }
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
}
