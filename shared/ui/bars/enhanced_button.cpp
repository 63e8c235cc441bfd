/*
 * Lets one button item appear on several bars and keeps its clicks, its form action and its
 * drop-down arrow consistent. The item holds the state, and Changed copies it to the controls
 * still alive. A click on a control runs through DirectClick to DoClick, which shows help and then
 * triggers the action or calls OnClick. Of the two enabled states, requested_enabled_ decides
 * about clicks and the look of a split button's face, while enabled_ goes to the Qt widget and may
 * stay true so that the arrow works. Name, handler and properties must be set before Loaded,
 * because WrapInAction copies them into the action once.
 */
#include "shared/ui/bars/enhanced_button.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QWidget>

#include "shared/ui/bars/bar_fixes.h"
#include "shared/ui/bars/bar_manager.h"
#include "shared/ui/flat_buttons/help_context.h"
#include "shared/ui/context/application_errors.h"

namespace qv::ui {
namespace {

// Restores the enabled flag and the paint depth however painting ends.
class PaintScope {
 public:
  explicit PaintScope(TdxBarEnhancedButton& item) : item_(item) { item_.BeginPaint(); }
  ~PaintScope() { item_.EndPaint(); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  TdxBarEnhancedButton& item_;
};

}  // namespace

TdxBarEnhancedButtonActionLink::TdxBarEnhancedButtonActionLink(TdxBarEnhancedButton& button, QAction& action)
    : button_(button), action_(&action) {
  if (auto* dx = dynamic_cast<TdxAction*>(&action)) dx->AddEnabledLink(this);
}

TdxBarEnhancedButtonActionLink::~TdxBarEnhancedButtonActionLink() {
  if (auto* dx = dynamic_cast<TdxAction*>(action_.data())) dx->RemoveEnabledLink(this);
}

bool TdxBarEnhancedButtonActionLink::IsEnabledLinked() const {
  if (button_.ButtonStyle() == TdxBarButtonStyle::bsDropDown && button_.DropDownAlwaysEnabled() &&
      button_.DropDownMenu() != nullptr) {
    // TdxAction asks before it stores the new state, so isEnabled() is still the old one. If
    // action and button agreed so far, the button follows. If the program had disabled the button
    // while the action was enabled, disabling the action does not touch the button.
    const auto* action = dynamic_cast<const TdxAction*>(action_.data());
    return action != nullptr && action->isEnabled() == button_.RequestedEnabled();
  }
  return true;
}

void TdxBarEnhancedButtonActionLink::ActionEnabledChanging(bool enabled) {
  if (IsEnabledLinked()) button_.SetEnabled(enabled);
}

TdxBarEnhancedButtonControl::TdxBarEnhancedButtonControl(TdxBarEnhancedButton& item, QWidget* parent)
    : QToolButton(parent), item_(item) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(this, &QToolButton::clicked, this, [this] { GuardEvent([this] { item_.DirectClick(); }); });
}

void TdxBarEnhancedButtonControl::paintEvent(QPaintEvent* event) {
  const bool split = item_.DropDownAlwaysEnabled() && item_.DropDownMenu() != nullptr &&
                     popupMode() == QToolButton::MenuButtonPopup;
  // In the split case the widget itself is kept enabled, so Qt's own painting would show the face
  // as usable even after SetEnabled(false).
  if (!split || rect().isEmpty()) return QToolButton::paintEvent(event);
  PaintScope scope(item_);
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // The face as the program asked for it, the arrow always usable.
  QStyleOptionToolButton face = option;
  face.subControls = QStyle::SC_ToolButton;
  face.activeSubControls &= QStyle::SC_ToolButton;
  if (!item_.RequestedEnabled()) {
    face.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken);
    face.palette.setCurrentColorGroup(QPalette::Disabled);
  }
  painter.drawComplexControl(QStyle::CC_ToolButton, face);
  QStyleOptionToolButton arrow = option;
  arrow.subControls = QStyle::SC_ToolButtonMenu;
  arrow.state |= QStyle::State_Enabled;
  // Text and icon were drawn with the face; left in, they could be drawn over it again in enabled
  // colours.
  arrow.text.clear();
  arrow.icon = QIcon();
  painter.drawComplexControl(QStyle::CC_ToolButton, arrow);
}

