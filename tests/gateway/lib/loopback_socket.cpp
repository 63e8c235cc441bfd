/*
 * Opens, connects and writes TCP sockets confined to the loopback interface. Failures come back as
 * an empty Fd, -1 or false rather than as exceptions. Waiting is done with poll, and WriteAll does
 * it in short slices so that a stop flag set by another thread is noticed soon.
 */
#include "tests/gateway/lib/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::gateway::net {
namespace {

constexpr int kPollMs = 50;
constexpr int kWriteLimitMs = 10000;

}  // namespace

// Setting -1 makes a second Reset harmless; otherwise it could close a descriptor number reused
// elsewhere.
void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Fd ListenLoopback(int* port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return {};
  const int on = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below. `*port` is
  // written only on success.
  addr.sin_port = 0;
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  if (::listen(fd.Get(), 64) != 0) return {};
  socklen_t length = sizeof addr;
  if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0) return {};
  *port = ntohs(addr.sin_port);
  return fd;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr addr{};
  const std::string text(host);
  return ::inet_pton(AF_INET, text.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

Fd ConnectLoopback(std::string_view host, int port) {
  // The range check must precede the uint16_t casts, where 65536 would wrap to 0.
  if (!IsLoopbackHost(host) || port <= 0 || port > 65535) return {};
  const bool v6 = host == "::1" || host == "[::1]";
  Fd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return {};
  int rc;
  if (v6) {
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    rc = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const std::string text = host == "localhost" ? std::string("127.0.0.1") : std::string(host);
    ::inet_pton(AF_INET, text.c_str(), &addr.sin_addr);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    rc = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) return {};
  const int on = 1;
  ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

int WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  const int rc = ::poll(&p, 1, ms);
  // An interrupted wait reports 0, like a timeout, so callers may simply wait again.
  if (rc < 0) return errno == EINTR ? 0 : -1;
  return rc;
}

bool WriteAll(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
  int waited = 0;
  while (!bytes.empty()) {
    if (stop.load()) return false;
    // MSG_DONTWAIT returns at once when the send buffer is full, and MSG_NOSIGNAL turns a closed
    // peer into an error instead of SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      // Progress resets the budget, so the limit applies to a stall and not to the whole transfer:
      // 10000 / 50 = 200 polls in a row without a byte sent.
      waited = 0;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (waited >= kWriteLimitMs) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, kPollMs);
    waited += kPollMs;
  }
  return true;
}

}  // namespace qv::gateway::net
