#pragma once
// Who is at the other end of a connected local socket. Every connection to
// or from a local server is checked: only the same user may reach one.
#include <sys/types.h>

#include <functional>

namespace qv::local_server {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Reads the credentials of the peer of a connected socket; false when they
// cannot be read. The default reads what the kernel recorded at connect
// time (SO_PEERCRED); tests hand in another.
using CredentialSource = std::function<bool(int fd, PeerCredentials* out)>;
bool KernelPeerCredentials(int fd, PeerCredentials* out);

// True only when the credentials could be read and the peer runs as this
// process's effective user.
bool PeerIsSameUser(int fd, const CredentialSource& source);

}  // namespace qv::local_server
