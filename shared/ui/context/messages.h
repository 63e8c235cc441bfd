#pragma once
// The window messages the forms exchange, as Qt events whose type is the
// message number. PostUIMessage queues the event for the receiver's event
// loop (the receiver may be gone by then: the event goes with it);
// SendUIMessage delivers it at once, before returning.
#include <QEvent>
#include <cstdint>

class QObject;

namespace qv::ui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

// Asks a form, and then its owners, to close.
inline constexpr int kCloseRequestMessage = 1265;
// Selects an item of a side bar's first group by the digit in the first
// parameter.
inline constexpr int kSideBarDigitMessage = 1266;

class TMessageEvent : public QEvent {
 public:
  TMessageEvent(int message, WPARAM wparam, LPARAM lparam)
      : QEvent(QEvent::Type(message)), wparam_(wparam), lparam_(lparam) {}

  int Message() const { return int(type()); }
  WPARAM WParam() const { return wparam_; }
  LPARAM LParam() const { return lparam_; }

 private:
  WPARAM wparam_;
  LPARAM lparam_;
};

void PostUIMessage(QObject* receiver, int message, WPARAM wparam, LPARAM lparam);
// True when the receiver took the event.
bool SendUIMessage(QObject* receiver, int message, WPARAM wparam, LPARAM lparam);

}  // namespace qv::ui
