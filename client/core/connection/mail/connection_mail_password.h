#pragma once
// The customization's part of a user's password change: the customization
// is loaded and locked on the server, the user's password set and
// committed, and the lock given back on every way out.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

// committed is set once the commit succeeded, so the caller may keep the new
// password even when giving the lock back fails. The result is the first
// failure, else the unlock's.
HRESULT SetUserPasswordInCustomization(IDispatch* customization, const CBstr& userName, const CBstr& newPassword,
                                       bool* committed);
