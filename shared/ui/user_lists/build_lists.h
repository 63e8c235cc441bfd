#pragma once
// The user lists the global UI context caches, built from a connection of
// the object model (read by member name).
#include "platform/automation/dispatch.h"
#include "shared/ui/user_lists/user_list.h"

namespace qv::ui {

// The plain entry every project's user list starts with.
inline constexpr char16_t kCurrentUserEntry[] = u"[CurrentUser]";

// Empties `users`, adds "[CurrentUser]", then one entry per user of the
// connection's customization (Customization.Users.Users), in order.
// Raises EUserListError when the connection cannot answer.
void BuildUserList(IDispatch* connection, TUserList& users);

// Empties `target`, then for each user of `users` and each group of its
// group list, in order, adds an entry of the same customization user with
// the group and its position in that list (from 1). Entries of no real
// user add nothing.
void BuildGroupMembershipList(IDispatch* connection, const TUserList& users, TUserList& target);

}  // namespace qv::ui
