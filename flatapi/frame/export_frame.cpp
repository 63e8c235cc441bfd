#include "flatapi/frame/export_frame.h"

#include <cstring>

#include "flatapi/call_log/call_log.h"
#include "platform/text/utf.h"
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
    const std::string text = ProcessState::Instance().TakeLastErrorText();
    const std::size_t n = text.size() < kMostBytes ? text.size() : kMostBytes;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  } catch (...) {
    // The buffer keeps its empty text.
  }
  return kResultOk;
}

}  // namespace qv::flatapi
