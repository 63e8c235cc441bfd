#pragma once
// CLog: the trace writer. A thread of its own moves record texts from the
// trace queue, at most 30 at a time with a 50 ms pause between batches, to
// the debugger output (mode 0) or to an XML file (mode 1), so that traced
// calls never wait for the output.
#include <string>

#include "platform/automation/types.h"
#include "platform/system/clock.h"
#include "platform/system/handle.h"

class CLogMQ;

class CLog {
 public:
  static constexpr int kDebugOutput = 0;
  static constexpr int kXmlFile = 1;
  static constexpr std::size_t kBatchRecords = 30;
  static constexpr DWORD kPauseMs = 50;

  // Mode 1 first creates "<folder>Zeph_<tick>.xml" holding an empty XML
  // element (folder with its trailing separator): a new file, mode 0600,
  // "Zeph_<tick>_2.xml" and so on when the name is taken. Throws
  // qv::ComError with the system error when the file or the thread cannot
  // be created.
  CLog(CLogMQ& queue, int mode, qv::sys::Clock& clock, std::string folder);
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Stops the writer and waits for its thread to end; texts still queued
  // stay unwritten. Safe to call twice.
  void Cleanup();

  const std::string& FilePath() const { return path_; }

  // Module start: traceLog 0 leaves tracing off, 1 traces errors, any
  // other value everything; logOutput 1 writes to the debugger output,
  // any other value to a file in this user's state folder ("quorvane/trace"
  // below $XDG_STATE_HOME or ~/.local/state, 0700). When the writer cannot start, tracing
  // stays off. Returns whether tracing is on.
  static bool Start(DWORD traceLog, DWORD logOutput);
  // Module unload: stops the writer and closes the queue; records that
  // close afterwards find no queue.
  static void Stop();
  // The running module writer, or null.
  static CLog* Current();

 private:
  DWORD Run();
  void WriteBatch(const std::u16string& batch);
  void WriteToFile(const std::u16string& batch);

  CLogMQ& queue_;
  const int mode_;
  qv::sys::Clock& clock_;
  std::string path_;
  int fd_ = -1;
  qv::sys::UniqueHandle stop_;
  qv::sys::UniqueHandle thread_;
};
