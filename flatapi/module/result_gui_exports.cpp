// The load and save of a run's result files and of the project's GUI
// files. Transfers go through the run's extended storage and the test
// repository's storage, one at a time for the process (StorageSlot).
#include <optional>
#include <string>
#include <string_view>

#include "flatapi/caches/api_caches.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/run_address.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy_calls/run_calls.h"
#include "flatapi/legacy_calls/server_calls.h"
#include "flatapi/lookups/keys.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/lookups/test_paths.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/transfers/caller_path.h"
#include "flatapi/transfers/gui_changes.h"
#include "flatapi/transfers/storage_calls.h"
#include "flatapi/transfers/storage_slot.h"
#include "flatapi/transfers/transfer_steps.h"
#include "shared/files/file_methods.h"
#include "shared/frec/file_rec.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Answers four exports that bring result or GUI files to a client folder or send them back. Each
// export first picks a route: the legacy back end, a LAN-only server whose folders are answered
// directly, or a transfer through a storage object. On the transfer route a SlotClaim comes before
// the storage is fetched and held in StorageSlot, then the client and server paths are set, and
// only then do LoadFiles or SaveFiles run. Loading GUI files also records their ages, which a
// later GUI save uses to send only what changed.
constexpr char kGuiFolder[] = "GuiFiles";

// The run of the host's keys, or none with "Wrong Test or Run key: <test>
// <run>" as the last error.
std::optional<RunAddress> RunOf(IDispatch* connection, long test_id, long run_id) {
  std::optional<RunAddress> address = LookUpRunOfTest(connection, test_id, run_id);
  if (!address) {
    ProcessState::Instance().SetLastErrorText(qv::shared::Translate("Wrong Test or Run key") + ": " +
                                              std::to_string(test_id) + " " + std::to_string(run_id));
  }
  return address;
}

// The run's storage, held as the transfer's.
Variant RunStorage(const RunAddress& address, long run_id) {
  // Both callers have claimed the slot before they get here; Hold then registers this storage in
  // the process-wide StorageSlot, so calling this without a claim could disturb a transfer already
  // under way.
  const Variant run = RunObject(address, run_id);
  const Variant storage = GetObjectProperty(run.AsObject(), u"ExtendedStorage");
  StorageSlot::Instance().Hold(storage.AsObject());
  return storage;
}

// The run's folder without the "<[EXP]>" marker; a folder without one is
// left as the storage has it.
void StripServerPathMarker(IDispatch* storage) {
  const std::string server = GetProperty(storage, u"ServerPath").AsText();
  const std::string stripped = StripExpSuffix(server);
  // The property is written back only when the marker was really there, so an unmarked path costs
  // one read and no write.
  if (stripped != server) PutProperty(storage, u"ServerPath", Variant::Text(stripped));
}

// LAN-only: the server's result folder of the run, with its separator.
std::int32_t ServerResultFolder(long test_id, long run_id, std::int32_t* size, char* path) {
  return RunConnected("QvAPI_LoadResult", [&](IDispatch* connection) -> std::int32_t {
    const std::optional<RunAddress> address = LookUpRunOfTest(connection, test_id, run_id);
    if (!address) {
      ProcessState::Instance().SetLastErrorText(qv::shared::Translate("Wrong Run key") + ": " + std::to_string(run_id));
      return kResultFailed;
    }
    const Variant run = RunObject(*address, run_id);
    // The marker is taken off before the separator goes on, or it would
    // no longer end the text.
    const std::string location =
        qv::shared::AddTrailingBackslash(StripExpSuffix(GetProperty(run.AsObject(), u"ResultLocation").AsText()));
    // A failed lookup has already returned above, so the result passed on here is plain success;
    // size and path are filled from the location.
    return AnswerServerFolder(kResultOk, location.c_str(), size, path);
  });
}

Variant RepositoryStorage(IDispatch* connection) {
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  const Variant storage = GetObjectProperty(tests.AsObject(), u"RepositoryStorage");
  StorageSlot::Instance().Hold(storage.AsObject());
  return storage;
}

