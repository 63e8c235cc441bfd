#pragma once
// The user-interface actions a workflow script can enable, disable, check
// and run: TQvActionList (an action list with the connection of its form
// and the object model's action-permission object), TQvWFActionList (a
// workflow's list, with the hooks the workflow sets) and TQvAction (an
// action whose enabled state the workflow and the user's permissions
// decide).
//
// Actions live on the user-interface thread, as Qt's do.
#include <QAction>
#include <functional>
#include <string>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "shared/ui/bars/action.h"

namespace qv::flatapi {

class TQvConnection;

class TQvActionList : public qv::ui::TActionList {
 public:
  explicit TQvActionList(QObject* owner) : qv::ui::TActionList(owner) {}
  // Adds the action; a TQvAction learns its list.
  void Add(QAction* action);
  // The connection of the form (not owned); only kept.
  TQvConnection* Connection = nullptr;
  // The object model's action-permission object, or null.
  CComPtr<IDispatch> PermissionObject;
};

class TQvWFActionList : public TQvActionList {
 public:
  using CanExecuteEvent = std::function<bool(QAction* action)>;
  using ActionChangeEvent = std::function<void(QAction* action, int change)>;

  explicit TQvWFActionList(QObject* owner) : TQvActionList(owner) {}
  // Adds the action; its changes are passed on to OnActionChange.
  void Add(QAction* action);
  // Runs the action unless OnCanExecuteAction says no; answers whether
  // the action counts as handled (a refused one does).
  bool ExecuteAction(QAction* action);

  CanExecuteEvent OnCanExecuteAction;
  ActionChangeEvent OnActionChange;
};

class TQvAction : public QAction {
 public:
  using GetEnabledEvent = std::function<void(TQvAction& sender, bool& isEnabled)>;
  using ExecuteEvent = std::function<void(TQvAction& sender)>;

  // What an action's change notification carries to OnActionChange.
  static constexpr int kWorkflowEnabledChange = 1;

  explicit TQvAction(QObject* owner);

  // The list the action belongs to (set when a TQvActionList takes it).
  TQvActionList* ActionList = nullptr;
  std::string PermissionName;
  GetEnabledEvent OnGetEnabled;
  ExecuteEvent OnExecute;

  bool WorkflowEnabled() const { return workflowEnabled_; }
  // Enables or disables the controls and menu entries linked to the action
  // directly, without the action's own enabled state.
  void SetWorkflowEnabled(bool value);
  // Asks the list's permission object whether the user may run the action
  // (an error counts as not allowed and goes to the call log), lets
  // OnGetEnabled change the answer and applies it to the linked controls.
  virtual void RefreshPermission();
  // Runs the action: through its workflow list when it has one; answers
  // whether it was handled.
  virtual bool Execute();

 private:
  bool workflowEnabled_ = true;
};

// Runs any action a script names: a TQvAction through its own Execute, a
// plain one when enabled. Answers whether it was handled.
bool ExecuteAction(QAction* action);

}  // namespace qv::flatapi
