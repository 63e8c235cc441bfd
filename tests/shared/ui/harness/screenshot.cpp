/*
 * Draws a widget into a pixmap, which works without showing it on a screen, and saves that as a
 * PNG in the chosen folder.
 */
#include "tests/shared/ui/harness/screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace qv::ui::test {

QString TestOutputFolder() {
  const QString folder = qEnvironmentVariable("QV_TEST_OUTPUT_DIR");
  return folder.isEmpty() ? QDir::currentPath() : folder;
}

QString SaveScreenshot(QWidget& widget, const QString& name) {
  const QString path = QDir(TestOutputFolder()).filePath(name + ".png");
  return widget.grab().save(path, "PNG") ? path : QString();
}

}  // namespace qv::ui::test