// The legacy back end's GUI folder: "GuiFiles" in the test repository the
// session's properties name, made when missing.
std::optional<std::int32_t> LegacyGuiFolder(std::int32_t* size, char* path) {
  // Three outcomes: a failing code from the session call is returned as the answer, success
  // returns with the path filled in, and an exception gives no value, which sends QvAPI_LoadGUI on
  // to its other routes.
  try {
    char properties[1024] = "";
    const std::int32_t result = legacy_calls::GetSessionProperties(properties);
    // Ends the text inside the array whatever the call left in it, since OpenString reads up to a
    // null.
    properties[sizeof properties - 1] = '\0';
    if (result != kResultOk) return result;
    qv::shared::TQvFileRec record(true);
    record.OpenString(properties);
    record.ReadRecord();
    const std::string repository = record.GetAttr("TestRepository");
    record.Close();
    // The separator goes on first because kGuiFolder has none of its own: a repository of D:\Repo
    // gives D:\Repo\GuiFiles.
    const std::string folder = qv::shared::AddTrailingBackslash(repository) + kGuiFolder;
    qv::shared::ForceDirectories(folder);
    CopyPathOut(folder, size, path);
    return result;
  } catch (...) {
    return std::nullopt;
  }
}

// LAN-only: the repository's GUI folder itself, made when missing.
std::int32_t SharedGuiFolder(IDispatch* connection, std::int32_t* size, char* path) {
  std::string folder =
      qv::shared::AddTrailingBackslash(GetProperty(connection, u"TestRepository").AsText()) + kGuiFolder;
  const CPathResolution& paths = CPathResolution::Instance();
  // Translation takes the whole path, GUI folder included, and has to come before
  // ForceDirectories, which needs a path this client can reach.
  if (paths.IsUnixServer()) folder = paths.ServerToClientPath(folder);
  qv::shared::ForceDirectories(folder);
  CopyPathOut(folder, size, path);
  return kResultOk;
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

int32_t QvAPI_LoadResult(int32_t test_id, int32_t run_id, const char* filter, int32_t, int32_t flags, int32_t* size,
                         char* path) {
  // Checked before anything else because path and size are both read and written further down;
  // this early return sets no error text.
  if (!path || !size) return kResultFailed;
  return RunGuarded("QvAPI_LoadResult", [&]() -> int32_t {
    if (Legacy()) {
      // The legacy call gets 0 in place of the test id and finds the folder by run id alone.
      // Without an answer from LegacyFolder, control falls through to the routes below.
      const std::optional<int32_t> answered = LegacyFolder(
          [&](char* area) { return legacy_calls::GetResultLocation(0, run_id, area); }, size, path);
      if (answered) return *answered;
    }
    if (LanOnly()) return ServerResultFolder(test_id, run_id, size, path);
    return RunConnected("QvAPI_LoadResult", [&](IDispatch* connection) -> int32_t {
      SlotClaim claim;
      if (!claim.Claimed()) return RefuseWhileBusy(false);
      const std::optional<RunAddress> address = RunOf(connection, test_id, run_id);
      if (!address) return kResultFailed;
      const std::string wanted(CallerText(filter));
      const Variant storage = RunStorage(*address, run_id);
      // The path buffer works both ways: the host's folder must be read here, before CopyPathOut
      // overwrites the same buffer with the answer.
      const std::string given = CallerPath(path, size);
      std::string folder;
      if (!given.empty()) {
        folder = StripExpSuffix(given);
      } else {
        // With no folder from the host, the run's own result folder is used. If that is empty too,
        // ClientPath is left as the storage has it.
        RunResultFolder(RunObject(*address, run_id), test_id, folder);
        folder = StripExpSuffix(folder);
      }
      if (!folder.empty()) PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(folder));
      StripServerPathMarker(storage.AsObject());
      const std::string answer =
          qv::shared::AddTrailingBackslash(LoadFiles(storage.AsObject(), wanted, !InBackground(flags)));
      CopyPathOut(answer, size, path);
      // Reached only when the load was started without an exception; a background transfer
      // outlasts this call, so its claim must not end with this scope.
      if (InBackground(flags)) claim.Keep();
      return kResultOk;
    });
  });
}

int32_t QvAPI_SaveResult(int32_t test_id, int32_t run_id, const char* filter, int32_t, const char* client_folder,
                         int32_t flags) {
  if (Legacy() || LanOnly()) return RunGuarded("QvAPI_SaveResult", [] { return NothingUploaded("SaveResult"); });
  return RunConnected("QvAPI_SaveResult", [&](IDispatch* connection) -> int32_t {
    SlotClaim claim;
    if (!claim.Claimed()) return RefuseWhileBusy(true);
    const std::optional<RunAddress> address = RunOf(connection, test_id, run_id);
    if (!address) return kResultFailed;
    const std::string wanted(CallerText(filter));
    const Variant storage = RunStorage(*address, run_id);
    // Unlike the load, the client folder is written even when empty, with no fallback to the run's
    // result folder. It must be set before SaveFiles, which works from the storage's paths.
    PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(StripExpSuffix(CallerText(client_folder))));
    StripServerPathMarker(storage.AsObject());
    SaveFiles(storage.AsObject(), wanted, !InBackground(flags));
    if (InBackground(flags)) claim.Keep();
    return kResultOk;
  });
}

