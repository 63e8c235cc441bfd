/*
 * Settles in order whether an operation may go on: no session is error 1021, a privileged user or
 * a member of the first group passes without a lookup, and anyone else is looked up under the
 * action name, which is ac_compare for the task compare.
 */
#include "client/entities/libraries/comparisons/action_check.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/permissions/user_action.h"

namespace {

constexpr UINT kNoPermissionMessage = 362;

}  // namespace

HRESULT CheckLibraryAction(const CRemApiLinkXPtr& link, std::u16string_view task, LONG refusedCode, REFCLSID clsid,
                           REFIID iid) {
  const auto session = UserSessionOf(link);
  if (!session) return Global::MakeQvError(1021, u"Not connected to a project.", clsid, iid);
  if (session->PrivilegedFlag() != 0 || PermissionMaskFirstBit(session->Group()) != 0) return S_OK;
  std::u16string action(u"ac");
  action += u'_';
  action += task;
  bool enabled = false;
  const HRESULT hr = IsUserActionEnabled(link, CBstr(action), enabled);
  // A lookup that itself fails keeps its own code, so callers can tell it from a refusal.
  if (FAILED(hr)) return hr;
  if (!enabled) return Global::MakeQvError(refusedCode, kNoPermissionMessage, clsid, iid);
  return S_OK;
}
