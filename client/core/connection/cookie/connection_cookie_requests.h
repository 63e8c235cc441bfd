#pragma once
// The request texts of the token, approval and self-service password reset
// calls, and the small answers read from the login information.
#include "client/core/text/cbstr.h"
#include "client/core/link/login_info.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

// Function names of the server's generic call.
inline constexpr const OLECHAR* kCreateAuthTokenCall = u"CreateKembricToken";
inline constexpr const OLECHAR* kCreateLdapTokenCall = u"CreateLdapKembricToken";
inline constexpr const OLECHAR* kSessionTokenCall = u"GetSessionToken";
inline constexpr const OLECHAR* kProductAuthTokenCall = u"CreateOrvalisAuthToken";
inline constexpr const OLECHAR* kApprovalIdCall = u"GetApprovalId";
inline constexpr const OLECHAR* kTokenByApprovalCall = u"GetAuthenticationToken";

// START_TIME, empty when none is given.
CBstr ApprovalIdRequest(const CBstr& startTime);
// APPROVAL_ID.
CBstr TokenByApprovalRequest(const CBstr& approvalId);
// USER_NAME, only when a name is given.
CBstr ResetMailRequest(const CBstr& userName);
// USER_NAME and SSPR_CIPHER, each only when given, and US_PASSWORD in the
// login's scrambled form.
CBstr ResetPasswordRequest(const CBstr& newPassword, const CBstr& cipher, const CBstr& userName);

// A session id as the server gave it, or -1 for none (0 or no number).
LONG SessionIdValue(const CBstr& text);

// Whether the site authenticates users itself: its AUTHENTICATION
// parameter is empty or "NimBrel" in any case.
bool UsesOwnAuthentication(const CLoginInfo& login);
