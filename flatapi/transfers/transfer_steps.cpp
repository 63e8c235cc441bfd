/*
 * Supplies the answers that several exports share, so that each can return the code it gets here
 * straight to its host. Folder answers pass through the path mapping before they reach the
 * caller's buffer.
 */
#include "flatapi/transfers/transfer_steps.h"

#include <string>

#include "flatapi/call_log/call_log.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/state/process_state.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

constexpr char kBusy[] = "Another loading operation is performing";

}  // namespace

bool LanOnly() { return ProcessLanOnlyMode() == 1; }

std::int32_t RefuseWhileBusy(bool translated) {
  // Only the last-error text changes here; the running transfer and its slot are left alone.
  ProcessState::Instance().SetLastErrorText(translated ? qv::shared::Translate(kBusy) : std::string(kBusy));
  return kResultFailed;
}

std::int32_t NothingUploaded(std::string_view export_name) {
  CallLog().Log(std::string(export_name) + ": nothing uploaded (the repository folder is written directly)");
  return kResultOk;
}

std::int32_t AnswerServerFolder(std::int32_t result, const char* area, std::int32_t* size, char* buffer) {
  // On any other result the caller's buffer and size stay untouched, and area is not read.
  if (result != kResultOk) return result;
  const CPathResolution& paths = CPathResolution::Instance();
  CopyPathOut(paths.IsUnixServer() ? paths.ServerToClientPath(area) : std::string(area), size, buffer);
  return result;
}

}  // namespace qv::flatapi
