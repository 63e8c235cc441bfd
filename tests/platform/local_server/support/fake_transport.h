#pragma once
// A stand-in for the cross-process call layer, enough to carry class
// objects and IThing objects: the client's class object is a proxy whose
// CreateInstance asks the server over the socket, and releasing a proxy
// releases its object in the server. The socket closes once the last proxy
// of a connection is gone, as a real channel's does.
#include "platform/local_server/transport.h"

namespace qv::local_server::testing {

class FakeTransport final : public LocalServerTransport {
 public:
  HRESULT Connect(int fd, REFIID riid, void** ppv) override;
  void Serve(int fd, IUnknown* class_object) override;
};

}  // namespace qv::local_server::testing
