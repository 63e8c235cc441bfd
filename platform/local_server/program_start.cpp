#include "platform/local_server/program_start.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/local_server/class_publisher.h"
#include "platform/system/event.h"
#include "platform/system/last_error.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "platform/locks/ranked.h"

extern char** environ;

namespace qv::local_server {
namespace detail {

// What the watcher thread and the waiting activation share. The watcher
// outlives the wait: it reaps the program whenever it ends, unless its
// owner stops it first.
struct ProgramWatch {
  sys::UniqueHandle registered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  sys::UniqueHandle ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafInner, "server program"};  // pid and reaped, against a kill racing the reap
  pid_t pid = -1;
  bool reaped = false;

  void Kill() {
    std::lock_guard lock(mutex);
    if (!reaped && pid > 0) kill(pid, SIGKILL);
  }
};

}  // namespace detail

namespace {

using Watch = detail::ProgramWatch;

// The descriptor number the report pipe gets in the program.
constexpr int kReadyFd = 3;

void WatchProgram(std::shared_ptr<Watch> watch, int pipe_fd, int pid_fd, std::string wanted, int stop_fd) {
  // Named so that a test can see that none is left once its owner went.
  pthread_setname_np(pthread_self(), "qv-prog-watch");
  std::string lines;
  bool ended = true;
  for (;;) {
    // The report pipe last: it is dropped from the set once it closes.
    pollfd fds[3] = {{pid_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}, {pipe_fd, POLLIN, 0}};
    const int n = poll(fds, pipe_fd >= 0 ? 3 : 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) {
      // The owner is going: the program runs on unless it ended already.
      ended = (fds[0].revents & POLLIN) != 0;
      break;
    }
    if (pipe_fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[256];
      const ssize_t got = read(pipe_fd, buffer, sizeof buffer);
      if (got > 0) {
        lines.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1)) {
          if (lines.compare(0, end, wanted) == 0 && end == wanted.size()) SetEvent(watch->registered.get());
        }
        if (lines.size() > 4096) lines.clear();  // no line of ours is that long
      } else if (got == 0 || errno != EINTR) {
        close(pipe_fd);
        pipe_fd = -1;
      }
    }
    if (fds[0].revents & POLLIN) break;
  }
  {
    std::lock_guard lock(watch->mutex);
    int status = 0;
    pid_t got = -1;
    while ((got = waitpid(watch->pid, &status, ended ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    watch->reaped = got == watch->pid;
  }
  SetEvent(watch->ended.get());
  if (pipe_fd >= 0) close(pipe_fd);
  close(pid_fd);
}

// The environment of the program: ours, with the report variable set.
std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> result;
  const std::string prefix = std::string(kReadyVariable) + "=";
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e).starts_with(prefix)) continue;
    result.emplace_back(*e);
  }
  result.push_back(prefix + std::to_string(kReadyFd));
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ProgramWatchers::ProgramWatchers() : stop_fd_(eventfd(0, EFD_CLOEXEC)) {
  if (stop_fd_ < 0) throw std::system_error(errno, std::system_category(), "eventfd");
}

ProgramWatchers::~ProgramWatchers() {
  Stop();
  close(stop_fd_);
}

void ProgramWatchers::Stop() {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      stopped_ = true;
      // Stays readable: every watcher, however late it polls, sees it.
      const std::uint64_t one = 1;
      while (write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
      }
    }
    entries.swap(entries_);
  }
  for (Entry& entry : entries) entry.thread.join();
}

std::size_t ProgramWatchers::Running() {
  std::lock_guard lock(mutex_);
  JoinFinishedLocked();
  return entries_.size();
}

void ProgramWatchers::JoinFinishedLocked() {
  // A finished watcher only has its last lock of mutex_ left to let go, so
  // the join cannot wait on us.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (*it->done) {
      it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

// Starts the program of `arguments` with the report pipe as kReadyFd and
// nothing else of ours; in `folder` unless it is empty. 0 with the pid and
// the pipe's reading end, else the errno of the failure.
int SpawnReporting(const std::vector<std::string>& program, const std::string& folder, pid_t* pid, int* pipe_read) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
  // Kept clear of the numbers the program's descriptors are moved to.
  const int write_end = fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, kReadyFd + 1);
  const int dup_error = errno;
  close(pipe_fds[1]);
  if (write_end < 0) {
    close(pipe_fds[0]);
    return dup_error;
  }

  std::vector<std::string> arguments = program;
  std::vector<std::string> environment = ProgramEnvironment();
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end, kReadyFd);
  // Nothing else of ours: a connection of this process that the program
  // inherited would keep its server from seeing the client go.
  posix_spawn_file_actions_addclosefrom_np(&actions, kReadyFd + 1);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const int spawned = posix_spawn(pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(write_end);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return spawned;
  }
  *pipe_read = pipe_fds[0];
  return 0;
}

