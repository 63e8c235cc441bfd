#pragma once
// The debugger output channel. Text goes to the installed sink; the default
// sink writes to standard error only while the environment variable
// QV_DEBUG_OUTPUT is set (to anything), and drops it otherwise. The variable
// is read again after each change of the environment made through
// platform/system/environment.h (a direct setenv is not seen).
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(const char* text);
inline void OutputDebugString(LPCWSTR text) { OutputDebugStringW(text); }
inline void OutputDebugString(const char* text) { OutputDebugStringA(text); }

namespace qv::sys {

// Receives each text as passed (UTF-8), one call per output call; calls are
// serialised.
using DebugOutputSink = std::function<void(std::string_view)>;

// Whether an output call now reaches anybody (a sink is installed, or the
// default sink is asked to write): callers that format a text for the
// channel on a busy path ask first.
bool DebugOutputWanted();

// Installs a sink (an empty one restores the default) and returns the
// previous one.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Collects every output text while it lives, for tests.
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  std::vector<std::string> Texts() const;
  // All texts in order, as one text.
  std::string Joined() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  DebugOutputSink previous_;
};

}  // namespace qv::sys
