/*
 * Fills user lists by walking the object model: first the users, then one entry per user and
 * group, built from the finished user list.
 */
#include "shared/ui/user_lists/build_lists.h"

#include "shared/ui/user_lists/late_reads.h"

namespace qv::ui {

void BuildUserList(IDispatch* connection, TUserList& users) {
  // The plain entry goes in before the connection is checked, so a failed build still leaves it in
  // the list.
  users.Clear();
  auto current = std::make_shared<TUser>();
  current->SetPlainName(kCurrentUserEntry);
  users.Add(current);
  if (!connection) throw EUserListError("No connection");
  const auto customization = ReadObject(connection, u"Customization");
  const auto section = ReadObject(customization.get(), u"Users");
  for (const auto& customizationUser : ListObjects(ReadObject(section.get(), u"Users").get())) {
    auto user = std::make_shared<TUser>();
    user->SetCustomizationUser(customizationUser.get());
    users.Add(user);
  }
}

void BuildGroupMembershipList(IDispatch* /*connection*/, const TUserList& users, TUserList& target) {
  // The target must not be the list passed as users, since it is emptied before that is read.
  target.Clear();
  for (std::size_t i = 0; i < users.Count(); ++i) {
    const TUserRef user = users.Get(i);
    if (!user->CustomizationUser()) continue;
    const auto groups = ListObjects(ReadObject(user->CustomizationUser(), u"GroupsList", true).get());
    for (std::size_t position = 0; position < groups.size(); ++position) {
      auto member = std::make_shared<TUser>();
      member->SetCustomizationUser(user->CustomizationUser());
      member->SetGroup(groups[position].get());
      // Positions count from 1: the group at index 0 gets 1.
      member->SetGroupPosition(static_cast<int>(position + 1));
      target.Add(member);
    }
  }
}

}  // namespace qv::ui
