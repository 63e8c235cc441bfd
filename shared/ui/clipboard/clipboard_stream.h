#pragma once
// Raw clipboard data to and from a stream. The process clipboard holds one
// text per format; the stream holds that text's bytes as UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/automation/types.h"

namespace qv::ui {

// What ReadClipboardData answers when the clipboard holds no data of the
// format (the system's "element not found").
inline constexpr DWORD kNoClipboardData = 1168;

// Appends the data of `format` to `stream`; `size` is its byte count.
// 0, or kNoClipboardData (also the thread's last error) with the stream
// unchanged and size 0 when the clipboard holds no such data.
DWORD ReadClipboardData(UINT format, std::string& stream, std::size_t& size);

// Empties the clipboard and places the whole stream under `format` (an
// empty stream places empty data). False, and the clipboard left as it
// was, for a number nobody registered or a stream that is not UTF-8.
bool WriteClipboardData(UINT format, std::string_view stream);

}  // namespace qv::ui
