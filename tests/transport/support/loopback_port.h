#pragma once

namespace qv::transport::testing {

// A loopback port on which nothing listens, for as long as this object
// lives. The port stays bound (without listening), so that no other socket,
// not even a gateway of another test process started meanwhile, can take
// it: a connection to it is refused.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort();
  ~ClosedLoopbackPort();
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

  int Number() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace qv::transport::testing
