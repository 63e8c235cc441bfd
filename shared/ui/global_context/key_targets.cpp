/*
 * Keeps the stack of key targets and turns matching key events into posted messages. Registering
 * the first entry installs the object as the application's event filter, and removing the last one
 * takes it out. The filter only observes: it answers false throughout, so the focused widget still
 * gets each key.
 */
#include "shared/ui/global_context/key_targets.h"

#include <QApplication>
#include <QKeyEvent>

#include "shared/ui/context/messages.h"

namespace qv::ui {

TKeyTargetStack::~TKeyTargetStack() { Hook(false); }

void TKeyTargetStack::Hook(bool on) {
  if (on == hooked_ || qApp == nullptr) return;
  if (on) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
  hooked_ = on;
}

int TKeyTargetStack::Register(QWidget* window, int message) {
  entries_.push_back({window, message});
  if (entries_.size() == 1) Hook(true);
  return int(entries_.size());
}

// Drops the numbered entry and all above it: with three entries, 2 leaves one. A number below 1 or
// above the count changes nothing.
void TKeyTargetStack::Unregister(int number) {
  if (number < 1 || number > int(entries_.size())) return;
  entries_.resize(std::size_t(number - 1));
  if (entries_.empty()) Hook(false);
}

TKeyTargetRecord TKeyTargetStack::Record(std::size_t index) const {
  const Entry& entry = entries_[index];
  // The window reads null once the widget is destroyed, while its entry keeps its place and still
  // counts.
  return {hooked_ ? this : nullptr, entry.window.data(), entry.message, int(index)};
}

TKeyTargetRecord TKeyTargetStack::Top() const { return entries_.empty() ? TKeyTargetRecord{} : Record(entries_.size() - 1); }
TKeyTargetRecord TKeyTargetStack::First() const { return entries_.empty() ? TKeyTargetRecord{} : Record(0); }

bool TKeyTargetStack::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || entries_.empty()) return false;
  // Keys also pass through objects that are no widgets, such as the native window's, and the casts
  // below need a widget.
  if (!watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // A key nobody takes travels up to the parents, and the filter sees it at
  // each; it counts once. The same event object reaching a parent of the
  // widget it reached last is that travel.
  const bool travelling = last_.event == event && last_.timestamp == key->timestamp() && last_.type == int(type) &&
                          last_.key == key->key() && last_.modifiers == int(key->modifiers()) && last_.receiver &&
                          static_cast<QWidget*>(watched)->isAncestorOf(static_cast<QWidget*>(last_.receiver.data()));
  // Stored for travelling keys too, so each parent is compared with the widget just below it:
  // edit, panel, then window.
  last_ = {event, key->timestamp(), int(type), key->key(), int(key->modifiers()), watched};
  if (travelling) return false;
  // A key held down produces repeated releases; only the real one may post.
  if (key->isAutoRepeat() && type == QEvent::KeyRelease) return false;
  const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // F1 asks for help once per press.
  if (type == QEvent::KeyPress && key->key() == Qt::Key_F1 && held == Qt::NoModifier && entries_.size() == 2) {
    if (QWidget* window = entries_[0].window) PostUIMessage(window, entries_[0].message, kHelpKeyCode, 0);
    return false;
  }
  // The modifiers must still be down when the digit is let go; releasing Ctrl first posts nothing.
  if (type == QEvent::KeyRelease && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9 &&
      held == (Qt::ShiftModifier | Qt::ControlModifier)) {
    const Entry& top = entries_.back();
    if (QWidget* window = top.window) PostUIMessage(window, top.message, WPARAM(key->key()), 0);
  }
  return false;
}

}  // namespace qv::ui
