// The dialogs library's load and unload. Nothing of the flat API is loaded
// here: the binding loads it on the first dialog call.
#include "dialogs/dialect/clipboard_formats.h"
#include "dialogs/dialect/name_validator.h"
#include "dialogs/dialect/unitest_settings.h"
#include "dialogs/base_dialog/application_window.h"

namespace {

__attribute__((constructor)) void QvClntUiLoaded() {
  // The entity formats get their process-wide numbers before any dialog
  // copies or pastes.
  qv::dialogs::RegisterClipboardFormatsB();
  qv::dialogs::NameValidator();
  qv::dialogs::ReadLibrarySwitches();
  qv::dialogs::SetDialogApplicationWindow(0);
}

__attribute__((destructor)) void QvClntUiUnloaded() {
  // The host's window is no longer ours to point at.
  qv::dialogs::SetDialogApplicationWindow(0);
}

}  // namespace
