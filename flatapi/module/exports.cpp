// The exports: each body runs inside the frame (frame/export_frame.h), so
// no exception reaches the host.
#include "flatapi/qvclient.h"

#include <algorithm>
#include <cstring>

#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/legacy_calls/server_calls.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/state/process_state.h"

using qv::flatapi::kResultOk;
using qv::flatapi::ProcessState;
using qv::flatapi::RunGuarded;
using qv::flatapi::Variant;

extern "C" {

// Answers questions about the session as a whole: its version, LAN-only mode, last error, whether
// the server responds, and the default test set's name. ProcessState holds the shared mode and
// version, and the version, error and server-check exports branch on its legacy flag: the legacy
// back end answers in legacy mode, the object model or the stored error text otherwise. In legacy
// mode the version is therefore a fixed constant, not the server's.
int32_t GetQvVersion(void) {
  return RunGuarded("GetQvVersion", []() -> int32_t {
    const ProcessState& state = ProcessState::Instance();
    return state.LegacyMode() ? qv::flatapi::kLegacyVersion : state.ServerVersion();
  });
}

int32_t GetLANOnlyMode(void) {
  // A failure while deciding counts as "work through the storage".
  const int32_t mode = RunGuarded("GetLANOnlyMode", [] { return int32_t{qv::flatapi::ProcessLanOnlyMode()}; });
  // Folds the result to 0 or 1, so the host gets no other number from this export.
  return mode == 1 ? 1 : 0;
}

int32_t SetLANOnlyMode(int32_t mode) {
  return RunGuarded("SetLANOnlyMode", [mode]() -> int32_t {
    ProcessState::Instance().SetLanOnlyMode(mode);
    return kResultOk;
  });
}

// In legacy mode the failures are the legacy back end's, not the object
// model's.
int32_t QvAPI_GetLastErrorString(char* buffer) {
  if (!ProcessState::Instance().LegacyMode()) return qv::flatapi::CopyLastErrorText(buffer);
  return RunGuarded("QvAPI_GetLastErrorString", [buffer] {
    // Emptied before the call, so if the legacy back end fails without writing, the host reads an
    // empty string and not old bytes.
    if (buffer) buffer[0] = '\0';
    return qv::flatapi::legacy_calls::GetLastErrorString(buffer);
  });
}

// Differs from QvAPI_GetLastErrorString only in legacy mode; otherwise both copy the same stored
// text.
int32_t QvAPI_GetStackErrorString(char* buffer) {
  if (!ProcessState::Instance().LegacyMode()) return qv::flatapi::CopyLastErrorText(buffer);
  return RunGuarded("QvAPI_GetStackErrorString", [buffer] {
    if (buffer) buffer[0] = '\0';
    return qv::flatapi::legacy_calls::GetStackErrorString(buffer);
  });
}

int32_t QvCheckServer(void) {
  if (ProcessState::Instance().LegacyMode())
    return RunGuarded("QvCheckServer", [] { return int32_t{qv::flatapi::LegacyBackEnd::Instance().CheckServer()}; });
  return qv::flatapi::RunConnected("QvCheckServer", [](IDispatch* connection) -> int32_t {
    using qv::flatapi::GetProperty;
    // The query below needs an open project, so without one the check ends here. ProjectConnected
    // is asked only once Connected is true.
    if (!GetProperty(connection, u"Connected").AsBool() || !GetProperty(connection, u"ProjectConnected").AsBool())
      return kResultOk;
    const Variant command = qv::flatapi::GetObjectProperty(connection, u"Command");
    qv::flatapi::PutProperty(command.AsObject(), u"CommandText",
                             Variant::Text(" SELECT SF_USER_LABEL FROM SYSTEM_FIELD WHERE SF_COLUMN_NAME = 'BG_BUG_ID'"));
    // The rows are not looked at: the round trip is the check, and a failing Execute reaches the
    // frame as an exception.
    qv::flatapi::CallMethod(command.AsObject(), u"Execute");
    return kResultOk;
  });
}

int32_t QvAPI_GetDefaultTestSetName(char* name) {
  // Outside the frame: no failure here changes the last error.
  try {
    const qv::flatapi::DefaultName found = qv::flatapi::DefaultTestSetName();
    if (found.named && name) {
      // The host's buffer needs room for 1023 bytes: a 2000-byte name is cut to 1022 and its
      // terminator goes to index 1022. When no name was found the buffer stays untouched, and the
      // result alone tells the host.
      const std::size_t n = std::min<std::size_t>(found.name.size(), 1022);
      std::memcpy(name, found.name.data(), n);
      name[n] = '\0';
    }
    return found.result;
  } catch (...) {
    return 2;
  }
}

}  // extern "C"
