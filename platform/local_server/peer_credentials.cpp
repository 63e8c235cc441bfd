/*
 * Reads a socket peer's identity from the kernel and compares its user with this process's
 * effective one.
 */
#include "platform/local_server/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace qv::local_server {

bool KernelPeerCredentials(int fd, PeerCredentials* out) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
  out->pid = cred.pid;
  out->uid = cred.uid;
  out->gid = cred.gid;
  return true;
}

bool PeerIsSameUser(int fd, const CredentialSource& source) {
  PeerCredentials cred;
  // An empty source or a failed read counts as a different user.
  if (!source || !source(fd, &cred)) return false;
  return cred.uid == geteuid();
}

}  // namespace qv::local_server
