#pragma once
// The actions a workflow script reaches by name: TScriptActionList
// searches the workflow's action lists (the later list first) and hands
// out its one TScriptAction, which then stands for the action found.
// A script that keeps the action object in a variable therefore follows
// the last lookup.
#include <QAction>
#include <QPointer>
#include <string_view>
#include <vector>

#include "flatapi/workflow_actions/qv_actions.h"

namespace qv::flatapi {

class TScriptAction {
 public:
  QAction* Action() const { return action_.data(); }
  void SetAction(QAction* action) { action_ = action; }

  // A TQvAction's workflow state, another action's own; false without one.
  bool Enabled() const;
  void SetEnabled(bool value);
  bool Checked() const { return action_ && action_->isChecked(); }
  void SetChecked(bool value);
  bool Visible() const { return action_ && action_->isVisible(); }
  void SetVisible(bool value);
  bool Execute();

 private:
  QPointer<QAction> action_;
};

class TScriptActionList {
 public:
  // The lists are not owned; a list that goes is passed over.
  void AddList(TQvWFActionList* list) { lists_.emplace_back(list); }
  void ClearLists() { lists_.clear(); }
  // Raises "\"<name>\" is not a valid action." (translated) when no list
  // holds an action of that exact name.
  TScriptAction& Action(std::string_view name);

 private:
  std::vector<QPointer<TQvWFActionList>> lists_;
  TScriptAction action_;
};

}  // namespace qv::flatapi
