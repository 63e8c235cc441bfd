#include "shared/ui/clipboard/clipboard_stream.h"

#include "platform/clipboard/clipboard.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace qv::ui {

DWORD ReadClipboardData(UINT format, std::string& stream, std::size_t& size) {
  size = 0;
  const auto text = qv::clip::GetClipboardText(format);
  if (!text) {
    ::SetLastError(kNoClipboardData);
    return kNoClipboardData;
  }
  const std::string bytes = qv::text::Utf16ToUtf8(*text);
  stream += bytes;
  size = bytes.size();
  return 0;
}

bool WriteClipboardData(UINT format, std::string_view stream) {
  // A stream that is not UTF-8 would come back changed; refuse it rather
  // than place altered data.
  if (!qv::text::IsValidUtf8(stream)) return false;
  return qv::clip::ReplaceClipboardText(format, qv::text::Utf8ToUtf16(stream));
}

}  // namespace qv::ui
