/*
 * Keeps shared light users in order and looks them up by values read from the users at the time of
 * the call. Several owners can hold the same entry, so a change made through one reference shows
 * in the list as well.
 */
#include "shared/ui/user_lists/user_list.h"

#include <algorithm>

#include "platform/text/case.h"

namespace qv::ui {

TUserRef TUserList::Add(TUserRef user) { return Insert(users_.size(), std::move(user)); }

TUserRef TUserList::Insert(std::size_t index, TUserRef user) {
  if (!user) return nullptr;
  // Ids are handed out by the counter and not reused after a deletion; adding an entry again
  // overwrites its earlier id.
  user->SetId(nextId_++);
  // An index past the end is brought down to the size, which appends.
  users_.insert(users_.begin() + static_cast<std::ptrdiff_t>(std::min(index, users_.size())), user);
  return user;
}

void TUserList::Delete(std::size_t index) {
  if (index < users_.size()) users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TUserList::Clear() {
  while (!users_.empty()) users_.pop_back();
}

TUserRef TUserList::FindByName(std::u16string_view name) const {
  for (const TUserRef& user : users_) {
    if (qv::text::EqualsNoCase(user->LoginName(), name)) return user;
  }
  return nullptr;
}

bool TUserList::ContainsUser(const TUser& user) const {
  // Unlike FindByName, this comparison regards case.
  const std::u16string name = user.LoginName();
  for (const TUserRef& entry : users_) {
    if (entry->LoginName() == name) return true;
  }
  return false;
}

std::u16string TUserList::ResolveRecipients(std::u16string_view names) const {
  std::u16string result;
  if (names.empty()) return result;
  std::size_t start = 0;
  bool first = true;
  while (start <= names.size()) {
    std::size_t end = names.find(u';', start);
    if (end == std::u16string_view::npos) end = names.size();
    // A "[" in a name reads as a blank, as the stored lists always did.
    std::u16string typed(names.substr(start, end - start));
    for (char16_t& c : typed) {
      if (c == u'[') c = u' ';
    }
    if (!first) result += u';';
    first = false;
    TUserRef match;
    for (const TUserRef& user : users_) {
      const std::u16string login = user->LoginName();
      // Empty logins and e-mails are skipped, or an empty typed name would match them.
      if (!login.empty() && qv::text::EqualsNoCase(login, typed)) {
        match = user;
        break;
      }
      const std::u16string email = user->Email();
      // The e-mail must match in case. The first entry that matches either way wins, even when a
      // later one has the typed login name.
      if (!email.empty() && email == typed) {
        match = user;
        break;
      }
    }
    if (match) {
      result += match->LoginName() + u"??" + match->Email();
    } else {
      result += u" ??" + typed;
    }
    start = end + 1;
  }
  return result;
}

void TUserList::Fire(int first, int second) const {
  if (event_) event_(first, second);
}

}  // namespace qv::ui
