#pragma once
// The sockets of the rendezvous: a server listens on its class's path, a
// client connects there. Once the server has checked the client it sends
// one byte of welcome; a connection that closes without it was refused
// (another user, or a server on its way out).
#include <sys/types.h>

#include <string>

#include "platform/automation/hresult.h"
#include "platform/local_server/peer_credentials.h"

namespace qv::local_server {

inline constexpr unsigned char kWelcome = 0x06;

// How long a client waits for a started program to register its class, and
// for a server to welcome it, unless told otherwise.
inline constexpr DWORD kDefaultStartLimitMs = 30000;

// Connects to the server listening on `path`, checks that it runs as this
// user and waits up to `welcome_limit_ms` (real time) for its welcome. The
// connected socket, or -1 when no server answers (*why: the socket is
// missing or dead, the server is another user's, it refused the connection,
// or it accepted it and stayed silent: hung, or too busy to serve).
enum class ConnectFailure { kNoServer, kWrongUser, kRefused, kSilent };
int ConnectToServer(const std::string& path, const CredentialSource& credentials, DWORD welcome_limit_ms,
                    ConnectFailure* why);

// Listens on `path` with mode 0600, made under another name and renamed
// into place, so that a client never finds a socket that does not accept
// yet. A socket already there is replaced only when no server answers on
// it (CO_E_OBJISREG otherwise); one that stays silent for welcome_limit_ms
// serves nobody and is replaced too. *inode identifies ours, so that
// withdrawing never removes the socket of a server that replaced us.
HRESULT ListenAt(const std::string& path, const CredentialSource& credentials, DWORD welcome_limit_ms, int* fd,
                 ino_t* inode);

// Removes `path` when it is still the socket `inode` names.
void RemoveOwnSocket(const std::string& path, ino_t inode);

}  // namespace qv::local_server
