#pragma once
// The remembered mail recipients, kept in the project's common settings
// (category and value "MAILED_USERS") as comma text of "name??address"
// entries. Names with blanks, commas or quotes come back as written.
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"

namespace qv::ui {

struct TMailedUser {
  std::u16string Name;
  std::u16string Address;

  // The text before the first "??" and the text after it, both trimmed.
  static TMailedUser FromEntry(std::u16string_view entry);
  std::u16string Entry() const { return Name + u"??" + Address; }
};

using TMailUsersList = std::vector<TMailedUser>;

inline constexpr char16_t kMailedUsersSetting[] = u"MAILED_USERS";

// Adds an entry per stored recipient; an error keeps what was read so far.
void ReadMailedUsers(TMailUsersList& list, IDispatch* connection);
// Stores the list; an empty list writes nothing. Errors are ignored. The
// value is set, not posted: the connection posts common settings itself.
void WriteMailedUsers(const TMailUsersList& list, IDispatch* connection);

}  // namespace qv::ui
