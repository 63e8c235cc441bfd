#pragma once
// The audit trail's server operations with members of their own on the
// server interface. A failure is raised as the server's COM error
// (qv::ComError), so the member that called hands on its code and text.
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"

namespace qv::audit {

using AuditMember = HRESULT (IQvServerApi::*)(BSTR, BSTR*);

// The answer of the member for the request's text.
CBstr CallAudit(const CRemApiLinkXPtr& link, AuditMember member, const CFrec& request);
// ClearHistory, which answers nothing.
void CallClearHistory(const CRemApiLinkXPtr& link, const CFrec& request);

}  // namespace qv::audit
