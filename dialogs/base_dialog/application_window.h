#pragma once
// The host's window that the library's dialogs belong to (0: none). It is
// only kept here: a foreign native window can own a dialog only where the
// Qt platform embeds it, and the offscreen platform does not.
#include <cstdint>

namespace qv::dialogs {

void SetDialogApplicationWindow(std::uintptr_t window);
std::uintptr_t DialogApplicationWindow();

}  // namespace qv::dialogs
