#pragma once
// The check before a comparison or a library-sharing operation: may the
// connected user perform the user action "ac_<task>"? A system user, or a
// member of the first group, may do all of them; anyone else is asked of
// the project's action permissions. A refusal raises the code given with
// message 362 as the error of the class and face named, and the caller
// sends nothing.
#include "client/core/link/server_link.h"
#include "platform/automation/guid.h"

HRESULT CheckLibraryAction(const CRemApiLinkXPtr& link, std::u16string_view task, LONG refusedCode, REFCLSID clsid,
                           REFIID iid);
