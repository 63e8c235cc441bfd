#pragma once
// A forward HTTP proxy on 127.0.0.1 for proxy tests: requests in absolute
// form ("POST http://127.0.0.1:P/... HTTP/1.1") are passed on, CONNECT opens
// a tunnel (for https), and with an authentication policy a request without
// acceptable Proxy-Authorization gets 407. Like real proxies it keeps
// connections alive: a tunnel carries every request of its connection
// (one CONNECT for all), and a plain connection waits for the next request
// after each answer, passed on by its own framing over a kept connection
// to the server. It reaches loopback hosts only; every wait in it is
// bounded and ends when the proxy stops.
//
// With closeAfterEachAnswer it is a proxy that closes its client
// connection after each answer, without saying so, just as the client
// sends its next request on it: that request is read whole, never passed
// on, and the connection closes without an answer. Every other request is
// thus the first on a new connection.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/gateway/lib/http_auth.h"
#include "tests/gateway/lib/loopback_socket.h"

namespace qv::gateway {

struct ProxyOptions {
  AuthPolicy auth;  // kNone or kBasic (checked against Proxy-Authorization)
  std::chrono::milliseconds idleLimit{30000};
  std::size_t maxConnections = 64;
  bool closeAfterEachAnswer = false;
};

struct ProxyLogEntry {
  std::string method;
  std::string target;
  std::string proxyAuthorization;
  int status = 0;  // what the proxy itself answered, 0 when passed on
  bool tunnel = false;
  // Came on a connection given up after its last answer: not passed on.
  bool givenUp = false;
};

class ForwardProxy {
 public:
  explicit ForwardProxy(ProxyOptions options = {});
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  void Stop();
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string Url() const;
  std::vector<ProxyLogEntry> Log() const;

 private:
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void Serve(net::Fd client);
  void Tunnel(int client, int upstream, std::string pending);
  void Note(ProxyLogEntry entry);
  void ReapFinished();

  ProxyOptions options_;
  Authenticator auth_;
  net::Fd listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::list<std::unique_ptr<Connection>> connections_;  // used by the acceptor thread, then by Stop
  mutable std::mutex logMutex_;
  std::vector<ProxyLogEntry> log_;
};

}  // namespace qv::gateway
