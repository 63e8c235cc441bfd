#pragma once
// A background thread that runs a pass at once and then after every period
// until it is stopped. Stopping wakes it at once and waits for the pass in
// progress to end, so it never dies while holding its owner's lock. The
// pause goes through the process clock, so tests can drive it.
#include <functional>
#include <thread>

#include "platform/automation/types.h"
#include "platform/system/handle.h"

class CCleaningThread {
 public:
  CCleaningThread();
  ~CCleaningThread();
  CCleaningThread(const CCleaningThread&) = delete;
  CCleaningThread& operator=(const CCleaningThread&) = delete;

  // periodMs() is read after each pass, so a changed setting takes effect
  // at the next pause. False when the thread is running, has been stopped,
  // or could not be created.
  bool Start(std::function<void()> pass, std::function<DWORD()> periodMs);
  bool Started() const { return thread_.joinable(); }
  // Final: a stopped thread is not started again.
  void Stop();

 private:
  HANDLE stop_;
  bool stopped_ = false;
  std::thread thread_;
};
