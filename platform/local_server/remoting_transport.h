#pragma once
// The transport local servers use unless they are handed another: calls of
// automation interfaces over the remoting connection of the checked socket.
#include "platform/local_server/transport.h"

namespace qv::local_server {

class RemotingTransport final : public LocalServerTransport {
 public:
  HRESULT Connect(int fd, REFIID riid, void** ppv) override;
  void Serve(int fd, IUnknown* class_object) override;
};

// The process's one instance, which LocalServers falls back to.
LocalServerTransport& DefaultTransport();

}  // namespace qv::local_server
