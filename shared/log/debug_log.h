#pragma once
// The process-wide debug logs and how they are switched on.
//
// Shared units' log: registry sub-key "WIRE_SPN_DEBUG" of the product root,
// values "MASK" (default "None"), "PATH" and "MAX LINES" (default
// "10000"); always HTML. Without a "PATH" the logs go to this user's state
// folder ("quorvane/log" below $XDG_STATE_HOME or ~/.local/state), made
// 0700 when the log is on.
//
// Transport's log: the environment variables "VUVAZAD_LOG_MASK" and
// "VUVAZAD_LOG_PATH" first, then the same registry values; always HTML.
//
// Both are off when the folder is missing or cannot be written to (or,
// for the default folder, is not private to this user), and a log that is
// off never creates a file.
#include <memory>
#include <string>
#include <string_view>

#include "shared/log/loger.h"

namespace qv::shared {

// "MAX LINES": a text that is not a number gives 10000, a number below 100
// gives 100.
int ParseMaxLines(std::string_view text);

// New logs configured from the current settings, in the order mask, output
// format, maximum lines, folder.
std::unique_ptr<TQvLoger> CreateDebugLog();
std::unique_ptr<TQvLoger> CreateTransportLog();

// The process-wide instances, created from the settings on first use. The
// shared units' log lives until the process ends; the transport's log
// writes its closing line when the module unloads.
void InitDebugLog();
TQvLoger& DebugLog();
TQvLoger& TransportLog();

}  // namespace qv::shared
