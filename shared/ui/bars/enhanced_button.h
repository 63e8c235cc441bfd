#pragma once
// TdxBarEnhancedButton: a bar button that wraps its click handler into an
// action of its form, can show context help on click, and keeps its
// drop-down arrow usable while the button itself is disabled. It is shown
// on bars by TdxBarEnhancedButtonControl, one per bar it is placed on.
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "shared/ui/bars/action.h"

class QMenu;

namespace qv::ui {

class TdxEnhancedBarManager;
class TdxBarEnhancedButton;

enum class TdxBarButtonStyle { bsDefault, bsChecked, bsDropDown };
enum class TdxBarItemVisible { ivNever, ivInCustomizing, ivAlways };

// The link between a button and its action.
class TdxBarEnhancedButtonActionLink final : public IActionEnabledLink {
 public:
  TdxBarEnhancedButtonActionLink(TdxBarEnhancedButton& button, QAction& action);
  ~TdxBarEnhancedButtonActionLink();

  // Whether the action's enabled state reaches the button.
  bool IsEnabledLinked() const;
  void ActionEnabledChanging(bool enabled) override;

 private:
  TdxBarEnhancedButton& button_;
  QPointer<QAction> action_;
};

class TdxBarEnhancedButtonControl : public QToolButton {
 public:
  TdxBarEnhancedButtonControl(TdxBarEnhancedButton& item, QWidget* parent);
  TdxBarEnhancedButton& Item() const { return item_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TdxBarEnhancedButton& item_;
};

class TdxBarEnhancedButton : public QObject {
 public:
  // `owner` is normally the form; `manager` decides what customizing means.
  explicit TdxBarEnhancedButton(QObject* owner, TdxEnhancedBarManager* manager = nullptr);
  ~TdxBarEnhancedButton() override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QString Hint() const { return hint_; }
  void SetHint(const QString& hint) { hint_ = hint; Changed(); }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index) { image_index_ = index; Changed(); }
  QKeySequence ShortCut() const { return shortcut_; }
  void SetShortCut(const QKeySequence& shortcut) { shortcut_ = shortcut; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int context) { help_context_ = context; }

  TdxBarButtonStyle ButtonStyle() const { return button_style_; }
  void SetButtonStyle(TdxBarButtonStyle style);
  bool Down() const { return down_; }
  void SetDown(bool down) { down_ = down; Changed(); }
  bool Checked() const { return button_style_ == TdxBarButtonStyle::bsChecked && down_; }
  void SetChecked(bool checked);
  TdxBarItemVisible Visible() const { return visible_; }
  void SetVisible(TdxBarItemVisible visible) { visible_ = visible; Changed(); }
  bool IsVisible() const;
  void SetIsVisible(bool visible);

  QMenu* DropDownMenu() const { return drop_down_menu_; }
  void SetDropDownMenu(QMenu* menu);
  // The platform's flag that the drop-down part may be used.
  bool DropDownEnabled() const { return drop_down_enabled_; }

  bool ShowHelp() const { return show_help_; }
  void SetShowHelp(bool value) { show_help_ = value; }
  bool DropDownAlwaysEnabled() const { return drop_down_always_enabled_; }
  void SetDropDownAlwaysEnabled(bool value);

  // The platform's enabled flag, and the state the program asked for last.
  bool Enabled() const { return enabled_; }
  bool RequestedEnabled() const { return requested_enabled_; }
  void SetEnabled(bool value);

  std::function<void(QObject* sender)> OnClick;
  TdxAction* Action() const { return action_; }
  void SetAction(TdxAction* action);
  const TdxBarEnhancedButtonActionLink* ActionLink() const { return link_.get(); }

  // The click of the item, and the direct click of a control.
  void Click();
  void DirectClick();
  // After the form has been loaded: wraps the click handler in an action.
  void Loaded();
  // Wraps the click handler (or the help) in an action of the owner form,
  // named `name` or after the button and its form.
  void WrapInAction(const QString& name = QString());

  // Shows this button on a bar (a toolbar); the control is the bar's.
  TdxBarEnhancedButtonControl* CreateControl(QWidget* bar);
  const std::vector<QPointer<TdxBarEnhancedButtonControl>>& Controls() const { return controls_; }
  // Above 0 while a control paints.
  int PaintDepth() const { return paint_depth_; }
  void BeginPaint() { ++paint_depth_; }
  void EndPaint() { --paint_depth_; }

 private:
  void ShowContextHelp();
  void DoClick();
  void Changed();
  bool HasDropDown() const;

  QString caption_;
  QString hint_;
  int image_index_ = -1;
  QKeySequence shortcut_;
  int tag_ = 0;
  int help_context_ = 0;
  TdxBarButtonStyle button_style_ = TdxBarButtonStyle::bsDefault;
  bool down_ = false;
  TdxBarItemVisible visible_ = TdxBarItemVisible::ivAlways;
  QMenu* drop_down_menu_ = nullptr;
  bool drop_down_enabled_ = true;
  bool show_help_ = false;
  bool drop_down_always_enabled_ = false;
  bool enabled_ = true;
  bool requested_enabled_ = true;
  int paint_depth_ = 0;
  TdxAction* action_ = nullptr;
  std::unique_ptr<TdxBarEnhancedButtonActionLink> link_;
  TdxEnhancedBarManager* manager_;
  std::vector<QPointer<TdxBarEnhancedButtonControl>> controls_;
};

}  // namespace qv::ui
