/*
 * Sets up both ends of a Unix stream socket found by its path. A client gets its descriptor only
 * after the connection, the peer's user check and the welcome byte have all succeeded. Listening
 * first tries that same client route to see whether a server answers, then prepares a socket under
 * a temporary name and renames it into place. The inode noted there later tells removal whose
 * socket holds the path. Callers own the descriptors returned; failures close theirs.
 */
#include "platform/local_server/local_socket.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/automation/hresult.h"
#include "platform/automation/winerror.h"

namespace qv::local_server {
namespace {

bool AddressOf(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  // The closing NUL must fit too: with Linux's 108-byte sun_path, 107 bytes pass and 108 fail.
  if (path.size() >= sizeof address->sun_path) return false;
  memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits up to limit_ms for fd to have something to read (or to end); false
// when the limit passed first.
bool AwaitReadable(int fd, DWORD limit_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    // Measured anew each turn, so signals cannot stretch the limit; 0.4 ms left rounds up to 1,
    // not to an early 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd readable{fd, POLLIN, 0};
    // A negative timeout would make poll wait forever, hence the floor of 0.
    const int n = poll(&readable, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

ssize_t ReadRetrying(int fd, void* buffer, size_t size) {
  ssize_t got;
  do got = read(fd, buffer, size);
  while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

int ConnectToServer(const std::string& path, const CredentialSource& credentials, DWORD welcome_limit_ms,
                    ConnectFailure* why) {
  *why = ConnectFailure::kNoServer;
  sockaddr_un address;
  if (!AddressOf(path, &address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return -1;
  }
  if (!PeerIsSameUser(fd, credentials)) {
    *why = ConnectFailure::kWrongUser;
    close(fd);
    return -1;
  }
  // A server that accepted (or whose backlog took the connection) but never
  // answers must not hold the client, which holds the other activations of
  // the class meanwhile.
  if (!AwaitReadable(fd, welcome_limit_ms)) {
    *why = ConnectFailure::kSilent;
    close(fd);
    return -1;
  }
  unsigned char welcome = 0;
  // A peer that closed also wakes the poll; the read then gives 0 bytes, which counts as a
  // refusal.
  if (ReadRetrying(fd, &welcome, 1) != 1 || welcome != kWelcome) {
    *why = ConnectFailure::kRefused;
    close(fd);
    return -1;
  }
  return fd;
}

HRESULT ListenAt(const std::string& path, const CredentialSource& credentials, DWORD welcome_limit_ms, int* fd,
                 ino_t* inode) {
  *fd = -1;
  ConnectFailure why;
  if (const int live = ConnectToServer(path, credentials, welcome_limit_ms, &why); live >= 0) {
    close(live);
    return CO_E_OBJISREG;
  }
  const std::string fresh = path + "." + std::to_string(getpid()) + ".new";
  sockaddr_un address;
  // The suffix counts towards the length limit, so a path that fits by itself can still fail here.
  if (!AddressOf(fresh, &address)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return E_FAIL;
  unlink(fresh.c_str());  // left by an earlier process of the same id
  struct stat st {};
  // The rename comes last, once the socket is listening; it keeps the inode, so the number read
  // under the temporary name stays valid.
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(fresh.c_str(), 0600) != 0 || lstat(fresh.c_str(), &st) != 0 || listen(listener, SOMAXCONN) != 0 ||
      rename(fresh.c_str(), path.c_str()) != 0) {
    unlink(fresh.c_str());
    close(listener);
    return E_FAIL;
  }
  *fd = listener;
  *inode = st.st_ino;
  return S_OK;
}

void RemoveOwnSocket(const std::string& path, ino_t inode) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && st.st_ino == inode) unlink(path.c_str());
}

}  // namespace qv::local_server
