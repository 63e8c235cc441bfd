#pragma once
// CreateExtendedStorage (group_gates.h) for a storage whose loads fall back
// to a second server folder, the root (none when empty). A maker whose
// storages cannot fall back gives E_NOINTERFACE for a root.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

HRESULT CreateExtendedStorageWithRoot(const CBstr& serverPath, const CBstr& clientPath, const CRemApiLinkXPtr& link,
                                      IDispatch** storage, bool skipCheck, IUnknown* owner, const CBstr& root);
