/*
 * Links actions to their lists and decides whether they may run and how their controls look.
 * Adding an action gives it a back pointer to its list, which it later uses to reach the
 * permission object and, for a workflow list, the hooks around execution. The workflow's enabled
 * state is kept apart from Qt's own: changing it updates the linked widgets and then notifies
 * observers through the changed signal.
 */
#include "flatapi/workflow_actions/qv_actions.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

#include "flatapi/call_log/call_log.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/late_binding/late_call.h"

namespace qv::flatapi {

void TQvActionList::Add(QAction* action) {
  if (!action) return;
  qv::ui::TActionList::Add(action);
  if (auto* own = dynamic_cast<TQvAction*>(action)) own->ActionList = this;
}

void TQvWFActionList::Add(QAction* action) {
  if (!action) return;
  TQvActionList::Add(action);
  // The list is the connection's context object, so Qt drops the connection when the list is
  // destroyed and the captured pointer is not used afterwards.
  QObject::connect(action, &QAction::changed, this, [this, action] {
    if (OnActionChange) OnActionChange(action, TQvAction::kWorkflowEnabledChange);
  });
}

bool TQvWFActionList::ExecuteAction(QAction* action) {
  if (OnCanExecuteAction && !OnCanExecuteAction(action)) return true;
  if (auto* own = dynamic_cast<TQvAction*>(action)) {
    // OnExecute is called directly rather than through Execute, which would come back to this list
    // and recurse without end. An action with its own handler runs whatever isEnabled says; that
    // test applies only to the trigger below.
    if (own->OnExecute) {
      own->OnExecute(*own);
      return true;
    }
  }
  if (!action->isEnabled()) return false;
  action->trigger();
  return true;
}

TQvAction::TQvAction(QObject* owner) : QAction(owner) {}

void TQvAction::SetWorkflowEnabled(bool value) {
  // An unchanged value ends here, so observers are not notified again for nothing.
  if (value == workflowEnabled_) return;
  for (QObject* client : associatedObjects()) {
    // A tool bar or menu shows the action in a widget of its own (or as
    // the action itself): only that entry follows, not the whole bar.
    if (auto* bar = qobject_cast<QToolBar*>(client)) {
      // The bar gives null when it has no widget for this action.
      if (QWidget* entry = bar->widgetForAction(this)) entry->setEnabled(value);
    } else if (qobject_cast<QMenu*>(client) || qobject_cast<QMenuBar*>(client)) {
      continue;
    } else if (auto* control = qobject_cast<QWidget*>(client)) {
      control->setEnabled(value);
    }
  }
  // Stored before the signal, so an observer that asks WorkflowEnabled gets the new value.
  workflowEnabled_ = value;
  // The base class's change notification tells the action's observers.
  Q_EMIT changed();
}

void TQvAction::RefreshPermission() {
  // Without a list or a permission name nothing is asked, and the present state stays as it is.
  if (!ActionList || PermissionName.empty()) return;
  bool enabled = false;
  try {
    // Thrown inside the try, so a missing object takes the same road as a failed call: logged,
    // with enabled false.
    if (!ActionList->PermissionObject) throw AutomationError(E_POINTER, "No action-permission object");
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    enabled = CallMethod(ActionList->PermissionObject.get(), u"ActionEnabled",
                         {Variant::Text(PermissionName), Variant::Adopt(none)})
                  .AsBool();
  } catch (const std::exception& e) {
    // A permission that cannot be read is not granted.
    CallLog().Log("ActionEnabled(\"" + PermissionName + "\") failed; the action stays disabled: " + e.what());
    enabled = false;
  }
  // The hook runs after a failed query too, then starting from false, and what it leaves in
  // enabled is applied.
  if (OnGetEnabled) OnGetEnabled(*this, enabled);
  SetWorkflowEnabled(enabled);
}

bool TQvAction::Execute() {
  // A null or plain list fails the cast, and the action then runs itself by the steps below.
  if (auto* list = dynamic_cast<TQvWFActionList*>(ActionList)) return list->ExecuteAction(this);
  if (OnExecute) {
    OnExecute(*this);
    return true;
  }
  if (!isEnabled()) return false;
  trigger();
  return true;
}

bool ExecuteAction(QAction* action) {
  // The cast gives null for a null action as well, which the next test answers with false.
  if (auto* own = dynamic_cast<TQvAction*>(action)) return own->Execute();
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

}  // namespace qv::flatapi