TdxBarEnhancedButton::TdxBarEnhancedButton(QObject* owner, TdxEnhancedBarManager* manager)
    : QObject(owner), manager_(manager) {
  requested_enabled_ = enabled_;
  SetDropDownAlwaysEnabled(true);
}

TdxBarEnhancedButton::~TdxBarEnhancedButton() {
  link_.reset();
  // Controls hold a reference to this item and must not outlive it. One that its bar has already
  // deleted reads as null here, and deleting null does nothing.
  for (const auto& control : controls_) delete control.data();
}

void TdxBarEnhancedButton::SetCaption(const QString& caption) {
  caption_ = caption;
  Changed();
}

void TdxBarEnhancedButton::SetButtonStyle(TdxBarButtonStyle style) {
  button_style_ = style;
  Changed();
}

void TdxBarEnhancedButton::SetChecked(bool checked) {
  // Even a call with false makes this a check button, so a drop-down button loses its arrow and
  // menu on the controls.
  button_style_ = TdxBarButtonStyle::bsChecked;
  down_ = checked;
  Changed();
}

bool TdxBarEnhancedButton::IsVisible() const {
  return visible_ == TdxBarItemVisible::ivAlways ||
         (visible_ == TdxBarItemVisible::ivInCustomizing && manager_ != nullptr && manager_->IsCustomizing());
}

void TdxBarEnhancedButton::SetIsVisible(bool visible) {
  SetVisible(visible ? TdxBarItemVisible::ivAlways : TdxBarItemVisible::ivNever);
}

void TdxBarEnhancedButton::SetDropDownMenu(QMenu* menu) {
  drop_down_menu_ = menu;
  if (menu != nullptr) MarkBarMenu(*menu);
  Changed();
}

bool TdxBarEnhancedButton::HasDropDown() const {
  return drop_down_menu_ != nullptr && button_style_ == TdxBarButtonStyle::bsDropDown;
}

void TdxBarEnhancedButton::SetEnabled(bool value) {
  // With the arrow kept usable, SetEnabled(false) on a drop-down button leaves enabled_ true and
  // requested_enabled_ false. While a control paints, the path below sets both flags alike.
  if (HasDropDown() && paint_depth_ <= 0) {
    requested_enabled_ = value;
    enabled_ = drop_down_always_enabled_ ? true : value;
    Changed();
    return;
  }
  enabled_ = value;
  requested_enabled_ = value;
  Changed();
}

void TdxBarEnhancedButton::SetDropDownAlwaysEnabled(bool value) {
  drop_down_always_enabled_ = value;
  // Runs the last request through the new rule: after a request of false, a drop-down button gets
  // enabled_ false when the option goes off and true when it goes on.
  SetEnabled(requested_enabled_);
  drop_down_enabled_ = drop_down_enabled_ || value;
}

void TdxBarEnhancedButton::SetAction(TdxAction* action) {
  link_.reset();
  action_ = action;
  if (action == nullptr) return;
  link_ = std::make_unique<TdxBarEnhancedButtonActionLink>(*this, *action);
  // These are copied once; afterwards the link passes on only the enabled state. The copies reach
  // the controls through SetEnabled, which ends in Changed.
  caption_ = action->text();
  hint_ = action->toolTip();
  image_index_ = action->image_index;
  SetEnabled(action->isEnabled());
}

void TdxBarEnhancedButton::Click() { DoClick(); }

void TdxBarEnhancedButton::DirectClick() { DoClick(); }

