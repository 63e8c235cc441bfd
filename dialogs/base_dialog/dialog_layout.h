#pragma once
// Small building blocks every dialog of the library is made of: translated
// captions, named panels, the hourglass while the server is asked.
#include <QApplication>
#include <QFrame>
#include <QString>

#include "shared/text/translate.h"

namespace qv::dialogs {

inline QString Tr(const char* text) { return QString::fromStdString(qv::shared::Translate(text)); }

inline QFrame* NewPanel(const char* name, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  return panel;
}

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace qv::dialogs
