/*
 * Decides whether one field is hidden from the session's user by a chain of tests, each of which
 * ends in "not hidden" until just the comparison of group masks is left.
 */
#include "client/framework/field_validation/data_hiding.h"

#include "client/core/link/login_info.h"
#include "client/core/link/remote_context.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/permission_mask.h"

bool IsHiddenField(CSystemFields& fields, const CRemApiLinkXPtr& link, const CBstr& column, bool tableSupportsHiding) {
  if (!tableSupportsHiding) return false;
  const CRemApiContext* context = link.Context();
  const auto login = context ? context->loginInfo.Get() : nullptr;
  const auto session = context ? context->userSession.Get() : nullptr;
  if (!login || !session) return false;
  CBstr mode;
  if (!login->FindParam(CBstr(u"DATA_HIDING_MODE"), mode) || !mode.EqualsNoCase(CBstr(u"ON"))) {
    return false;
  }
  if (!fields.IsFieldKnown(column) ||
      !fields.GetFieldProperty(column, CBstr(u"SF_SUPPORTS_DATAHIDING")).EqualsNoCase(CBstr(u"Y"))) {
    return false;
  }
  const CBstr visibleFor = fields.GetFieldProperty(column, CBstr(u"SF_IS_VISIBLE_FOR_GROUPS"));
  // A mask text of "0" counts as no restriction and is answered here, before the comparison could
  // find no shared group and hide the field.
  if (visibleFor == u"0") return false;
  return !PermissionMasksIntersect(visibleFor, session->Group());
}
