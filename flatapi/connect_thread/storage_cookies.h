#pragma once
// The cookies of the storages that background transfers hand to the host.
// The global interface table is the process's: it holds the connection
// thread's connection and whatever else the process registered, under
// small numbers given in sequence. A host's cookie is taken as a storage
// only when this library handed it out for one, so a wrong number can
// neither be driven as a transfer nor end another object's entry.
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

// The storage kept in the table under a new cookie, remembered as a
// storage's; 0 when it cannot be kept.
DWORD RegisterStorage(IDispatch* storage) noexcept;
// A new reference to the storage for the calling thread; null for a cookie
// that is no storage's this library handed out, or one already ended.
CComPtr<IDispatch> FetchStorage(DWORD cookie) noexcept;
// Whether this call ended the storage's cookie (forgotten and taken out of
// the table): of two calls for one cookie only one is told true; any other
// cookie is left alone and answers false.
bool EndStorage(DWORD cookie) noexcept;

}  // namespace qv::flatapi
