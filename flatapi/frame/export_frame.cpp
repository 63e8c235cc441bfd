#include "flatapi/frame/export_frame.h"

#include <cstring>

#include "flatapi/call_log/call_log.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/translate.h"

namespace qv::flatapi {

void LogExportStarted(std::string_view export_name) {
  CallLog().LogStarted(qv::text::Utf8ToUtf16(export_name));
}

void LogExportEnded(std::string_view export_name) { CallLog().LogEnded(qv::text::Utf8ToUtf16(export_name)); }

void SetTranslatedError(std::string_view message) {
  ProcessState::Instance().SetLastErrorText(qv::shared::Translate(message));
}

std::int32_t Deprecated(std::string_view export_name, bool blank_between) noexcept {
  return RunGuarded(export_name, [&]() -> std::int32_t {
    ProcessState::Instance().SetLastErrorText(DeprecationText(export_name, blank_between));
    return kResultFailed;
  });
}

std::int32_t CopyLastErrorText(char* buffer) noexcept {
  constexpr std::size_t kMostBytes = 1022;
  if (buffer == nullptr) return kResultOk;
  buffer[0] = '\0';
  try {
    // A long text is cut before a character that would not fit whole, as
    // every other copy into a host's buffer is.
    const std::string whole = ProcessState::Instance().TakeLastErrorText();
    const std::string text = whole.size() <= kMostBytes ? whole : qv::shared::LeftStrDBCS(whole, kMostBytes);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
  } catch (...) {
    // The buffer keeps its empty text.
  }
  return kResultOk;
}

}  // namespace qv::flatapi
