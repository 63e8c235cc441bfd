#pragma once
// Permission masks: texts of upper-case hexadecimal digits in which each bit
// stands for one user group. Digit i holds the groups 4i..4i+3, the most
// significant bit first, so group 0 is the 8 of the first digit. Digits past
// the end of a text count as "0"; "0" is the empty mask.
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

// Appends the digit-wise OR, as long as the longer mask.
void PermissionMaskOr(CBstr& result, const CBstr& a, const CBstr& b);
// Appends the digit-wise AND over the longer length; one trailing "0" digit
// is dropped when more than one digit is left.
void PermissionMaskAnd(const CBstr& a, const CBstr& b, CBstr& result);
// Bit g set for each set group g below 32 (the first 8 digits).
LONG PermissionMaskToLong(const CBstr& mask);
// Sets or clears the groups 0 up to the value's highest set bit (group 0
// alone for 0); higher groups stay as they are.
void PermissionMaskFromLong(LONG value, CBstr& mask);
// True when the mask holds a group above 31 or its low groups differ from
// the value.
bool PermissionMaskDiffersFromLong(LONG value, const CBstr& mask);
// True when a group is set in both, over the digits both masks have.
bool PermissionMasksIntersect(const CBstr& a, const CBstr& b);
// False only when both masks are exactly "0".
bool PermissionMasksNotBothZero(const CBstr& a, const CBstr& b);
// 1 when group 0 is set.
int PermissionMaskFirstBit(const CBstr& mask);
bool IsGroupInPermissionMask(const CBstr& mask, LONG groupId);
// Appends the set group ids in ascending order.
void PermissionMaskToGroupList(const CBstr& mask, std::vector<LONG>& groupIds);
// Sets (newValue '1') or clears (newValue '0') the group's bit; after a
// clear, trailing "0" digits go (one digit stays). True when the mask
// changed. A negative group id changes nothing.
bool ModifyPermissionForGroupInMask(CBstr& mask, LONG groupId, OLECHAR newValue);

// The highest group id a mask built from a group collection can hold.
inline constexpr LONG kMaxMaskGroupId = 511;

// What building a mask needs from a collection of user groups.
class IUserGroupIds {
 public:
  virtual ~IUserGroupIds() = default;
  virtual HRESULT GetCount(LONG* count) = 0;
  // Items are numbered from 1.
  virtual HRESULT GetGroupId(LONG item, LONG* groupId) = 0;
};

// The mask of every group in the collection; "0" for an empty one. An item
// that fails returns its code; an id outside 0..511 gives E_INVALIDARG.
HRESULT MaskFromGroupCollection(IUserGroupIds& groups, CBstr& mask);
