#pragma once
// The user groups of a permission mask as a value list of group objects.
#include "client/core/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"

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
