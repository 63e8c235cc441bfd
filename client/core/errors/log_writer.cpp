#include "client/core/errors/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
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
#include "platform/system/temp_files.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"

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

// The file holds a trace that is private to its user; it is never reached
// through a link that someone else planted under the predictable name.
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

CLog::CLog(CLogMQ& queue, int mode, qv::sys::Clock& clock, std::string folder)
    : queue_(queue), mode_(mode), clock_(clock) {
  if (mode_ == kXmlFile) {
    path_ = folder + "Zeph_" + std::to_string(static_cast<DWORD>(qv::sys::TickCount64(clock_))) + ".xml";
    const int fd = ::open(path_.c_str(), kOpenFlags | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) ThrowSystemError(qv::sys::SetLastErrorFromErrno(errno));
    const bool written = WriteAll(fd, qv::core::kTraceFileStart.data(), qv::core::kTraceFileStart.size());
    const int error = errno;
    ::close(fd);
    if (!written) ThrowSystemError(qv::sys::SetLastErrorFromErrno(error));
  }
  stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop_) ThrowSystemError(GetLastError());
  thread_.reset(qv::sys::StartThread([this](std::stop_token) { return Run(); }));
  if (!thread_) ThrowSystemError(GetLastError());
}

CLog::~CLog() { Cleanup(); }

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
  const int fd = ::open(path_.c_str(), kOpenFlags);
  if (fd < 0) {
    qv::sys::SetLastErrorFromErrno(errno);
    Global::MakeFormatError(kLogError, 0);
    return;
  }
  // Over the closing element, which the batch's text ends with again.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  const off_t at = end >= static_cast<off_t>(qv::core::kTraceFileEnd.size())
                       ? end - static_cast<off_t>(qv::core::kTraceFileEnd.size())
                       : 0;
  if (::lseek(fd, at, SEEK_SET) < 0 || !WriteAll(fd, text.data(), text.size())) {
    qv::sys::SetLastErrorFromErrno(errno);
    ::close(fd);
    Global::MakeFormatError(kLogError, 0);
    return;
  }
  ::close(fd);
}

namespace {

std::mutex& ModuleLock() {
  static std::mutex lock;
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
  std::lock_guard<std::mutex> hold(ModuleLock());
  if (traceLog == 0 || ModuleWriter()) return ModuleWriter() != nullptr;
  CLogMQ& queue = ModuleQueue();
  queue.Reset(traceLog == 1 ? CLogMQ::kErrors : CLogMQ::kEverything);
  try {
    ModuleWriter() = std::make_unique<CLog>(queue, logOutput == 1 ? kDebugOutput : kXmlFile,
                                            qv::sys::SystemClock(), qv::sys::TempFolder());
  } catch (const qv::ComError&) {
    queue.Reset(CLogMQ::kClosed);
    return false;
  }
  g_pLogMQ.store(&queue, std::memory_order_release);
  return true;
}

void CLog::Stop() {
  std::lock_guard<std::mutex> hold(ModuleLock());
  g_pLogMQ.store(nullptr, std::memory_order_release);
  if (ModuleWriter()) {
    ModuleWriter()->Cleanup();
    ModuleWriter().reset();
  }
  ModuleQueue().Reset(CLogMQ::kClosed);
}

CLog* CLog::Current() {
  std::lock_guard<std::mutex> hold(ModuleLock());
  return ModuleWriter().get();
}
