/*
 * Runs a pass repeatedly on one thread, with a timed wait on a stop event as the pause between
 * passes.
 */
#include "client/core/project/cleaning_thread.h"

#include <system_error>

#include "platform/system/event.h"
#include "platform/system/wait.h"

// Manual reset, initially unsignalled: once set it stays set, so a stop during a pass ends the
// following wait at once.
CCleaningThread::CCleaningThread() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CCleaningThread::~CCleaningThread() {
  // The thread waits on the event, so it is joined before the handle closes.
  Stop();
  if (stop_) CloseHandle(stop_);
}

bool CCleaningThread::Start(std::function<void()> pass, std::function<DWORD()> periodMs) {
  if (!stop_ || stopped_ || thread_.joinable()) return false;
  try {
    thread_ = std::thread([this, pass = std::move(pass), periodMs = std::move(periodMs)] {
      do {
        pass();
      } while (WaitForSingleObject(stop_, periodMs()) == WAIT_TIMEOUT);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CCleaningThread::Stop() {
  stopped_ = true;
  if (stop_) SetEvent(stop_);
  if (thread_.joinable()) thread_.join();
}
