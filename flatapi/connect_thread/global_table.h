#pragma once
// The three operations of the global interface table on automation
// objects, as the thread-safe exports use it: an object registered by one
// thread is fetched by another under its cookie. Every access makes the
// table object anew and lets it go; failures are swallowed (a cookie of 0,
// no object, nothing revoked).
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

// The object's IDispatch kept under a new cookie; 0 when it cannot be kept.
DWORD RegisterInTable(IDispatch* object) noexcept;
// A new reference for the calling thread; null for cookie 0 or a cookie
// the table does not hold.
CComPtr<IDispatch> FetchFromTable(DWORD cookie) noexcept;
// Whether this call took the cookie out: of two calls for one cookie only
// one is told true. Cookie 0 is never held.
bool RevokeFromTable(DWORD cookie) noexcept;

}  // namespace qv::flatapi
