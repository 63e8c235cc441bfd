#pragma once
// Saves a picture of a widget as it would be drawn now, for a person to look
// at after the run.
#include <QString>

class QWidget;

namespace qv::ui::test {

// The folder the test registration names (QV_TEST_OUTPUT_DIR), else the
// working folder.
QString TestOutputFolder();

// Writes <folder>/<name>.png and returns its path; an empty path when the
// picture could not be written.
QString SaveScreenshot(QWidget& widget, const QString& name);

}  // namespace qv::ui::test
