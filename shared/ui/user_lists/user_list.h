#pragma once
// A list of light users: what the global UI context caches for the
// project's users and their group memberships, and what turns typed names
// into mail recipients.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/ui/user_lists/user.h"

namespace qv::ui {

using TUserRef = std::shared_ptr<TUser>;

class TUserList {
 public:
  using TNotifyEvent = std::function<void(int, int)>;

  // Each add or insert gives the new entry the counter's value as its id
  // and raises the counter (which starts at 1).
  TUserRef Add(TUserRef user);
  TUserRef Insert(std::size_t index, TUserRef user);
  void Delete(std::size_t index);
  // Removes the entries from the last to the first.
  void Clear();
  void DeleteAll() { Clear(); }
  TUserRef Get(std::size_t index) const { return index < users_.size() ? users_[index] : nullptr; }
  std::size_t Count() const { return users_.size(); }
  int IdCounter() const { return nextId_; }

  // The first entry whose login name equals `name` without regard to case.
  TUserRef FindByName(std::u16string_view name) const;
  // True when an entry has exactly the user's login name.
  bool ContainsUser(const TUser& user) const;
  // "name??address" for each ";"-separated name: the entry whose login
  // name (without regard to case) or e-mail matches, else a blank, "??"
  // and the name as typed. Blanks inside a name are kept.
  std::u16string ResolveRecipients(std::u16string_view names) const;

  void SetEvent(TNotifyEvent event) { event_ = std::move(event); }
  const TNotifyEvent& Event() const { return event_; }
  // Tells the event, when one is set.
  void Fire(int first, int second) const;

 private:
  std::vector<TUserRef> users_;
  int nextId_ = 1;
  TNotifyEvent event_;
};

}  // namespace qv::ui
