#pragma once
// Small building blocks every dialog of the library is made of: translated
// captions, named panels, the hourglass while the server is asked.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QString>

#include "shared/text/translate.h"

namespace qv::dialogs {

inline QString Tr(const char* text) { return QString::fromStdString(qv::shared::Translate(text)); }

inline QFrame* NewPanel(const char* name, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  return panel;
}

// A caption whose accelerator (the letter after "&") moves the focus to
// the control it names.
inline QLabel* NewCaption(const char* name, const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace qv::dialogs
