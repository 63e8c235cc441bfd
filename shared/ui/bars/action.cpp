#include "shared/ui/bars/action.h"

#include <algorithm>

#include "shared/ui/context/application_errors.h"

namespace qv::ui {

TdxAction::TdxAction(QObject* owner) : QAction(owner) {
  // A command that fails is reported by the application, never raised
  // into the menu, bar or shortcut that triggered it.
  connect(this, &QAction::triggered, this, [this] { GuardEvent([this] { Execute(); }); });
}

void TdxAction::Execute() {
  if (wrapped_click) wrapped_click(button);
}

void TdxAction::SetEnabled(bool enabled) {
  const std::vector<IActionEnabledLink*> links = links_;
  for (IActionEnabledLink* link : links) link->ActionEnabledChanging(enabled);
  setEnabled(enabled);
}

void TdxAction::RemoveEnabledLink(IActionEnabledLink* link) { std::erase(links_, link); }

}  // namespace qv::ui
