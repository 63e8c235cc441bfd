// Whether a module of the project is visible to the connected user.
#include "client/core/connection/connection.h"
#include "client/core/permissions/permission_mask.h"
#include "platform/automation/variant.h"

namespace {

// The group objects of a list, as ids for a mask.
class GroupObjectIds final : public IUserGroupIds {
 public:
  // Borrows both arguments and adds no reference to the list, so this object must not outlive the
  // service or the list.
  GroupObjectIds(ICustomizationService& customization, IList* groups)
      : customization_(customization), groups_(groups) {}
  HRESULT GetCount(LONG* count) override {
    *count = 0;
    return groups_ ? groups_->get_Count(count) : S_OK;
  }
  // Uses the list unchecked. GetCount reports 0 for a null list, so an item may be asked for only
  // within that count.
  HRESULT GetGroupId(LONG item, LONG* groupId) override {
    VARIANT group;
    VariantInit(&group);
    HRESULT hr = groups_->get_Item(item, &group);
    if (SUCCEEDED(hr)) {
      hr = group.vt == VT_DISPATCH && group.pdispVal ? customization_.GroupId(group.pdispVal, groupId) : E_UNEXPECTED;
    }
    VariantClear(&group);
    return hr;
  }

 private:
  ICustomizationService& customization_;
  IList* groups_;
};

}  // namespace

// Builds one mask from the ids of the module's groups and compares it with the user's own. A
// module open to groups 1 and 3 is visible to a user in 3 and 5, but not to one in 2 alone.
HRESULT CQvConnection::get_ModuleVisible(LONG ModuleId, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  std::shared_ptr<ICustomizationService> customization;
  HRESULT hr = CustomizationService(customization);
  if (FAILED(hr)) return hr;
  if (!customization) return E_POINTER;
  CComPtr<IList> groups;
  hr = customization->ModuleGroups(ModuleId, &groups);
  if (FAILED(hr)) return hr;
  GroupObjectIds ids(*customization, groups.get());
  CBstr moduleMask;
  hr = MaskFromGroupCollection(ids, moduleMask);
  if (FAILED(hr)) return hr;
  // Taken only here, as CustomizationService locks for itself; the session is looked up afresh
  // under this lock.
  auto lock = LockObject();
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorText(1021, u"Project is not connected.");
  *pVal = PermissionMasksIntersect(moduleMask, context->userSession.Get()->Group()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
