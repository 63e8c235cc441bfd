#include "flatapi/connect_thread/connect_thread.h"

#include <mutex>
#include <utility>
#include <vector>

#include "flatapi/connect_thread/global_table.h"
#include "flatapi/connect_thread/session_connection.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy/wide_text.h"
#include "flatapi/state/process_state.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "shared/text/translate.h"

namespace qv::flatapi {

// One started thread: its handle, its quit request and its failure.
struct ConnectionThread::Attempt {
  qv::sys::UniqueHandle handle;
  qv::sys::UniqueHandle quit{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::string error;  // under the owner's mutex_
};

namespace {

constexpr int kMostWaits = 300;
constexpr DWORD kWaitMs = 1000;

// "Cannot initialize connection:", a line break and the reason.
std::string FailureText(const std::string& reason) noexcept {
  try {
    return qv::shared::TranslateFmt("Cannot initialize connection:<\\n>%s", {reason});
  } catch (...) {
    return "Cannot initialize connection";
  }
}

}  // namespace

ConnectionThread& ConnectionThread::Instance() {
  static ConnectionThread thread;
  return thread;
}

ConnectionThread::ConnectionThread() : settled_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ConnectionThread::~ConnectionThread() { Stop(); }

std::int32_t ConnectionThread::Ensure(std::string& error) {
  error.clear();
  try {
    std::shared_ptr<Attempt> mine;
    {
      std::lock_guard<qv::locks::Mutex> hold(mutex_);
      if (cookie_ == 0 && !connected_ && !connecting_) {
        // The one before has ended (failed, or stopped): its exit is
        // complete before another starts, so one thread at most runs.
        if (thread_) WaitForSingleObject(thread_->handle.get(), INFINITE);
        thread_.reset();
        auto attempt = std::make_shared<Attempt>();
        connecting_ = true;
        ResetEvent(settled_.get());
        // The thread borrows its attempt: whoever drops the last reference
        // has waited for the thread's function to return first, and closing
        // the last handle then waits for its exit to finish.
        Attempt* borrowed = attempt.get();
        attempt->handle.reset(qv::sys::StartThread([this, borrowed](std::stop_token) -> DWORD {
          Execute(*borrowed);
          return 0;
        }));
        if (!attempt->handle) {
          connecting_ = false;
          SetEvent(settled_.get());
          throw qv::shared::Exception("The connection thread could not be started");
        }
        ++started_;
        thread_ = std::move(attempt);
      }
      mine = thread_;
    }
    for (int wait = 0; wait < kMostWaits; ++wait) {
      {
        std::lock_guard<qv::locks::Mutex> hold(mutex_);
        if (!connecting_) break;
      }
      WaitForSingleObject(settled_.get(), kWaitMs);
    }
    std::string failure;
    {
      std::lock_guard<qv::locks::Mutex> hold(mutex_);
      if (mine) failure = mine->error;
    }
    if (failure.empty()) return 0;
    // A failed thread ends by itself; its caller is answered once it has.
    if (mine) {
      WaitForSingleObject(mine->handle.get(), INFINITE);
      std::lock_guard<qv::locks::Mutex> hold(mutex_);
      if (thread_ == mine) thread_.reset();
    }
    mine.reset();
    error = std::move(failure);
    return 2;
  } catch (const std::exception& failure) {
    error = FailureText(failure.what());
  } catch (...) {
    error = FailureText("Unknown error");
  }
  return 2;
}

CComPtr<IDispatch> ConnectionThread::Fetch() const {
  DWORD cookie = 0;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    cookie = cookie_;
  }
  return FetchFromTable(cookie);
}

void ConnectionThread::Stop() noexcept {
  std::shared_ptr<Attempt> attempt;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    attempt = thread_;
  }
  if (!attempt) return;
  SetEvent(attempt->quit.get());
  WaitForSingleObject(attempt->handle.get(), INFINITE);
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    if (thread_ == attempt) thread_.reset();
  }
  // The last handle closed here waits for the thread's exit to finish.
  attempt.reset();
}

std::uint64_t ConnectionThread::ThreadsStarted() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return started_;
}

bool ConnectionThread::ThreadAlive() const {
  std::shared_ptr<Attempt> attempt;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    attempt = thread_;
  }
  return attempt && WaitForSingleObject(attempt->handle.get(), 0) == WAIT_TIMEOUT;
}

void ConnectionThread::Execute(Attempt& attempt) noexcept {
  const bool initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  std::string failure;
  CComPtr<IDispatch> connection = Connect(failure);
  DWORD cookie = connection ? RegisterInTable(connection.get()) : 0;
  if (connection && cookie == 0 && failure.empty()) {
    failure = FailureText("The connection could not be kept in the interface table");
  }
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    if (cookie != 0) {
      cookie_ = cookie;
      connected_ = true;
    } else {
      attempt.error = failure;
    }
    connecting_ = false;
  }
  SetEvent(settled_.get());
  if (cookie != 0) {
    WaitForSingleObject(attempt.quit.get(), INFINITE);
    Disconnect(std::move(connection));
  } else {
    // Not kept: let go without the lock, which a caller starting the next
    // thread may hold while it waits for this one's end.
    LetGoConnection(std::move(connection));
  }
  if (initialized) CoUninitialize();
}

CComPtr<IDispatch> ConnectionThread::Connect(std::string& failure) noexcept {
  try {
    return OpenSessionConnection(OldestProjectName::kProjectOnly);
  } catch (const std::exception& e) {
    failure = FailureText(e.what());
  } catch (...) {
    failure = FailureText("Unknown error");
  }
  return {};
}

void ConnectionThread::Disconnect(CComPtr<IDispatch> connection) noexcept {
  LetGoConnection(connection);
  DWORD cookie = 0;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    cookie = std::exchange(cookie_, 0);
    connected_ = false;
    connecting_ = false;
  }
  RevokeFromTable(cookie);
  connection.Release();
}

}  // namespace qv::flatapi
