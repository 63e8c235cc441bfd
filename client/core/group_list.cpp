/*
 * Expands a permission mask into group ids, looks each one up and gathers the objects in a new
 * list. The caller's pointer stays null until the list is complete, so a failure hands out no
 * partial list.
 */
#include "client/core/group_list.h"

#include <vector>

#include "client/core/global_errors.h"
#include "client/core/permission_mask.h"
#include "client/core/variant_list.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kUnexpected = 5000;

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
      if (groups.FindGroup(id, &group) != S_OK || !group) {
        // A lookup may hand over an object along with a code other than S_OK; its reference is
        // given back before the group is skipped.
        if (group) group->Release();
        continue;
      }
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = group;  // the VARIANT owns the lookup's reference
      hr = result->Add(item);
      // Clearing before the check releases the lookup's reference even when Add failed.
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    *list = result.Detach();
    return S_OK;
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
}
