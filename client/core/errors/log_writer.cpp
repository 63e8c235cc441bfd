#include "client/core/errors/log_writer.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/trace_output.h"
#include "platform/errors/com_error.h"
#include "platform/system/debug_output.h"
#include "platform/system/event.h"
#include "platform/system/last_error.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "shared/log/private_files.h"
#include "platform/locks/ranked.h"

namespace {

// Message 353, "Log Error : ".
constexpr UINT kLogError = 353;

[[noreturn]] void ThrowSystemError(DWORD error) {
  qv::ThrowComError(qv::core::Win32HResult(static_cast<LONG>(error)));
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

CLog::CLog(CLogMQ& queue, int mode, qv::sys::Clock& clock, std::string folder)
    : queue_(queue), mode_(mode), clock_(clock) {
  if (mode_ == kXmlFile) {
    // The trace is private to its user: always a new file of its own (the
    // next number when the name is taken, never through a planted link),
    // kept open so that nobody can put another file in its place.
    const std::string base = folder + "Zeph_" + std::to_string(static_cast<DWORD>(qv::sys::TickCount64(clock_)));
    fd_ = qv::shared::CreatePrivateFile(base, ".xml", path_);
    if (fd_ < 0) ThrowSystemError(qv::sys::SetLastErrorFromErrno(errno));
    if (!WriteAll(fd_, qv::core::kTraceFileStart.data(), qv::core::kTraceFileStart.size())) {
      const int error = errno;
      ::close(fd_);
      fd_ = -1;
      ThrowSystemError(qv::sys::SetLastErrorFromErrno(error));
    }
  }
  stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (stop_) thread_.reset(qv::sys::StartThread([this](std::stop_token) { return Run(); }));
  if (!thread_) {
    const DWORD error = GetLastError();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ThrowSystemError(error);
  }
}

CLog::~CLog() {
  Cleanup();
  if (fd_ >= 0) ::close(fd_);
}

void CLog::Cleanup() {
  qv::sys::UniqueHandle thread(thread_.release());
  if (!thread) return;
  DWORD exitCode = 0;
  const bool ended = GetExitCodeThread(thread.get(), &exitCode) && exitCode != STILL_ACTIVE;
  if (!ended) {
    SetEvent(stop_.get());
    WaitForSingleObject(thread.get(), INFINITE);
  }
  OutputDebugStringA("CLog::Cleanup - ThreadLogProc completed.\r\n");
}

DWORD CLog::Run() {
  const HANDLE stop = stop_.get();
  for (;;) {
    std::u16string batch;
    queue_.TakeBatch(batch, kBatchRecords);
    if (!batch.empty()) WriteBatch(batch);
    if (qv::sys::WaitForObjects({&stop, 1}, false, kPauseMs, clock_) == WAIT_OBJECT_0) break;
  }
  return 0;
}

void CLog::WriteBatch(const std::u16string& batch) {
  if (mode_ == kDebugOutput) {
    for (const std::u16string& line : qv::core::TraceDebugLines(batch)) OutputDebugStringW(line.c_str());
  } else if (mode_ == kXmlFile) {
    WriteToFile(batch);
  }
}

void CLog::WriteToFile(const std::u16string& batch) {
  const std::string text = qv::text::Utf16ToUtf8(qv::core::TraceXml(batch));
  const int fd = fd_;
  // Over the closing element, which the batch's text ends with again.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  const off_t at = end >= static_cast<off_t>(qv::core::kTraceFileEnd.size())
                       ? end - static_cast<off_t>(qv::core::kTraceFileEnd.size())
                       : 0;
  if (::lseek(fd, at, SEEK_SET) < 0 || !WriteAll(fd, text.data(), text.size())) {
    qv::sys::SetLastErrorFromErrno(errno);
    Global::MakeFormatError(kLogError, 0);
  }
}

namespace {

qv::locks::Mutex& ModuleLock() {
  static qv::locks::Mutex lock{qv::locks::Rank::kLog, "log writer"};
  return lock;
}

// The module's queue lives as long as the process: a record that opened
// while tracing was on may close after Stop and must find a (closed)
// queue, not freed memory.
CLogMQ& ModuleQueue() {
  static CLogMQ* queue = new CLogMQ(CLogMQ::kClosed);
  return *queue;
}

// Ended only by Stop, which the module runs when it is unloaded. At process
// exit that runs after the destructors of the statics, so a writer owned by
// a static would be destroyed there first and then a second time by Stop.
std::unique_ptr<CLog>& ModuleWriter() {
  static auto* writer = new std::unique_ptr<CLog>;
  return *writer;
}

}  // namespace

bool CLog::Start(DWORD traceLog, DWORD logOutput) {
  std::lock_guard<qv::locks::Mutex> hold(ModuleLock());
  if (traceLog == 0 || ModuleWriter()) return ModuleWriter() != nullptr;
  CLogMQ& queue = ModuleQueue();
  queue.Reset(traceLog == 1 ? CLogMQ::kErrors : CLogMQ::kEverything);
  const int mode = logOutput == 1 ? kDebugOutput : kXmlFile;
  // The trace goes to this user's own state folder, never to a folder that
  // every user shares.
  const std::string folder = qv::shared::UserStateFolder("trace");
  if (mode == kXmlFile && !qv::shared::EnsurePrivateFolder(folder)) {
    queue.Reset(CLogMQ::kClosed);
    return false;
  }
  try {
    ModuleWriter() = std::make_unique<CLog>(queue, mode, qv::sys::SystemClock(), folder + "/");
  } catch (const qv::ComError&) {
    queue.Reset(CLogMQ::kClosed);
    return false;
  }
  g_pLogMQ.store(&queue, std::memory_order_release);
  return true;
}

void CLog::Stop() {
  std::lock_guard<qv::locks::Mutex> hold(ModuleLock());
  g_pLogMQ.store(nullptr, std::memory_order_release);
  if (ModuleWriter()) {
    ModuleWriter()->Cleanup();
    ModuleWriter().reset();
  }
  ModuleQueue().Reset(CLogMQ::kClosed);
}

CLog* CLog::Current() {
  std::lock_guard<qv::locks::Mutex> hold(ModuleLock());
  return ModuleWriter().get();
}
