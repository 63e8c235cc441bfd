/*
 * Turns an installation error code into its fixed text, and throws that text together with the
 * name of the file or folder concerned.
 */
#include "setup/install/install_errors.h"

#include "setup/routines/setup_error.h"
#include "shared/text/translate.h"

namespace qv::setup {

// The views point at string literals, so they stay valid after the call.
std::string_view ErrorCodeText(int code) {
  switch (code) {
    case kSourceFileNotFound: return "source file not found";
    case kDestinationPathNotFound: return "destination path not found";
    case kCannotCopyServerFile: return "cannot copy server file";
    case kRegistrationFailed: return "registration failed";
    case kDestinationNotLocal: return "destination path is not local";
    case kErrorSettingPermissions: return "error setting permissions";
    case kSetServerPropertiesError: return "set_server_properties error";
    case kCannotCreatePhysicalDirectory: return "Cannot create phisycal directory";
    case kCannotRegisterDll: return "Cannot  register DLL";
    case kCannotCopyFile: return "Cannot  copy file";
    case kCannotCreateInstallFolder: return "Cannot create Install Folder";
    case kCannotCreateHtmFile: return "Cannot create HTM file";
    default: return {};
  }
}

// Text and name are joined before translation, so the lookup sees the whole sentence:
// kDestinationPathNotFound with "Nimbrel" gives "destination path not found Nimbrel". An unknown
// code leaves just a blank and the name.
void RaiseSetupError(int code, std::string_view name) {
  throw ESetupError(qv::shared::Translate(std::string(ErrorCodeText(code)) + " " + std::string(name)));
}

}  // namespace qv::setup
