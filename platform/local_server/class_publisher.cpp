#include "platform/local_server/class_publisher.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/local_server/local_socket.h"
#include "platform/local_server/rendezvous.h"
#include "platform/local_server/server_process.h"
#include "platform/files/descriptor_io.h"
#include "platform/text/utf.h"
#include "platform/locks/ranked.h"

namespace qv::local_server {

struct ClassPublisher::Offer {
  CLSID clsid;
  DWORD cookie;
  bool single_use;
  IUnknown* object;  // one reference held while the offer lives
  std::string path;
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafInner, "offer listener"};  // the listener, against a withdrawal racing a single use
  int listener = -1;
  ino_t inode = 0;
  std::thread acceptor;
  std::once_flag stopped;
};

ClassPublisher::ClassPublisher(std::string folder, LocalServerTransport& transport, CredentialSource credentials)
    : folder_(std::move(folder)), transport_(transport), credentials_(std::move(credentials)) {
  // A server started by an activation reports on this descriptor; nothing
  // the server starts in turn inherits it.
  if (const char* ready = getenv(kReadyVariable)) {
    char* end = nullptr;
    const long fd = strtol(ready, &end, 10);
    if (end != ready && *end == '\0' && fd > 2 && fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) == 0) {
      ready_fd_ = static_cast<int>(fd);
    }
    unsetenv(kReadyVariable);
  }
}

ClassPublisher::~ClassPublisher() {
  WithdrawAll();
  JoinConnections();
  if (ready_fd_ >= 0) close(ready_fd_);
}

HRESULT ClassPublisher::Publish(REFCLSID clsid, IUnknown* object, DWORD flags, DWORD cookie) {
  if (HRESULT hr = OpenRendezvousFolder(folder_); FAILED(hr)) return hr;
  auto offer = std::make_unique<Offer>();
  offer->clsid = clsid;
  offer->cookie = cookie;
  offer->single_use = flags == REGCLS_SINGLEUSE;
  offer->path = ClassSocketPath(folder_, clsid);
  if (HRESULT hr = ListenAt(offer->path, credentials_, kDefaultStartLimitMs, &offer->listener, &offer->inode); FAILED(hr)) return hr;
  offer->object = object;
  object->AddRef();
  Offer& placed = *offer;
  {
    std::lock_guard lock(mutex_);
    offers_.push_back(std::move(offer));
    placed.acceptor = std::thread([this, &placed] { AcceptLoop(placed); });
  }
  ReportReady(clsid);
  return S_OK;
}

void ClassPublisher::ReportReady(REFCLSID clsid) {
  if (ready_fd_ < 0) return;
  const std::string line = text::Utf16ToUtf8(qv::GuidToU16String(clsid)) + "\n";
  sys::WriteFully(ready_fd_, line);
}

void ClassPublisher::AcceptLoop(Offer& offer) {
  // Only this thread accepts on the listener, and only this thread or
  // StopOffer (after joining it) closes it.
  const int listener = offer.listener;
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    if (!PeerIsSameUser(fd, credentials_) || !ServerConnectionOpened()) {
      close(fd);
      continue;
    }
    if (offer.single_use) {
      // Gone before the client is welcomed, so that later clients start a
      // server of their own; those already queued are turned away.
      std::lock_guard lock(offer.mutex);
      RemoveOwnSocket(offer.path, offer.inode);
      close(offer.listener);
      offer.listener = -1;
    }
    if (!sys::WriteFully(fd, std::string_view(reinterpret_cast<const char*>(&kWelcome), 1))) {
      close(fd);
      ServerConnectionClosed();
    } else {
      offer.object->AddRef();
      auto ended = std::make_shared<std::atomic<bool>>(false);
      std::list<ConnectionThread> finished;
      std::lock_guard lock(mutex_);
      for (auto it = connections_.begin(); it != connections_.end();) {
        auto next = std::next(it);
        if (it->ended->load()) finished.splice(finished.end(), connections_, it);
        it = next;
      }
      connections_.push_back({std::thread([this, fd, object = offer.object, ended] {
                                Serve(fd, object);
                                ended->store(true);
                              }),
                              ended});
      for (auto& c : finished) c.thread.join();  // each has returned already
    }
    if (offer.single_use) return;
  }
}

void ClassPublisher::Serve(int fd, IUnknown* object) {
  // The class object's calls (CreateInstance) may activate classes of the
  // object's own making: the serving thread counts as initialised.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  transport_.Serve(fd, object);
  CoUninitialize();
  object->Release();
  ServerConnectionClosed();
}

void ClassPublisher::StopOffer(Offer& offer) {
  std::call_once(offer.stopped, [&] {
    {
      std::lock_guard lock(offer.mutex);
      RemoveOwnSocket(offer.path, offer.inode);
      if (offer.listener >= 0) shutdown(offer.listener, SHUT_RDWR);  // wakes the acceptor
    }
    if (offer.acceptor.joinable()) offer.acceptor.join();
    if (offer.listener >= 0) close(offer.listener);
    offer.listener = -1;
    offer.object->Release();
  });
}

void ClassPublisher::Withdraw(DWORD cookie) {
  std::unique_ptr<Offer> offer;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(offers_.begin(), offers_.end(), [&](const auto& o) { return o->cookie == cookie; });
    if (it == offers_.end()) return;
    offer = std::move(*it);
    offers_.erase(it);
  }
  StopOffer(*offer);
}

void ClassPublisher::WithdrawAll() {
  std::vector<std::unique_ptr<Offer>> offers;
  {
    std::lock_guard lock(mutex_);
    offers.swap(offers_);
  }
  for (auto& offer : offers) StopOffer(*offer);
}

void ClassPublisher::JoinConnections() {
  std::list<ConnectionThread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& c : connections) c.thread.join();
}

}  // namespace qv::local_server
