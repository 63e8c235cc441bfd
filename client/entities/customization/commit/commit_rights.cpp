#include "client/entities/customization/commit/commit_rights.h"

#include "client/core/permissions/permission_mask.h"
#include "client/core/records/frec.h"

namespace qv::customization {

CommitRights WorkOutCommitRights(const CBstr& userGroups,
                                 const std::function<bool(std::u16string_view table)>& tableGranted,
                                 const std::function<bool(std::u16string_view action)>& actionAllowed) {
  const bool administrator = PermissionMaskFirstBit(userGroups) == 1;
  const auto granted = [&](std::u16string_view table) { return administrator || tableGranted(table); };
  CommitRights rights;
  rights.fields = granted(u"SYSTEM_FIELD");
  rights.users = granted(u"USERS");
  rights.groups = granted(u"GROUPS");
  rights.modules = granted(u"MODULES");
  rights.lists = granted(u"LISTS");
  rights.mail = granted(u"MAILCOND");
  rights.types = granted(u"REQ_TYPE");
  // KPI types and breakdown types go by the action alone, administrators
  // included; report templates are an administrator's in any case.
  rights.kpi = actionAllowed(u"ac_KDW_Category");
  rights.reportTemplates = administrator || actionAllowed(u"ac_reportTemplate_category");
  rights.businessViews = actionAllowed(u"ac_business_views_category");
  // Whoever may change groups changes their users and the fields that
  // name them.
  if (rights.groups) {
    rights.users = true;
    rights.fields = true;
  }
  return rights;
}

bool IsOwnUsersChange(const CBstr& changes, const CBstr& userName) {
  if (userName.IsEmpty()) return false;
  CFrec records;
  if (!records.TrySetText(changes)) return false;
  bool any = false;
  // Every record, not the first alone: a change of the user's own record
  // must not carry other users' records past the check.
  for (;;) {
    const int read = records.ReadRecord();
    if (read == 0) break;
    if (read < 0) return false;
    if (!records.Get(u"US_USERNAME").EqualsNoCase(userName)) return false;
    any = true;
  }
  return any;
}

}  // namespace qv::customization
