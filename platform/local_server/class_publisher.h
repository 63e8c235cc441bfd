#pragma once
// The server side of local servers: the class objects a process registered
// with CLSCTX_LOCAL_SERVER, each listening on its socket in the rendezvous
// folder. Every accepted connection is checked (same user only), counted
// towards the process's lifetime and served on a thread of its own.
#include <sys/types.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/unknown.h"
#include "platform/local_server/peer_credentials.h"
#include "platform/local_server/transport.h"
#include "platform/locks/ranked.h"

namespace qv::local_server {

// The variable through which a started server is told where to report the
// classes it registers; see ProgramStart.
inline constexpr const char* kReadyVariable = "QV_COM_READY_FD";

class ClassPublisher {
 public:
  ClassPublisher(std::string folder, LocalServerTransport& transport, CredentialSource credentials);
  ~ClassPublisher();
  ClassPublisher(const ClassPublisher&) = delete;
  ClassPublisher& operator=(const ClassPublisher&) = delete;

  HRESULT Publish(REFCLSID clsid, IUnknown* object, DWORD flags, DWORD cookie);
  // Stops accepting for the registration; connections already open go on.
  void Withdraw(DWORD cookie);
  // Stops accepting for every registration (the process is ending).
  void WithdrawAll();
  // Waits for the connections served so far to end.
  void JoinConnections();

 private:
  struct Offer;
  void AcceptLoop(Offer& offer);
  void Serve(int fd, IUnknown* object);
  static void StopOffer(Offer& offer);
  void ReportReady(REFCLSID clsid);

  const std::string folder_;
  LocalServerTransport& transport_;
  const CredentialSource credentials_;
  int ready_fd_ = -1;

  qv::locks::Mutex mutex_{qv::locks::Rank::kLeafOuter, "class publisher offers"};  // the offers and the connection threads; a leaf lock
  std::vector<std::unique_ptr<Offer>> offers_;
  // Threads of the connections served; those that ended are joined as the
  // next connection comes, so a long-lived server does not gather them.
  struct ConnectionThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::list<ConnectionThread> connections_;
};

}  // namespace qv::local_server
