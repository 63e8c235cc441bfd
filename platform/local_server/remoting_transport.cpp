#include "platform/local_server/remoting_transport.h"

#include <new>

#include "platform/remoting/channel.h"

namespace qv::local_server {

HRESULT RemotingTransport::Connect(int fd, REFIID riid, void** ppv) { return remoting::ConnectRoot(fd, riid, ppv); }

void RemotingTransport::Serve(int fd, IUnknown* class_object) { remoting::ServeConnection(fd, class_object); }

LocalServerTransport& DefaultTransport() {
  // Never destroyed: connections served on other threads may still use it
  // while the program's statics go. In static storage, so that a library
  // that is unloaded leaves no block behind.
  alignas(RemotingTransport) static unsigned char storage[sizeof(RemotingTransport)];
  static RemotingTransport* const transport = new (storage) RemotingTransport;
  return *transport;
}

}  // namespace qv::local_server
