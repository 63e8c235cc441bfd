#include "client/entities/customization/users/session_user.h"

#include "client/core/link/login_info.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/permission_mask.h"

namespace qv::customization {

bool SessionUser::InGroupZero() const { return PermissionMaskFirstBit(mask) != 0; }

SessionUser SessionUserOf(const CRemApiLinkXPtr& link) {
  SessionUser user;
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session) return user;
  user.name = session->UserName();
  user.mask = session->Group();
  if (CRemApiContext* context = link.Context()) {
    if (const std::shared_ptr<CLoginInfo> login = context->loginInfo.Get()) {
      CBstr allowed;
      login->GetParam(CBstr(u"ALLOW_UPDATE_USER_PROPERTIES_FROM_CUSTOMIZATION"), allowed);
      user.mayUpdateOthers = allowed.EqualsNoCase(CBstr(u"Y"));
    }
  }
  return user;
}

}  // namespace qv::customization
