#pragma once
// The frame every export body runs in. No exception leaves it: a failure
// of the general exception class (automation errors included) becomes
// result 2 with its message as the last error; anything else, which the
// host could not survive, becomes 2 with "Error: <export>: Unknown error.".
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "flatapi/frame/messages.h"
#include "flatapi/state/process_state.h"
#include "platform/errors/com_error.h"
#include "shared/text/exception.h"

namespace qv::flatapi {

inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultNoConnection = 1;
inline constexpr std::int32_t kResultFailed = 2;

// The call log's lines around a logged export.
void LogExportStarted(std::string_view export_name);
void LogExportEnded(std::string_view export_name);

// A fixed message of the API, translated, as the last error.
void SetTranslatedError(std::string_view message);

// Runs `work` (returning the result code) and turns what escapes it into 2.
template <class Work>
std::int32_t RunGuarded(std::string_view export_name, Work&& work) noexcept {
  try {
    try {
      return std::forward<Work>(work)();
    } catch (const qv::shared::Exception& failure) {
      ProcessState::Instance().SetLastErrorText(failure.what());
    } catch (const qv::ComError& failure) {
      ProcessState::Instance().SetLastErrorText(failure.what());
    } catch (...) {
      ProcessState::Instance().SetLastErrorText(UnclassifiedErrorText(export_name));
    }
  } catch (...) {
    // Not even the text could be kept (memory): the result still says 2.
  }
  return kResultFailed;
}

// The frame of an object-model export: the last error emptied, 1 when no
// connection is held, else `work` with the held connection.
template <class Work>
std::int32_t RunConnected(std::string_view export_name, Work&& work) noexcept {
  return RunGuarded(export_name, [&]() -> std::int32_t {
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    return work(connection.get());
  });
}

// `work` in the frame, then `ending` (what closes the call, such as its
// log line). A failure of the ending never hides the work's own: after a
// failed work it is ignored; after a successful one it makes the result 2
// with its text.
template <class Work, class Ending>
std::int32_t RunWithEnding(std::string_view export_name, Work&& work, Ending&& ending) noexcept {
  const std::int32_t result = RunGuarded(export_name, std::forward<Work>(work));
  if (result != kResultOk) {
    try {
      ending();
    } catch (...) {
      // The work's failure is the one the host is told.
    }
    return result;
  }
  return RunGuarded(export_name, [&]() -> std::int32_t {
    ending();
    return kResultOk;
  });
}

// The same with the call log's lines around it.
template <class Work>
std::int32_t RunLogged(std::string_view export_name, Work&& work) noexcept {
  return RunWithEnding(
      export_name,
      [&]() -> std::int32_t {
        LogExportStarted(export_name);
        return work();
      },
      [&] { LogExportEnded(export_name); });
}

// A deprecated export: the deprecation text as the last error, 2.
std::int32_t Deprecated(std::string_view export_name, bool blank_between = false) noexcept;

// The last error into a caller's 1023-byte buffer: at most 1022 bytes and
// a NUL, then the text is emptied; a text of white space only stays and the
// buffer gets an empty text. A null buffer is skipped. Always 0.
std::int32_t CopyLastErrorText(char* buffer) noexcept;

}  // namespace qv::flatapi
