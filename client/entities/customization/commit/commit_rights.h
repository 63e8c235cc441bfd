#pragma once
// Who may commit which sections: the rights of the committing user,
// worked out once per commit from the user's groups, the tables'
// TB_GRANT_MODIFY masks and the connection's action permissions.
#include <functional>
#include <string_view>

#include "client/core/text/cbstr.h"

namespace qv::customization {

struct CommitRights {
  bool fields = false;
  bool users = false;
  bool groups = false;
  bool modules = false;
  bool lists = false;
  bool mail = false;
  bool types = false;
  bool kpi = false;
  bool reportTemplates = false;
  bool businessViews = false;
};

// userGroups: the mask of the user's groups (group 0 administers).
// tableGranted(table): the table's TB_GRANT_MODIFY mask shares a group
// with the user's. actionAllowed(action): the user holds the action in
// full.
CommitRights WorkOutCommitRights(const CBstr& userGroups,
                                 const std::function<bool(std::u16string_view table)>& tableGranted,
                                 const std::function<bool(std::u16string_view action)>& actionAllowed);

// Whether a user without the right to change users may still commit a
// "Users" change: only when every record of it is the user's own.
bool IsOwnUsersChange(const CBstr& changes, const CBstr& userName);

}  // namespace qv::customization
