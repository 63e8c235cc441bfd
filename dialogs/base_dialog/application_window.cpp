#include "dialogs/base_dialog/application_window.h"

#include <QGuiApplication>
#include <QWindow>
#include <atomic>

namespace qv::dialogs {

namespace {

// Set from the host's dialog thread; atomic so that a read from any other
// thread sees it whole.
std::atomic<std::uintptr_t> application_window{0};

bool PlatformEmbedsForeignWindows() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

}  // namespace

void SetDialogApplicationWindow(std::uintptr_t window) { application_window.store(window); }

std::uintptr_t DialogApplicationWindow() { return application_window.load(); }

void ApplyParentWindow(QDialog& dialog) {
  const std::uintptr_t handle = application_window.load();
  if (handle == 0 || !PlatformEmbedsForeignWindows()) return;
  dialog.winId();
  // The foreign window lives as long as the dialog that points at it.
  if (QWindow* host = QWindow::fromWinId(static_cast<WId>(handle))) {
    static_cast<QObject*>(host)->setParent(&dialog);
    dialog.windowHandle()->setTransientParent(host);
  }
}

}  // namespace qv::dialogs
