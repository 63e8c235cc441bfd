/*
 * Runs the whole installation as one sequence: a registry setting, a refresh of the source files,
 * the object model, the client libraries, the transport, then a clean-up of old copies. A step
 * reports failure by throwing, which skips the steps after it; nothing here undoes those already
 * done. RunInstallation is the single place where exceptions become a result, a closing message or
 * a scheduled retry.
 */
#include "setup/install/installation.h"

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "setup/install/deliverables.h"
#include "setup/install/install_errors.h"
#include "setup/install/library_install.h"
#include "setup/install/retry.h"
#include "setup/install/server_refresh.h"
#include "setup/routines/messages.h"
#include "setup/routines/registration.h"
#include "setup/routines/registry_text.h"
#include "setup/routines/setup_error.h"
#include "setup/routines/shared_components.h"
#include "shared/files/file_methods.h"
#include "shared/settings/product_settings.h"
#include "shared/text/translate.h"

namespace qv::setup {
namespace {

std::string Join(std::string_view folder, std::string_view name) {
  return qv::shared::AddTrailingBackslash(folder) + std::string(name);
}

// The folder a COM server goes to: where the registry has it already, else
// its folder below the shared folder.
std::string ServerFolder(const char* class_id, const std::string& shared, const char* sub_folder) {
  // The registered place wins, so an update replaces the copy in use: "/opt/qv/libWirespan.so"
  // gives "/opt/qv/". The shared folder may be empty as long as this lookup succeeds.
  const std::string registered = GetRegisteredServerPath(class_id, ServerKind::kInProcess);
  if (!registered.empty())
    return qv::shared::AddTrailingBackslash(
        std::filesystem::path(qv::sys::ToNativePath(registered)).parent_path().string());
  if (shared.empty()) RaiseSetupError(kDestinationPathNotFound, sub_folder);
  // The closing slash matters, because CleanUp appends names straight to the folder.
  return Join(shared, sub_folder) + "/";
}

// Compares the files themselves, not the path texts, so links and ".." parts do not hide a match.
// An error, such as a missing file, answers false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Old copies of the object model beside the transport's folder are
// unregistered and the one inside it removed. Every error is passed over.
// The copy just installed and registered is never among them: removing its
// registration would leave the client unusable.
void CleanUp(const std::string& transport_folder, const std::string& installed_object_model) {
  for (const char* old_folder : {"../qv2000/", "../QvAPIClient/"}) {
    // From "/shared/Nimbrel/" the second entry leads to "/shared/QvAPIClient/", the default home
    // of the object model just installed, which is why the SameFile test is needed.
    const std::string old_copy = transport_folder + old_folder + kObjectModelFile;
    if (!qv::sys::FileExists(old_copy) || SameFile(old_copy, installed_object_model)) continue;
    try {
      RegisterServer(std::filesystem::path(old_copy).lexically_normal().string(), false);
    } catch (...) {
    }
  }
  qv::sys::SystemClock().Sleep(1000);
  const std::string stray = transport_folder + kObjectModelFile;
  // The delete's result is ignored, so a stray copy that stays in place does not fail the
  // installation.
  if (qv::sys::FileExists(stray) && !SameFile(stray, installed_object_model)) DeleteFileA(stray.c_str());
}

// Steps whose failure is shown with its own message before the summary.
template <typename Step>
void RunShownStep(const InstallOptions& options, Step step) {
  // The exception is thrown on after its message, so an interactive user sees the cause first and
  // then the summary from RunInstallation.
  try {
    step();
  } catch (const std::exception& error) {
    if (!options.silent) ShowMessage(error.what(), MessageKind::kError);
    throw;
  }
}

void Install(const InstallOptions& options) {
  // Comes first, so a run that cannot write this setting stops before any file is copied.
  if (!WriteRegistryText(HKEY_LOCAL_MACHINE, std::string(qv::shared::kProductRegistryRoot) + "TestingTools\\Caspell",
                         "DirectFileAccess", "N"))
    throw ESetupError(qv::shared::TranslateFmt("Failed to set data for '%s'", {"DirectFileAccess"}));
  RefreshServerFiles(options.source_folder, kObjectModelFile);
  RefreshServerFiles(options.source_folder, kTransportFile);

  const std::string shared = GetSharedComponentsDir();
  // Declared outside the step because CleanUp needs the folder later.
  std::string object_model_folder;
  RunShownStep(options, [&] {
    object_model_folder = ServerFolder(kConnectionClassId, shared, kClientFolder);
    InstallLibrary(options.source_folder, kObjectModelFile, object_model_folder);
  });
  RunShownStep(options, [&] {
    // The client libraries have no registered folder to fall back on, so here an empty shared
    // folder is fatal even when both servers are already registered.
    if (shared.empty()) RaiseSetupError(kCannotRegisterDll, Join(options.source_folder, kFlatApiFile));
    InstallClientLibraries(options.source_folder, shared);
  });
  std::string transport_folder;
  RunShownStep(options, [&] {
    transport_folder = ServerFolder(kTransportClassId, shared, kTransportFolder);
    InstallLibrary(options.source_folder, kTransportFile, transport_folder);
  });
  // Must follow the installs: it recognises the new object model by comparing with the file on
  // disk.
  CleanUp(transport_folder, Join(object_model_folder, kObjectModelFile));
}

}  // namespace

bool RunInstallation(const InstallOptions& options) {
  try {
    Install(options);
  } catch (...) {
    if (options.silent) {
      // A silent failure shows no summary; a retry is scheduled and the caller still gets false.
      ScheduleRetry(options.program_path);
    } else {
      ShowMessage(qv::shared::Translate("Installation completed Unsuccessfully"), MessageKind::kWarning);
    }
    return false;
  }
  if (!options.silent) ShowMessage(qv::shared::Translate("Installation completed"), MessageKind::kInformation);
  return true;
}

}  // namespace qv::setup
