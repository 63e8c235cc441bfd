/*
 * Lets scripts read, change and run Qt actions through one wrapper that copes with an action being
 * gone. A lookup by object name points the wrapper at an action, and later calls go through a
 * QPointer, which Qt clears when the action is destroyed. Without an action, reads answer false
 * and writes do nothing.
 */
#include "flatapi/workflow_script/script_actions.h"

#include "shared/text/exception.h"
#include "shared/text/translate.h"

namespace qv::flatapi {

bool TScriptAction::Enabled() const {
  if (const auto* own = dynamic_cast<const TQvAction*>(action_.data())) return own->WorkflowEnabled();
  return action_ && action_->isEnabled();
}

void TScriptAction::SetEnabled(bool value) {
  if (!action_) return;
  action_->setEnabled(value);
  // Both states are set, since Enabled reads only this one for a TQvAction.
  if (auto* own = dynamic_cast<TQvAction*>(action_.data())) own->SetWorkflowEnabled(value);
}

void TScriptAction::SetChecked(bool value) {
  if (!action_) return;
  // A script may check any action, as a menu entry of a choice.
  if (value) action_->setCheckable(true);
  // Qt ignores this for an action that is not checkable, so clearing leaves a plain action as it
  // was.
  action_->setChecked(value);
}

void TScriptAction::SetVisible(bool value) {
  if (action_) action_->setVisible(value);
}

bool TScriptAction::Execute() { return action_ && ExecuteAction(action_.data()); }

TScriptAction& TScriptActionList::Action(std::string_view name) {
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // Walks back from the last list added: if two lists hold "Save", the later one wins. A failed
  // search leaves the wrapper on its previous action.
  for (auto list = lists_.rbegin(); list != lists_.rend(); ++list) {
    if (!*list) continue;
    for (QAction* action : (*list)->Actions()) {
      if (action && action->objectName() == wanted) {
        action_.SetAction(action);
        return action_;
      }
    }
  }
  throw qv::shared::Exception(qv::shared::TranslateFmt("\"%s\" is not a valid action.", {name}));
}

}  // namespace qv::flatapi
