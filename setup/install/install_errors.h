#pragma once
// The installation's error codes and their texts.
#include <string>
#include <string_view>

namespace qv::setup {

enum SetupErrorCode : int {
  kSourceFileNotFound = -10,
  kDestinationPathNotFound = -11,
  kCannotCopyServerFile = -12,
  kRegistrationFailed = -13,
  kDestinationNotLocal = -14,
  kErrorSettingPermissions = -15,
  kSetServerPropertiesError = -16,
  kCannotCreatePhysicalDirectory = -17,
  kCannotRegisterDll = -18,
  kCannotCopyFile = -19,
  kCannotCreateInstallFolder = -21,
  kCannotCreateHtmFile = -24,
};

// The code's text as the installation knows it, untranslated; empty for a
// code it does not know.
std::string_view ErrorCodeText(int code);

// Raises ESetupError with the code's text, a blank and `name`, translated.
[[noreturn]] void RaiseSetupError(int code, std::string_view name);

}  // namespace qv::setup
