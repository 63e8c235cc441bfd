/*
 * Decides on the client whether a statement may run, from its kind, the record set's grants and,
 * for changes, the project's permissions. Selects and unrecognised statements are settled by the
 * grants alone. An insert, delete or update first needs the permissions found through the link's
 * session, then asks them about the table named in the text. S_FALSE is a success code, so a
 * caller testing FAILED alone does not see a refusal.
 */
#include "client/framework/command/statement_permission.h"

#include <memory>
#include <optional>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/command/statement.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kUnsupportedQuery = 1002;
constexpr LONG kNoProjectData = 5010;

HRESULT Fail(LONG code, const char16_t* text) {
  return Global::MakeQvError(code, text, CLSID_Recordset, IID_IRecordset);
}

HRESULT ProjectPermissions(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationPermissions>& permissions) {
  RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
  // A success that leaves the pointer null counts as a failure too, here and in the next step, so
  // permissions can be dereferenced after S_OK.
  if (FAILED(FindProjectDataOfSession(link, data)) || !data) return E_FAIL;
  if (FAILED(data->GetPermissions(link, permissions)) || !permissions) return E_FAIL;
  return S_OK;
}

// S_OK, S_FALSE (no grant mask) or the check's failure, which carries its
// own error information.
HRESULT Grant(HRESULT answer) { return FAILED(answer) ? answer : (answer == S_OK ? S_OK : S_FALSE); }

bool SkipsUpdatePermissions(const CRemApiLinkXPtr& link) {
  CRemApiContext* context = link.Context();
  const auto login = context ? context->loginInfo.Get() : nullptr;
  // Without a context or a login the answer is no, and the update goes through the ordinary grant
  // check.
  if (!login) return false;
  CBstr value;
  login->GetParam(CBstr(u"SKIP_UPDATE_PERMISSIONS"), value);
  return qv::text::EqualsNoCase(value.View(), u"Y");
}

}  // namespace

HRESULT CheckStatementPermission(const CRemApiLinkXPtr& link, const RecordsetGrants& grants, const CBstr& statement) {
  const StatementKind kind = ClassifyStatement(statement.View());
  // Answered before any project lookup, so a select does not need project data.
  if (kind == StatementKind::kSelect) return grants.SelectAllowed ? S_OK : S_FALSE;
  if (kind == StatementKind::kOther) {
    // The text does not show what such a statement changes, so it needs all four grants on.
    const bool allOn =
        grants.SelectAllowed && grants.CheckUpdateGrant && grants.CheckDeleteGrant && grants.CheckInsertGrant;
    return allOn ? S_OK : S_FALSE;
  }
  std::shared_ptr<ICustomizationPermissions> permissions;
  // Comes before the grant flags are read: a change without project data fails with 5010 even when
  // its flag is off.
  if (FAILED(ProjectPermissions(link, permissions))) return Fail(kNoProjectData, u"Invalid project data pointer.");
  // The table readers search for upper-case words, so "insert into Parts(x)" asks about "PARTS".
  const std::u16string upper = qv::text::ToUpper(statement.View());
  switch (kind) {
    case StatementKind::kInsert: {
      const std::optional<std::u16string> table = InsertTable(upper);
      if (!table) return Fail(kUnsupportedQuery, u"Unsupported SQL query.");
      // With the flag off the permissions are not asked, and the answer is S_FALSE.
      return grants.CheckInsertGrant ? Grant(permissions->CheckCanAddItem(CBstr(*table))) : S_FALSE;
    }
    case StatementKind::kDelete: {
      const std::optional<std::u16string> table = DeleteTable(upper);
      if (!table) return Fail(kUnsupportedQuery, u"Unsupported SQL query.");
      return grants.CheckDeleteGrant ? Grant(permissions->CheckCanRemoveItem(CBstr(*table))) : S_FALSE;
    }
    // Only updates get here, since selects and other statements have returned above.
    default: {
      // The site may let updates skip the grant; never for a command that
      // was made read-only.
      if (!grants.ReadOnly && SkipsUpdatePermissions(link)) return S_OK;
      const std::u16string table = UpdateTable(upper);
      return grants.CheckUpdateGrant ? Grant(permissions->CheckCanModifyItem(CBstr(table))) : S_FALSE;
    }
  }
}
