/*
 * Supplies the steps around a legacy call. Ready settles which server interface may be used, while
 * Check raises a failed HRESULT and NoteRaised stores its text. Answers leave through copies
 * bounded by the caller's room.
 */
#include "flatapi/legacy_calls/forwarder.h"

#include <cstring>
#include <stdexcept>

#include "shared/files/file_methods.h"
#include "shared/text/dbcs.h"

namespace qv::flatapi::legacy_calls {

void Check(HRESULT hr) {
  if (FAILED(hr)) throw std::runtime_error(FailureText(hr));
}

bool Ready(Pre pre) {
  LegacyBackEnd& back_end = LegacyBackEnd::Instance();
  switch (pre) {
    case Pre::kProbe:
      return back_end.CheckServer() == 0;
    case Pre::kHeld:
      return back_end.Link() != nullptr;
    case Pre::kExtensionProbe:
      if (back_end.CheckServer() != 0) return false;
      [[fallthrough]];
    case Pre::kExtension:
      return back_end.Link55() || back_end.GetExtension(IID_IRemApiLink5_5);
    case Pre::kNone:
      return true;
  }
  return false;
}

void NoteRaised(LegacyBackEnd& back_end) {
  try {
    // Re-raises the current exception to sort it by type; with none being handled this would end
    // the process.
    throw;
  } catch (const std::exception& failure) {
    back_end.SetLastError(failure.what());
  } catch (...) {
    back_end.SetLastError("Unknown error");
  }
}

void CopyOut(char* buffer, std::string_view text, std::size_t chars) {
  if (!buffer) return;
  const std::string kept = qv::shared::LeftStrDBCS(text, chars);
  std::memcpy(buffer, kept.data(), kept.size());
  buffer[kept.size()] = '\0';
}

void CopySized(char* buffer, std::string_view text, int32_t size) {
  // Tested before the cast, since a negative size would become a huge count; size 5 leaves 4 bytes
  // and the NUL.
  if (!buffer || size < 1) return;
  CopyOut(buffer, text, static_cast<std::size_t>(size) - 1);
}

std::string PathFor(int32_t path_mode, std::string_view path) {
  return path_mode == 1 ? qv::shared::UNCToMappedPath(path) : std::string(path);
}

}  // namespace qv::flatapi::legacy_calls
