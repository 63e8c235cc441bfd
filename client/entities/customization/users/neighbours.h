#pragma once
// How a user, a group and their collections reach one another: through
// the customization that made them. None of these is called while a
// section's or an item's lock is held.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "client/idl/customization_users.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {

class CCustomizationUsersGroups;

// The groups section; null when the customization or the section is gone.
std::shared_ptr<CCustomizationUsersGroups> GroupsOf(const std::weak_ptr<CCustomization>& owner);
// The users collection, after its background load (its gate); 5200 "Users
// are not initialized." without one.
HRESULT UsersOf(const std::weak_ptr<CCustomization>& owner, CComPtr<ICustomizationUsers3>& users);
// The group an argument names: a name (text), a group object or a 16- or
// 32-bit ID, by reference too. E_INVALIDARG when it names no group.
HRESULT ResolveGroupId(const std::weak_ptr<CCustomization>& owner, const VARIANT& group, LONG* id);
// The name of a group an ID stands for; empty when there is none.
CBstr GroupNameOf(const std::weak_ptr<CCustomization>& owner, LONG id);

// The texts of the section's message table the users and groups share.
inline constexpr LONG kUnexpected = 5000;
inline constexpr UINT kUnexpectedEmptyParameter = 236;
inline constexpr LONG kNoPermission = 1300;
inline constexpr UINT kNoPermissionMessage = 265;
inline constexpr LONG kInvalidParam = 5100;
inline constexpr LONG kInvalidRequest = 5210;
inline constexpr LONG kObjectDeleted = 6002;
inline constexpr LONG kGenError = 1002;
// "Trying to modify permissions of a temporary group. ..."
inline constexpr UINT kTemporaryGroupMessage = 360;

}  // namespace qv::customization
