#include "dialogs/exports/process_settings.h"

#include <QGuiApplication>
#include <QWindow>
#include <atomic>

namespace qv::dialogs {

namespace {

std::atomic<uintptr_t> parent_window{0};
std::atomic<bool> create_new_attachment{false};

bool PlatformEmbedsForeignWindows() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

}  // namespace

void SetParentWindowHandle(uintptr_t window) { parent_window.store(window); }
uintptr_t ParentWindowHandle() { return parent_window.load(); }

void ApplyParentWindow(QDialog& dialog) {
  const uintptr_t handle = parent_window.load();
  if (handle == 0 || !PlatformEmbedsForeignWindows()) return;
  dialog.winId();
  // The foreign window lives as long as the dialog that points at it.
  if (QWindow* host = QWindow::fromWinId(static_cast<WId>(handle))) {
    static_cast<QObject*>(host)->setParent(&dialog);
    dialog.windowHandle()->setTransientParent(host);
  }
}

void SetCreateNewAttachmentSwitch(bool on) { create_new_attachment.store(on); }
bool CreateNewAttachmentSwitch() { return create_new_attachment.load(); }

}  // namespace qv::dialogs
