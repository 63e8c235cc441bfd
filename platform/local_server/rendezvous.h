#pragma once
// The per-user rendezvous of local servers: a folder only its owner can
// enter, holding one listening socket per class that a server process
// offers ("{clsid}", mode 0600). Clients find a running server there.
#include <string>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace qv::local_server {

// "quorvane-com" below $XDG_RUNTIME_DIR when that is an absolute path, else
// "/tmp/quorvane-com-<uid>".
std::string RendezvousFolderPath();

// Makes the folder (mode 0700) when it is missing and checks it: a real
// folder, not a link, owned by this user, and no one else may enter, read
// or write it. E_ACCESSDENIED when it is refused, the system error's
// HRESULT when it cannot be made.
HRESULT OpenRendezvousFolder(const std::string& path);

// The path of a class's socket in the folder.
std::string ClassSocketPath(const std::string& folder, REFCLSID clsid);

}  // namespace qv::local_server
