#pragma once
// The few socket operations the forward proxy needs, on loopback only. Every
// wait is bounded and watches a stop flag, so a stopping proxy never hangs.
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace qv::gateway::net {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// A listening socket on 127.0.0.1 at an ephemeral port.
Fd ListenLoopback(int* port);
// "127.0.0.1" (any 127.x.y.z), "localhost", "::1" or "[::1]".
bool IsLoopbackHost(std::string_view host);
// Connects to a loopback host; an invalid Fd on failure or another host.
Fd ConnectLoopback(std::string_view host, int port);

// >0 readable, 0 not within `ms`, <0 error.
int WaitReadable(int fd, int ms);
bool WriteAll(int fd, std::string_view bytes, const std::atomic<bool>& stop);

}  // namespace qv::gateway::net
