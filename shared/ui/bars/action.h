#pragma once
// Actions of the bars: an action list that a form keeps, and TdxAction,
// the action an enhanced bar button makes of its click handler.
#include <QAction>
#include <functional>
#include <vector>

namespace qv::ui {

class TdxAction;

// The actions of a form, in the order they joined.
class TActionList : public QObject {
 public:
  explicit TActionList(QObject* owner) : QObject(owner) {}
  void Add(QAction* action) { actions_.push_back(action); }
  const std::vector<QAction*>& Actions() const { return actions_; }

 private:
  std::vector<QAction*> actions_;
};

// Told before an action's enabled state changes, with the new state.
class IActionEnabledLink {
 public:
  virtual void ActionEnabledChanging(bool enabled) = 0;

 protected:
  ~IActionEnabledLink() = default;
};

class TdxAction : public QAction {
 public:
  explicit TdxAction(QObject* owner);

  // Runs the wrapped click handler with the button it came from as
  // sender; what triggering the action does.
  void Execute();

  std::function<void(QObject* sender)> wrapped_click;
  QObject* button = nullptr;
  int help_context = 0;
  int image_index = -1;
  int tag = 0;
  bool disable_if_no_handler = true;

  // Tells the links first, then stores the state (the links compare with
  // the state before).
  void SetEnabled(bool enabled);
  void AddEnabledLink(IActionEnabledLink* link) { links_.push_back(link); }
  void RemoveEnabledLink(IActionEnabledLink* link);

 private:
  std::vector<IActionEnabledLink*> links_;
};

}  // namespace qv::ui
