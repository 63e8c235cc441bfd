#pragma once
// The steps the load and save exports share: the flags, the roads of
// LAN-only mode and of the legacy back end (which answer the server's
// folder itself), the busy answer and the call-log line of a save that
// uploads nothing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::flatapi {

inline constexpr std::int32_t kResultSavedWithFailures = 555;

// Flags bit value 2: the transfer runs in the background.
inline bool InBackground(std::int32_t flags) { return (flags & 2) != 0; }

// The process works on the repository folder directly (LAN-only mode 1).
bool LanOnly();

// The busy answer: the text as the last error (translated or as it is,
// as each export has it), 2.
std::int32_t RefuseWhileBusy(bool translated);

// A save in LAN-only mode or with the legacy back end: 0, nothing sent.
// Those tools write the repository folder themselves; the call log says
// that nothing was uploaded, so a missing file can be traced.
std::int32_t NothingUploaded(std::string_view export_name);

// The server's folder a call wrote into `area` (1024 bytes) handed to the
// caller on answer 0: mapped to this client's folder when the server runs
// on UNIX, else as it is. Any other answer passes unchanged.
std::int32_t AnswerServerFolder(std::int32_t result, const char* area, std::int32_t* size, char* buffer);

// The legacy back end's answer of a folder: `call` fills a 1024-byte area;
// on 0 the folder goes to the caller. None when the call raised (the
// export goes on as without the legacy back end).
template <class Call>
std::optional<std::int32_t> LegacyFolder(Call&& call, std::int32_t* size, char* buffer);

}  // namespace qv::flatapi

#include "flatapi/transfers/caller_path.h"

namespace qv::flatapi {

template <class Call>
std::optional<std::int32_t> LegacyFolder(Call&& call, std::int32_t* size, char* buffer) {
  char area[1024] = "";
  std::int32_t result = 0;
  try {
    result = call(area);
  } catch (...) {
    return std::nullopt;
  }
  area[sizeof area - 1] = '\0';
  if (result == 0) CopyPathOut(area, size, buffer);
  return result;
}

}  // namespace qv::flatapi
