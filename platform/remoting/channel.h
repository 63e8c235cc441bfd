#pragma once
// One remoting connection over a connected stream socket: either side may
// export a root object and import the other side's.
//
// Threads: one thread at a time reads the socket - a caller waiting for its
// reply when nobody else reads, else a pool thread that a message woke. A
// reply read by another thread wakes the one that waits for it. A request
// that belongs to the logical thread (chain) of a caller that is waiting on
// this side for its own call - a call back into it - is served by that
// waiting thread, so a callback finds the locks its chain already holds;
// any other request is served by the connection's pool of threads.
//
// When the peer goes (its process ends, the socket closes or it sends what
// cannot be read), every waiting and later call fails with
// RPC_E_DISCONNECTED and the references the peer held on this side's
// objects are released.
#include <memory>

#include "platform/automation/unknown.h"

namespace qv::remoting {

class Connection;

class Channel {
 public:
  // Takes over fd (a connected stream socket). root, when given, is what the
  // peer's ImportRoot reaches; the channel holds a reference to it until it
  // is closed.
  static std::shared_ptr<Channel> Create(int fd, IUnknown* root = nullptr);
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();  // closes

  // A proxy for the root the peer exported, asked for riid.
  HRESULT ImportRoot(REFIID riid, void** ppv);

  // Blocks until the peer has gone and the references it held are released.
  void WaitForPeer();
  bool Connected() const;
  // Ends the connection: calls fail from now on, the peer's references are
  // released, and the connection's threads are joined (except the calling
  // one, should a served call close its own channel).
  void Close();

  // How many objects of this side the peer holds references to.
  std::size_t ExportedObjects() const;
  // How many proxies for the peer's objects this side holds.
  std::size_t ImportedObjects() const;

 private:
  explicit Channel(std::shared_ptr<Connection> connection);
  std::shared_ptr<Connection> connection_;
};

// The client side of a local server's connection, owned by nobody but its
// proxies: takes fd over, gives a proxy for the root the peer exported as
// riid, and ends the connection (the peer sees the client go) when the last
// proxy made on it is released. On failure the connection is ended at once.
HRESULT ConnectRoot(int fd, REFIID riid, void** ppv);

// Serves root over fd until the peer goes and the references it held are
// released; the server side of a local server's connection. The socket is
// shut down then, and closed once nothing made on it is left.
void ServeConnection(int fd, IUnknown* root);

// For tests that drive which thread reads the socket: when set, called on
// the thread of an outgoing call, with its connection's lock held, each
// time the call starts to read the socket for every thread (reading) or to
// wait until another thread hands it what it waits for (not reading). It
// must not call into remoting.
using CallerTurnHook = void (*)(bool reading);
void SetCallerTurnHookForTesting(CallerTurnHook hook);

}  // namespace qv::remoting