void TdxBarEnhancedButton::DoClick() {
  // The widget may be enabled for the arrow's sake, so a click on a disabled face gets this far
  // and is stopped here.
  if (!requested_enabled_) return;
  ShowContextHelp();
  // The action calls wrapped_click with this button, so the handler sees the same sender either
  // way. A shortcut triggers the action directly and does not pass through here.
  if (action_ != nullptr)
    action_->trigger();
  else if (OnClick)
    OnClick(this);
}

void TdxBarEnhancedButton::ShowContextHelp() {
  if (!show_help_) return;
  int context = help_context_;
  if (context == 0)
    for (const auto& control : controls_)
      if (control) {
        context = FindHelpContext(control->parentWidget());
        break;
      }
  if (context != 0) ApplicationHelpContext(context);
}

void TdxBarEnhancedButton::Loaded() { WrapInAction(); }

void TdxBarEnhancedButton::WrapInAction(const QString& name) {
  QObject* owner = parent();
  auto* form = qobject_cast<QWidget*>(owner);
  if (action_ != nullptr || (!OnClick && !show_help_) || objectName().isEmpty() || form == nullptr ||
      !form->isWindow())
    return;
  TActionList* list = nullptr;
  for (QObject* child : owner->children())
    if ((list = dynamic_cast<TActionList*>(child)) != nullptr) break;
  if (list == nullptr) {
    list = new TActionList(owner);
    list->setObjectName("__dxActionList");
  }
  QString base = name;
  if (base.isEmpty())
    base = show_help_ ? "act_Help_" + owner->objectName() : "_dxact_" + objectName() + "_" + owner->objectName();
  QString unique = base;
  // If _dxact_Save_Main is taken, the next names tried are _dxact_Save_Main1 and
  // _dxact_Save_Main2. Help buttons of one form share a default base, so they depend on this.
  for (int n = 1; owner->findChild<QObject*>(unique, Qt::FindDirectChildrenOnly) != nullptr; ++n)
    unique = base + QString::number(n);

  auto* action = new TdxAction(owner);
  action->setObjectName(unique);
  list->Add(action);
  action->setText(caption_);
  action->setCheckable(button_style_ == TdxBarButtonStyle::bsChecked);
  action->setChecked(Checked());
  // The state the program asked for: a drop-down button disabled by the
  // program keeps its arrow enabled, and an action taking that flag would
  // enable the button again as soon as it is linked.
  action->setEnabled(requested_enabled_);
  action->help_context = help_context_;
  action->setToolTip(hint_);
  action->image_index = image_index_;
  action->setShortcut(shortcut_);
  action->setVisible(IsVisible());
  action->tag = tag_;
  action->disable_if_no_handler = false;
  action->wrapped_click = OnClick;
  action->button = this;
  OnClick = nullptr;
  // The form hears the action's shortcut only once the action is one of
  // its own.
  form->addAction(action);
  // This must follow the setters above: SetAction copies text, hint, image and enabled state back
  // from the action, so linking earlier would overwrite the button with unset values.
  SetAction(action);
}

TdxBarEnhancedButtonControl* TdxBarEnhancedButton::CreateControl(QWidget* bar) {
  auto* control = new TdxBarEnhancedButtonControl(*this, bar);
  controls_.emplace_back(control);
  Changed();
  return control;
}

void TdxBarEnhancedButton::Changed() {
  for (const auto& control : controls_) {
    if (!control) continue;
    control->setText(caption_);
    control->setToolTip(hint_);
    control->setEnabled(enabled_);
    // Qt ignores setChecked on a button that is not checkable, so this has to come first.
    control->setCheckable(button_style_ == TdxBarButtonStyle::bsChecked);
    control->setChecked(Checked());
    control->setPopupMode(HasDropDown() ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    control->setMenu(HasDropDown() ? drop_down_menu_ : nullptr);
    control->setVisible(IsVisible());
    // requested_enabled_ can change while enabled_ stays true; no widget property differs then, so
    // the repaint has to be asked for.
    control->update();
  }
}

}  // namespace qv::ui
