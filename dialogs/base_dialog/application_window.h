#pragma once
// The host's window that the library's dialogs belong to (0: none): one
// store for every dialog function that names it. A foreign native window
// can own a dialog only where the Qt platform embeds it; the offscreen
// platform does not, so there the handle is only kept.
#include <QDialog>
#include <cstdint>

namespace qv::dialogs {

void SetDialogApplicationWindow(std::uintptr_t window);
std::uintptr_t DialogApplicationWindow();
// Makes the dialog a child window of the host's window where the platform
// can embed a foreign window; elsewhere nothing happens.
void ApplyParentWindow(QDialog& dialog);

}  // namespace qv::dialogs
