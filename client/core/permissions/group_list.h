#pragma once
// User groups: the groups of a permission mask as a value list of group
// objects, the mask of a list of group objects, and the group an
// automation argument names.
#include "client/core/text/cbstr.h"
#include "client/core/permissions/permission_mask.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

class ICustomizationService;

// What a group list needs from the customization of a project.
class IUserGroupLookup {
 public:
  virtual ~IUserGroupLookup() = default;
  // S_OK with a new reference to the group's object; anything else for a
  // group the customization does not know.
  virtual HRESULT FindGroup(LONG groupId, IDispatch** group) = 0;
};

// A new value list with the object of every group set in the mask that the
// lookup knows, in ascending id order. Error 5000 when the lookup throws.
HRESULT MakeGroupList(const CBstr& mask, IUserGroupLookup& groups, IList** list);

// The ids of a list of group objects, as the customization gives them. An
// item that is no object gives E_INVALIDARG.
class CGroupListIds final : public IUserGroupIds {
 public:
  CGroupListIds(IList* groups, ICustomizationService& customization) : groups_(groups), customization_(customization) {}
  HRESULT GetCount(LONG* count) override;
  HRESULT GetGroupId(LONG item, LONG* groupId) override;

 private:
  IList* groups_;
  ICustomizationService& customization_;
};

// The mask of the customization's whole user-group collection: "0" when it
// cannot give the collection, the decimal text of the failure code when
// the mask cannot be built.
CBstr GroupCollectionMaskOf(ICustomizationService& customization);

// The group id an argument names: a group name (text), a group object, or
// a 16- or 32-bit id of a group the customization has; by reference too.
// E_INVALIDARG for anything else, a null object, an unknown name or an id
// no group has; error 5000 when the customization throws.
HRESULT ResolveGroupArgument(const VARIANT& group, ICustomizationService& customization, LONG* groupId);
