#pragma once
// Starting a local server program and waiting for it to register its class.
//
// The program is run directly (no shell, no search of PATH), with standard
// input and output on /dev/null, standard error kept, no other descriptor
// of this process except the report pipe, which it finds through
// QV_COM_READY_FD: its class publisher writes a line "{clsid}" there for
// every class it offers. A watcher thread reads the pipe and the program's
// end and turns them into events, so that the wait itself runs on the
// process-wide clock (a FakeClock drives its time-out in tests).
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/local_server/server_command.h"
#include "platform/locks/ranked.h"

namespace qv::local_server {

// The watcher threads of the programs one owner started. They are joined,
// never detached: the owner (a LocalServers, which a library may hold)
// stops them before its code may go. Stopping wakes every watcher, even
// one whose program still runs; such a program is left running (other
// processes may be its clients) and, unless it has ended by then, is not
// reaped by this process.
class ProgramWatchers {
 public:
  ProgramWatchers();
  ~ProgramWatchers();  // Stop()
  ProgramWatchers(const ProgramWatchers&) = delete;
  ProgramWatchers& operator=(const ProgramWatchers&) = delete;

  // Wakes and joins every watcher; later starts are refused.
  void Stop();
  // Watchers not yet joined (finished ones are joined at the next start).
  std::size_t Running();

  // For StartServerAndWait: runs `watch` on a thread of this owner, handing
  // it the descriptor that becomes readable when the watchers stop. False
  // once stopped.
  template <typename Watch>
  bool Start(Watch&& watch);

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<bool> done;  // under mutex_
  };
  void JoinFinishedLocked();

  int stop_fd_ = -1;  // an eventfd, written once by Stop
  qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "server program watchers"};
  bool stopped_ = false;
  std::vector<Entry> entries_;
};

template <typename Watch>
bool ProgramWatchers::Start(Watch&& watch) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  JoinFinishedLocked();
  auto done = std::make_shared<bool>(false);
  entries_.reserve(entries_.size() + 1);  // so that no throw can leave a joinable thread unowned
  entries_.push_back({std::thread([this, done, watch = std::forward<Watch>(watch)]() mutable {
                        watch(stop_fd_);
                        std::lock_guard finished(mutex_);
                        *done = true;
                      }),
                      done});
  return true;
}

// S_OK once the program registered `clsid`; CO_E_SERVER_EXEC_FAILURE when
// it cannot be started, ends first, has not registered within `limit_ms`,
// or `watchers` are stopped. A program whose start failed in any way is
// stopped. The program's watcher thread belongs to `watchers`.
HRESULT StartServerAndWait(const ServerCommand& command, REFCLSID clsid, DWORD limit_ms, ProgramWatchers& watchers);

}  // namespace qv::local_server
