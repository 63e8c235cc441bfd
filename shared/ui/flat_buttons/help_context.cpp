/*
 * Keeps each control's help context as a dynamic Qt property and passes help requests to one
 * handler shared by the whole process, guarded by a lock.
 */
#include "shared/ui/flat_buttons/help_context.h"

#include <QObject>
#include <QVariant>
#include <QWidget>
#include <mutex>
#include "platform/locks/ranked.h"

namespace qv::ui {
namespace {

constexpr const char* kHelpContextProperty = "HelpContext";

struct HelpHandler {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "help handler"};
  THelpHandler handler;
};

HelpHandler& Handler() {
  static HelpHandler handler;
  return handler;
}

}  // namespace

// A control without the property yields an invalid QVariant, which toInt() turns into 0, meaning
// no context.
int HelpContextOf(const QObject& control) { return control.property(kHelpContextProperty).toInt(); }

void SetHelpContext(QObject& control, int context) { control.setProperty(kHelpContextProperty, context); }

int FindHelpContext(const QWidget* control) {
  for (const QWidget* at = control; at != nullptr; at = at->parentWidget())
    if (const int context = HelpContextOf(*at); context != 0) return context;
  return 0;
}

THelpHandler SetApplicationHelpHandler(THelpHandler handler) {
  // After the swap the parameter holds the old handler, so the return hands it back without
  // copying it under the lock.
  std::lock_guard guard(Handler().lock);
  Handler().handler.swap(handler);
  return handler;
}

void ApplicationHelpContext(int context) {
  THelpHandler handler;
  {
    std::lock_guard guard(Handler().lock);
    handler = Handler().handler;
  }
  // Called outside the lock: the viewer may install another handler.
  if (handler) handler(context);
}

}  // namespace qv::ui