int32_t QvAPI_LoadGUI(const char* filter, int32_t, int32_t flags, int32_t* size, char* path) {
  if (!path || !size) return kResultFailed;
  return RunGuarded("QvAPI_LoadGUI", [&]() -> int32_t {
    if (Legacy()) {
      if (const std::optional<int32_t> answered = LegacyGuiFolder(size, path)) return *answered;
    }
    // This export runs under RunGuarded, not RunConnected, so it clears the old error text and
    // checks for a connection itself, after the legacy route has had its chance.
    ProcessState& state = ProcessState::Instance();
    state.ClearLastErrorText();
    const CComPtr<IDispatch> connection = state.HeldConnection();
    if (!connection) return kResultNoConnection;
    if (LanOnly()) return SharedGuiFolder(connection.get(), size, path);
    SlotClaim claim;
    if (!claim.Claimed()) return RefuseWhileBusy(true);
    // Filled as the last step of the inner call, so it stays empty when the load fails at any
    // point, and the ages remembered from before are then left alone.
    std::string folder;
    const int32_t result = RunGuarded("QvAPI_LoadGUI", [&]() -> int32_t {
      // The default pattern carries the GUI folder itself, because the storage's server path is
      // left unchanged on loading.
      const std::string wanted = CallerText(filter).empty() ? std::string("GuiFiles\\*.*") : std::string(filter);
      const Variant storage = RepositoryStorage(connection.get());
      const std::string given = CallerPath(path, size);
      if (!given.empty()) PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(given));
      // LoadFiles answers the folder above the GUI files: C:\Work becomes C:\Work\GuiFiles, the
      // folder the host receives and whose ages are remembered.
      const std::string answer =
          qv::shared::AddTrailingBackslash(LoadFiles(storage.AsObject(), wanted, !InBackground(flags))) + kGuiFolder;
      CopyPathOut(answer, size, path);
      if (InBackground(flags)) claim.Keep();
      folder = answer;
      return kResultOk;
    });
    // The ages of the GUI files there now tell a later save what changed.
    if (!folder.empty()) RememberGuiFileAges(folder, "");
    return result;
  });
}

int32_t QvAPI_SaveGUI(const char* files, int32_t, const char* client_folder, int32_t flags) {
  if (Legacy() || LanOnly()) return RunGuarded("QvAPI_SaveGUI", [] { return NothingUploaded("SaveGUI"); });
  return RunConnected("QvAPI_SaveGUI", [&](IDispatch* connection) -> int32_t {
    SlotClaim claim;
    if (!claim.Claimed()) return RefuseWhileBusy(false);
    std::string wanted(CallerText(files));
    std::string folder;
    // The selection by age needs ages recorded earlier and a list without wildcards; otherwise the
    // host's text goes to SaveFiles as it stands and folder stays empty.
    if (wanted.find('*') == std::string::npos && ApiCaches::Instance().guiFileAges.Exists()) {
      folder = qv::shared::AddTrailingBackslash(CallerText(client_folder));
      // An empty list means every changed GUI file; a list of names is narrowed to those that
      // changed.
      wanted = wanted.empty() ? ListChangedGuiFiles(folder) : SelectChangedGuiFiles(folder, wanted);
      // Nothing changed counts as success, and the storage is not touched.
      if (wanted.empty()) return kResultOk;
    }
    const Variant storage = RepositoryStorage(connection);
    PutProperty(storage.AsObject(), u"ClientPath", Variant::Text(CallerText(client_folder)));
    // The GUI folder is added to the server side only, so S:\Repo becomes S:\Repo\GuiFiles; the
    // client folder is used as the host gave it.
    PutProperty(storage.AsObject(), u"ServerPath",
                Variant::Text(qv::shared::AddTrailingBackslash(GetProperty(storage.AsObject(), u"ServerPath").AsText()) +
                              kGuiFolder));
    SaveFiles(storage.AsObject(), wanted, !InBackground(flags));
    if (InBackground(flags)) claim.Keep();
    // After a selection by age, the ages of the files just sent are recorded anew, or the next
    // save would take them for changed again. An exception from SaveFiles skips this, so they
    // still count as changed.
    if (!folder.empty()) RememberGuiFileAges(folder, wanted);
    return kResultOk;
  });
}

}  // extern "C"
