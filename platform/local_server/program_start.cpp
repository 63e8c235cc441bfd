#include "platform/local_server/program_start.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/local_server/class_publisher.h"
#include "platform/system/event.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "platform/locks/ranked.h"

extern char** environ;

namespace qv::local_server {
namespace {

// The descriptor number the report pipe gets in the program.
constexpr int kReadyFd = 3;

// What the watcher thread and the waiting activation share. The watcher
// outlives the wait: it reaps the program whenever it ends.
struct Watch {
  sys::UniqueHandle registered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  sys::UniqueHandle ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafInner, "server program"};  // pid and reaped, against a kill racing the reap
  pid_t pid = -1;
  bool reaped = false;

  void Kill() {
    std::lock_guard lock(mutex);
    if (!reaped) kill(pid, SIGKILL);
  }
};

void WatchProgram(std::shared_ptr<Watch> watch, int pipe_fd, int pid_fd, std::string wanted) {
  std::string lines;
  for (;;) {
    pollfd fds[2] = {{pid_fd, POLLIN, 0}, {pipe_fd, POLLIN, 0}};
    const int n = poll(fds, pipe_fd >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (pipe_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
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
    while (waitpid(watch->pid, &status, 0) < 0 && errno == EINTR) {
    }
    watch->reaped = true;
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

HRESULT StartServerAndWait(const ServerCommand& command, REFCLSID clsid, DWORD limit_ms) {
  if (command.arguments.empty()) return CO_E_SERVER_EXEC_FAILURE;
  auto watch = std::make_shared<Watch>();
  if (!watch->registered || !watch->ended) return E_OUTOFMEMORY;

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return CO_E_SERVER_EXEC_FAILURE;
  // Kept clear of the numbers the program's descriptors are moved to.
  const int write_end = fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, kReadyFd + 1);
  close(pipe_fds[1]);
  if (write_end < 0) {
    close(pipe_fds[0]);
    return CO_E_SERVER_EXEC_FAILURE;
  }

  std::vector<std::string> arguments = command.arguments;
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
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(write_end);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  watch->pid = pid;
  // A start that fails in any way, a wait that breaks or throws included,
  // must not leave the program behind: it is stopped, and reaped by the
  // watcher, or here while there is no watcher yet.
  struct StopUnlessRegistered {
    Watch& watch;
    bool watched = false;
    bool registered = false;
    ~StopUnlessRegistered() {
      if (registered) return;
      watch.Kill();
      if (!watched) {
        while (waitpid(watch.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
    }
  } stop{*watch};
  const int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pid_fd < 0) {
    // Without a way to see it end, the program cannot be waited for.
    close(pipe_fds[0]);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  try {
    std::thread(WatchProgram, watch, pipe_fds[0], pid_fd, text::Utf16ToUtf8(qv::GuidToU16String(clsid))).detach();
  } catch (...) {
    close(pipe_fds[0]);
    close(pid_fd);
    throw;
  }
  stop.watched = true;

  const HANDLE events[] = {watch->registered.get(), watch->ended.get()};
  stop.registered = WaitForMultipleObjects(2, events, FALSE, limit_ms) == WAIT_OBJECT_0;
  return stop.registered ? S_OK : CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace qv::local_server
