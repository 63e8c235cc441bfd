#pragma once
// Tconnect_thread: the library's own thread behind the thread-safe
// exports. It makes a second connection object (the current class, then
// the two older ones), logs it into the project with the session texts of
// the process state and publishes it in the global interface table, from
// which every thread-safe call fetches it for its own thread.
//
// At most one such thread exists: a thread whose attempt failed ends at
// once and is joined before its caller is answered (rather than waiting for
// messages while later calls start more threads beside it). A connected
// thread keeps its connection until Stop, which ends and joins it; the
// library's unload stops it before the library goes.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"
#include "platform/system/handle.h"

namespace qv::flatapi {

class ConnectionThread {
 public:
  static ConnectionThread& Instance();

  ConnectionThread();
  ~ConnectionThread();
  ConnectionThread(const ConnectionThread&) = delete;
  ConnectionThread& operator=(const ConnectionThread&) = delete;

  // EnsureConnectionThread: 0 when the thread's connection is ready (or
  // still not ready after 300 waits of one second on the process clock), 2
  // with `error` when the thread failed to connect.
  std::int32_t Ensure(std::string& error);
  // The thread's connection for the calling thread; null when there is none.
  CComPtr<IDispatch> Fetch() const;
  // Ends the thread (its connection disconnected, released and taken out of
  // the table) and joins it. Nothing when none runs.
  void Stop() noexcept;

  // The threads started so far (for the tests: two callers, one thread).
  std::uint64_t ThreadsStarted() const;
  // Whether a thread exists that has not been joined.
  bool ThreadAlive() const;

 private:
  struct Attempt;
  void Execute(Attempt& attempt) noexcept;
  // Creates and logs in the connection; its message when every class failed.
  CComPtr<IDispatch> Connect(std::string& failure) noexcept;
  void Disconnect(CComPtr<IDispatch> connection) noexcept;

  // Leaf: held only to read or change the fields below, never across a
  // call of the table, the object model or a wait of a thread that takes it.
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "flat API connection thread"};
  DWORD cookie_ = 0;
  bool connected_ = false;
  bool connecting_ = false;
  std::shared_ptr<Attempt> thread_;
  std::uint64_t started_ = 0;
  // Manual reset: set whenever connecting ends, so the waiters wake at once.
  qv::sys::UniqueHandle settled_;
};

}  // namespace qv::flatapi
