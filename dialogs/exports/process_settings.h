#pragma once
// What the dialogs library keeps between calls: the host's window the
// dialogs belong to and the switch that makes an upload of a new empty
// attachment. Both are set from the host's dialog thread; atomics keep a
// read from any other thread whole.
#include <QDialog>
#include <cstdint>

namespace qv::dialogs {

void SetParentWindowHandle(uintptr_t window);
uintptr_t ParentWindowHandle();
// Makes the dialog a child window of the host's window where the platform
// can embed a foreign window; elsewhere the handle is only kept.
void ApplyParentWindow(QDialog& dialog);

void SetCreateNewAttachmentSwitch(bool on);
bool CreateNewAttachmentSwitch();

}  // namespace qv::dialogs
