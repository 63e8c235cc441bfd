/*
 * Answers colour and window questions for the bars and closes open bar menus when activation moves
 * to an unrelated window. BarActivationHook, an event filter on the application object, remembers
 * the last activated window and compares it with the next one. A menu takes part only after
 * MarkBarMenu has set the property that IsBarMenu reads. InstallBarActivationHook needs an
 * existing application object and does nothing without one.
 */
#include "shared/ui/bars/bar_fixes.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "shared/ui/bars/bar_manager.h"

namespace qv::ui {
namespace {

constexpr const char* kBarMenuProperty = "qvBarMenu";

std::vector<const QWidget*> Chain(const QWidget* window) {
  std::vector<const QWidget*> chain;
  for (const QWidget* at = window; at != nullptr; at = at->parentWidget()) chain.push_back(at);
  return chain;
}

// Parent links lead from a dialog to its owner, so the walk crosses window borders. A null
// argument, or a window compared with itself, gives false.
bool IsAncestor(const QWidget* ancestor, const QWidget* window) {
  if (ancestor == nullptr || window == nullptr || ancestor == window) return false;
  for (const QWidget* at = window->parentWidget(); at != nullptr; at = at->parentWidget())
    if (at == ancestor) return true;
  return false;
}

void CloseBarMenus() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (IsBarMenu(widget) && widget->isVisible()) widget->close();
}

// Watches the activation of windows for the whole application.
class BarActivationHook : public QObject {
 public:
  explicit BarActivationHook(QObject* application) : QObject(application) { application->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationStateChange) {
      if (QGuiApplication::applicationState() != Qt::ApplicationActive) CloseBarMenus();
    } else if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
      auto* window = static_cast<QWidget*>(watched);
      if (window->isWindow()) Activated(window);
    }
    return false;
  }

 private:
  void Activated(QWidget* window) {
    // Null at the first activation or once that window is destroyed; no relation is found then,
    // and the menus close unless the new window is itself a bar menu.
    const QWidget* previous = previous_.data();
    previous_ = window;
    if (IsBarMenu(window) || previous == window) return;
    if (IsAncestor(previous, window) || IsAncestor(window, previous)) return;
    CloseBarMenus();
  }

  QPointer<QWidget> previous_;
};

}  // namespace

bool UsesCustomColors(const TdxBar& bar) {
  return bar.Manager() != nullptr && bar.Manager()->UseCustomColorScheme();
}

const QBrush* BarControlBrush(const TdxBar& bar, int index) {
  TdxEnhancedBarManager* manager = bar.Manager();
  if (manager == nullptr) return nullptr;
  // The main menu bar's colours lie five places further on: index 1 reads scheme colour 6. An
  // index past the ten yields no brush and falls through to the platform's.
  if (UsesCustomColors(bar))
    if (const QBrush* brush = manager->SchemeBrush(bar.IsMainMenu() ? index + 5 : index)) return brush;
  return &manager->FlatToolbarBrush();
}

QWidget* ActiveBarFormWindow() {
  // Every window Qt reports as active is one of the program's own.
  QWidget* active = QApplication::activeWindow();
  return active != nullptr && active->isVisible() ? active : nullptr;
}

bool IsRelatedToActiveWindow(const QWidget* window) {
  const std::vector<const QWidget*> active = Chain(QApplication::activeWindow());
  for (const QWidget* at : Chain(window))
    for (const QWidget* other : active)
      if (at == other) return true;
  return false;
}

void InstallBarActivationHook() {
  // The pointer clears itself when the application object deletes the hook, so a later application
  // object gets a new one.
  static QPointer<BarActivationHook> hook;
  if (!hook && QCoreApplication::instance() != nullptr) hook = new BarActivationHook(QCoreApplication::instance());
}

void MarkBarMenu(QWidget& menu) { menu.setProperty(kBarMenuProperty, true); }

bool IsBarMenu(const QWidget* widget) { return widget != nullptr && widget->property(kBarMenuProperty).toBool(); }

}  // namespace qv::ui
