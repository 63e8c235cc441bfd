#pragma once
// The server calls of version control and the errors they turn into. A
// typed call hands back the answer text the server sent even when the call
// failed, since some callers still apply it before they report the error.
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/guid.h"
#include "platform/errors/com_error.h"

namespace versions {

using AnsweredCall = HRESULT (IQvServerApi::*)(BSTR, BSTR*);
using OneWayCall = HRESULT (IQvServerApi::*)(BSTR);

// Throws the server's ComError; answer holds what came back either way.
void Call(const CRemApiLinkXPtr& link, AnsweredCall member, const CFrec& request, CBstr& answer);
void Call(const CRemApiLinkXPtr& link, OneWayCall member, const CFrec& request);
// The generic named call.
void CallNamed(const CRemApiLinkXPtr& link, const char16_t* function, const CFrec& request, CBstr& answer);

// The product error that keeps the server's code and description.
HRESULT KeptError(const qv::ComError& error, REFCLSID clsid, REFIID iid);
// As KeptError, except that an object the server no longer holds (10750)
// becomes product error 10750 with its own text.
HRESULT DeletedAwareError(const qv::ComError& error, REFCLSID clsid, REFIID iid);
// Product error 5000, for a failure that is no COM error.
HRESULT UnknownError(REFCLSID clsid, REFIID iid);

// The product code of an HRESULT (its low 16 bits).
inline LONG ProductCode(HRESULT hr) { return static_cast<LONG>(static_cast<unsigned>(hr) & 0xFFFFu); }

}  // namespace versions
