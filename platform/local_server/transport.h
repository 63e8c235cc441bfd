#pragma once
// What carries calls over a connection between a client and a local server.
// The local-server layer finds or starts the server and hands over a
// connected, checked socket; the transport makes the calls travel on it.
#include "platform/automation/unknown.h"

namespace qv::local_server {

class LocalServerTransport {
 public:
  virtual ~LocalServerTransport() = default;
  // Client side: takes `fd` over (closed on every path) and hands out the
  // server's class object as riid, reached through the connection.
  virtual HRESULT Connect(int fd, REFIID riid, void** ppv) = 0;
  // Server side: answers the client on `fd` with `class_object` as the
  // first object it reaches, until the client goes; then closes fd and
  // releases everything the client held before returning.
  virtual void Serve(int fd, IUnknown* class_object) = 0;
};

}  // namespace qv::local_server
