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

namespace detail {
struct ProgramWatch;
}

// A program this process started for itself (not a server that activation
// waits for) and keeps until it lets it go: started as a server program is
// (no shell, no search of PATH, no descriptor of ours but the report pipe),
// in a folder of the caller's choice. Letting it go ends the program: it
// belongs to its owner, and nothing else would ever stop it, unless the
// owner said LetRun (a program that ends itself once its work and its
// clients are done).
class LaunchedProgram {
 public:
  ~LaunchedProgram();  // End(kDefaultEndGraceMs)
  LaunchedProgram(const LaunchedProgram&) = delete;
  LaunchedProgram& operator=(const LaunchedProgram&) = delete;

  static constexpr DWORD kDefaultEndGraceMs = 5000;

  // True once the program has ended (and was reaped).
  bool Ended() const;
  // Asks the program to end (SIGTERM), waits up to `grace_ms` of the
  // process clock for it, then kills it; returns once it is reaped. Later
  // calls do nothing.
  void End(DWORD grace_ms = kDefaultEndGraceMs);
  // From now on letting the object go leaves the program running: while
  // the object lives its watcher reaps the program when it ends; once the
  // object has gone, the program runs on unwatched.
  void LetRun() { ended_ = true; }
  int pid() const;

 private:
  friend HRESULT LaunchProgram(const ServerCommand&, const std::string&, const std::string&, DWORD,
                               std::unique_ptr<LaunchedProgram>*);
  LaunchedProgram();
  std::shared_ptr<detail::ProgramWatch> watch_;
  ProgramWatchers watchers_;
  bool ended_ = false;
};

// Starts the program of `command` with `folder` as its current directory
// and, once it runs, waits up to `ready_limit_ms` of the process clock for
// it to report the line `ready_line` on its report pipe (as a class
// publisher reports a class it offers) or to end, whichever comes first;
// the outcome of that wait is not an error (the caller finds out on its own
// whether the program serves). S_OK with the program in `*program`; when
// it cannot be started, HRESULT_FROM_WIN32 of the reason and nothing runs.
HRESULT LaunchProgram(const ServerCommand& command, const std::string& folder, const std::string& ready_line,
                      DWORD ready_limit_ms, std::unique_ptr<LaunchedProgram>* program);

}  // namespace qv::local_server
