/*
 * Wraps a message in a Qt event to queue or deliver at once; a null receiver is ignored.
 */
#include "shared/ui/context/messages.h"

#include <QCoreApplication>

namespace qv::ui {

void PostUIMessage(QObject* receiver, int message, WPARAM wparam, LPARAM lparam) {
  if (receiver == nullptr) return;
  // Qt's queue owns and deletes a posted event, hence the heap.
  QCoreApplication::postEvent(receiver, new TMessageEvent(message, wparam, lparam));
}

bool SendUIMessage(QObject* receiver, int message, WPARAM wparam, LPARAM lparam) {
  if (receiver == nullptr) return false;
  TMessageEvent event(message, wparam, lparam);
  return QCoreApplication::sendEvent(receiver, &event);
}

}  // namespace qv::ui
