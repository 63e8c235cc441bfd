#pragma once
// What the bars ask about their manager and the windows around them, and
// the closing of open bar menus when an unrelated window becomes active.
class QBrush;
class QWidget;

namespace qv::ui {

class TdxBar;

// True when the bar's manager colours it from its own scheme.
bool UsesCustomColors(const TdxBar& bar);

// The brush of colour `index` (0 bar, 1 border, 2 down, 3 down and hot):
// the manager's scheme brush (for the main menu bar the menu-bar colours),
// else the platform's flat-toolbar brush; null without a manager.
const QBrush* BarControlBrush(const TdxBar& bar, int index);

// The window the bars of the active form live in: the active window when
// it is one of ours; else the first window outwards from the focused one
// that holds bars; else the first visible child of the active window that
// holds bars; null when there is none.
QWidget* ActiveBarFormWindow();

// True when the active window is `window` or one of its ancestors, or the
// two share an ancestor.
bool IsRelatedToActiveWindow(const QWidget* window);

// Installs, once per process, the application-wide watch that closes the
// open drop-down menus of bars when a window that is no bar menu and is
// not related to the previously active window becomes active, or when
// the application loses the activation to another program.
void InstallBarActivationHook();

// Marks a menu as a bar menu: it is closed by the hook, and activating it
// closes nothing.
void MarkBarMenu(QWidget& menu);
bool IsBarMenu(const QWidget* widget);

}  // namespace qv::ui
