/*
 * Checks the user session of a link for one of three rights to bypass data hiding, and builds the
 * error that states a refusal.
 */
#include "client/entities/test_plan/tests/data_hiding_rights.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/permission_mask.h"

namespace {
constexpr LONG kNoPermission = 1300;
constexpr UINT kNoPermissionMessage = 362;
}  // namespace

bool UserMayIgnoreDataHiding(const CRemApiLinkXPtr& link) {
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  // A link without a user session counts as having no right, not as an error.
  if (!session) return false;
  return session->PrivilegedFlag() != 0 || PermissionMaskFirstBit(session->Group()) != 0 ||
         session->ElevationFlag() != 0;
}

HRESULT RefuseDataHiding(REFCLSID source, REFIID face) {
  return Global::MakeQvError(kNoPermission, kNoPermissionMessage, source, face);
}