// Hands the started program to a watcher of `watchers`, which reads its
// report pipe for `wanted` and sees it end. False (descriptors closed) when
// it cannot be watched.
bool WatchStarted(const std::shared_ptr<Watch>& watch, int pipe_read, std::string wanted, ProgramWatchers& watchers) {
  const int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, watch->pid, 0));
  if (pid_fd < 0) {
    // Without a way to see it end, the program cannot be waited for.
    close(pipe_read);
    return false;
  }
  bool started = false;
  try {
    started = watchers.Start([watch, pipe_read, pid_fd, wanted = std::move(wanted)](int stop_fd) mutable {
      WatchProgram(std::move(watch), pipe_read, pid_fd, std::move(wanted), stop_fd);
    });
  } catch (...) {
    close(pipe_read);
    close(pid_fd);
    throw;
  }
  if (!started) {  // the owner is going
    close(pipe_read);
    close(pid_fd);
  }
  return started;
}

// A start that fails in any way, a wait that breaks or throws included,
// must not leave the program behind: it is stopped, and reaped by the
// watcher, or here while there is no watcher yet.
struct StopUnlessKept {
  Watch& watch;
  bool watched = false;
  bool kept = false;
  ~StopUnlessKept() {
    if (kept) return;
    watch.Kill();
    if (!watched) {
      while (waitpid(watch.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      {
        std::lock_guard lock(watch.mutex);
        watch.reaped = true;
      }
      SetEvent(watch.ended.get());
    }
  }
};

}  // namespace

HRESULT StartServerAndWait(const ServerCommand& command, REFCLSID clsid, DWORD limit_ms, ProgramWatchers& watchers) {
  if (command.arguments.empty()) return CO_E_SERVER_EXEC_FAILURE;
  auto watch = std::make_shared<Watch>();
  if (!watch->registered || !watch->ended) return E_OUTOFMEMORY;
  pid_t pid = -1;
  int pipe_read = -1;
  if (SpawnReporting(command.arguments, {}, &pid, &pipe_read) != 0) return CO_E_SERVER_EXEC_FAILURE;
  watch->pid = pid;
  StopUnlessKept stop{*watch};
  if (!WatchStarted(watch, pipe_read, text::Utf16ToUtf8(qv::GuidToU16String(clsid)), watchers)) {
    return CO_E_SERVER_EXEC_FAILURE;
  }
  stop.watched = true;

  const HANDLE events[] = {watch->registered.get(), watch->ended.get()};
  stop.kept = WaitForMultipleObjects(2, events, FALSE, limit_ms) == WAIT_OBJECT_0;
  return stop.kept ? S_OK : CO_E_SERVER_EXEC_FAILURE;
}

LaunchedProgram::LaunchedProgram() : watch_(std::make_shared<Watch>()) {}

LaunchedProgram::~LaunchedProgram() { End(); }

bool LaunchedProgram::Ended() const { return WaitForSingleObject(watch_->ended.get(), 0) == WAIT_OBJECT_0; }

int LaunchedProgram::pid() const { return watch_->pid; }

void LaunchedProgram::End(DWORD grace_ms) {
  if (ended_) return;
  ended_ = true;
  // Never started (its start failed): there is nothing to end, and no pid
  // of ours to signal (-1 would reach every process of the user).
  if (watch_->pid <= 0) return;
  {
    std::lock_guard lock(watch_->mutex);
    if (!watch_->reaped) kill(watch_->pid, SIGTERM);  // pid > 0: checked above
  }
  if (WaitForSingleObject(watch_->ended.get(), grace_ms) != WAIT_OBJECT_0) {
    watch_->Kill();
    WaitForSingleObject(watch_->ended.get(), INFINITE);
  }
  watchers_.Stop();
}

HRESULT LaunchProgram(const ServerCommand& command, const std::string& folder, const std::string& ready_line,
                      DWORD ready_limit_ms, std::unique_ptr<LaunchedProgram>* program) {
  if (!program) return E_POINTER;
  program->reset();
  if (command.arguments.empty()) return E_INVALIDARG;
  std::unique_ptr<LaunchedProgram> made(new LaunchedProgram());
  Watch& watch = *made->watch_;
  if (!watch.registered || !watch.ended) return E_OUTOFMEMORY;
  pid_t pid = -1;
  int pipe_read = -1;
  if (const int error = SpawnReporting(command.arguments, folder, &pid, &pipe_read); error != 0) {
    return HRESULT_FROM_WIN32(sys::Win32ErrorFromErrno(error));
  }
  watch.pid = pid;
  StopUnlessKept stop{watch};
  if (!WatchStarted(made->watch_, pipe_read, ready_line, made->watchers_)) return E_FAIL;
  stop.watched = true;
  stop.kept = true;
  // Ready or not: the caller goes on either way.
  const HANDLE events[] = {watch.registered.get(), watch.ended.get()};
  WaitForMultipleObjects(2, events, FALSE, ready_limit_ms);
  *program = std::move(made);
  return S_OK;
}

}  // namespace qv::local_server
