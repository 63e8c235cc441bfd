#pragma once
// Help contexts of controls and the application's help-context call.
// A control's help context is a number kept on the control (0: none); a
// control without one is covered by the first enclosing control that has
// one.
#include <functional>

class QObject;
class QWidget;

namespace qv::ui {

int HelpContextOf(const QObject& control);
void SetHelpContext(QObject& control, int context);

// The first non-zero help context of `control` and then its enclosing
// controls, walking outwards; 0 when there is none.
int FindHelpContext(const QWidget* control);

// The application's help-context call: shows the topic of `context`. The
// handler is what the host installs (its help viewer); without one the call
// does nothing.
using THelpHandler = std::function<void(int context)>;
// Installs the handler; returns the one it replaces.
THelpHandler SetApplicationHelpHandler(THelpHandler handler);
void ApplicationHelpContext(int context);

}  // namespace qv::ui
