/*
 * Builds message dialogs from a text, a type and a set of buttons, and runs them modally.
 * CreateMessageDialog measures text, icon and buttons first, fixes the form's size from them, and
 * only then places the controls; GiveRole ties each button to its result. MessageDlg joins the
 * steps: build, attach the help context, run ExecModal, free the form. An answer reaches the
 * caller as the result the form was closed with.
 */
#include "shared/ui/message_box/message_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_buttons/help_context.h"
#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/message_box/title_panel.h"
#include "shared/ui/probes/browser_version.h"
#include "shared/ui/probes/windows_probes.h"

namespace qv::ui {
namespace {

// The digits run blue, green, red: 0xEAF7FB is red FB, green F7, blue EA, a pale yellow.
constexpr TColor kWarningBody = 0xEAF7FB;
constexpr TColor kErrorBody = 0xEAEAFA;
constexpr TColor kOtherBody = 0xF3F3F3;
constexpr int kIconSize = 32;

struct ButtonInfo {
  TMsgDlgBtn button;
  const char* name;
  const char* caption;
  TModalResult result;
};

// The builder walks this table and not the caller's list, so the row order is the order on screen
// and a button asked for twice appears once. Help has mrNone because it gives no answer: GiveRole
// connects no closing action for it on a plain button.
constexpr ButtonInfo kButtons[] = {
    {TMsgDlgBtn::mbYes, "Yes", "&Yes", mrYes},
    {TMsgDlgBtn::mbNo, "No", "&No", mrNo},
    {TMsgDlgBtn::mbOK, "OK", "OK", mrOk},
    {TMsgDlgBtn::mbCancel, "Cancel", "Cancel", mrCancel},
    {TMsgDlgBtn::mbAbort, "Abort", "&Abort", mrAbort},
    {TMsgDlgBtn::mbRetry, "Retry", "&Retry", mrRetry},
    {TMsgDlgBtn::mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {TMsgDlgBtn::mbAll, "All", "&All", mrAll},
    {TMsgDlgBtn::mbNoToAll, "NoToAll", "N&o to All", mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
    {TMsgDlgBtn::mbHelp, "Help", "&Help", mrNone},
};

bool Has(const TMsgDlgButtons& buttons, TMsgDlgBtn button) {
  return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

// Dialog units of the form's font: a quarter of the average character
// width across, an eighth of the line height down.
struct DialogUnits {
  int x;
  int y;
  // Multiplying first keeps the integer division from losing much: with x = 7, 50 units give 350 /
  // 4 = 87, while 50 * (7 / 4) would give 50.
  int Across(int units) const { return units * x / 4; }
  int Down(int units) const { return units * y / 8; }
};

// A flat button carries its result and its default and cancel roles itself. Any other kind gets
// the closing action through a connection, with the form as context so that the connection ends
// with the form.
void GiveRole(QAbstractButton& button, TMessageForm& form, const ButtonInfo& info, bool is_default, bool is_cancel) {
  button.setObjectName(info.name);
  if (auto* flat = dynamic_cast<TFlatButton*>(&button)) {
    flat->SetCaption(info.caption);
    flat->SetModalResult(info.result);
    flat->SetDefault(is_default);
    flat->SetCancel(is_cancel);
  } else {
    button.setText(info.caption);
    if (auto* push = qobject_cast<QPushButton*>(&button)) push->setDefault(is_default);
    if (info.result != mrNone)
      QObject::connect(&button, &QAbstractButton::clicked, &form, [&form, result = info.result] { form.done(result); });
  }
  if (info.button == TMsgDlgBtn::mbHelp)
    QObject::connect(&button, &QAbstractButton::clicked, &form, [&form] {
      // The context is looked up at the click because MessageDlg sets it on the form only after
      // the buttons have been made.
      ApplicationHelpContext(FindHelpContext(&form));
    });
  if (is_cancel) form.SetCancelButton(&button);
}

}  // namespace

TColor DialogBodyColor(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return kWarningBody;
    case TMsgDlgType::mtError: return kErrorBody;
    default: return kOtherBody;
  }
}

TMessageForm::TMessageForm(TMsgDlgType type, QWidget* parent) : QDialog(parent), type_(type) {
  setAutoFillBackground(true);
}

void TMessageForm::SetColor(TColor color) {
  // The raw value is kept for Color(), while the palette gets the colour that ToQColor resolves
  // from it.
  color_ = color;
  QPalette colors = palette();
  colors.setColor(QPalette::Window, ToQColor(color, colors));
  setPalette(colors);
}

// Clicking the cancel button makes Escape give the same answer as that button: with only Yes and
// No shown, it answers mrNo. When no button has the role, as with Abort and Retry alone, the
// answer is mrCancel and not the plain Rejected of QDialog.
void TMessageForm::reject() {
  if (cancel_button_ != nullptr)
    cancel_button_->click();
  else
    done(mrCancel);
}

TMessageForm* CreateMessageDialog(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons,
                                  const TMessageDialogHooks& hooks) {
  // Held by a unique_ptr so that an exception from a hook frees the half-built form; the release
  // at the end hands ownership to the caller.
  auto form = std::make_unique<TMessageForm>(type);
  form->SetColor(hooks.form_color ? hooks.form_color() : clBtnFace);
  const int title_height = hooks.title_height ? hooks.title_height() : 0;
  // A strip of its own replaces the system's title bar, so the frame goes only when the hook
  // reports a height.
  if (title_height > 0) form->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

  const QFontMetrics metrics(form->font());
  // At least 1 each, so no font can shrink the layout to nothing. A font 6 wide and 16 high gives
  // margins of 12 and 16 and buttons of 75 by 28.
  const DialogUnits units{std::max(1, metrics.averageCharWidth()), std::max(1, metrics.height())};
  const int horz_margin = units.Across(8), vert_margin = units.Down(8);
  const int horz_spacing = units.Across(10), vert_spacing = units.Down(10);
  const int button_width = units.Across(50), button_height = units.Down(14), button_spacing = units.Across(4);

  // The text, at most half a screen wide.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int max_text_width = screen != nullptr ? screen->geometry().width() / 2 : 640;
  const QRect text_rect =
      metrics.boundingRect(QRect(0, 0, max_text_width, 0), Qt::TextWordWrap | Qt::TextExpandTabs, message);
  const int icon_index = DialogIconIndex(type);
  int icon_text_width = text_rect.width();
  int icon_text_height = text_rect.height();
  // Beside an icon the text needs the icon's width and a gap more, and the row is never lower than
  // the icon. A custom type has index -1 and keeps the bare text size.
  if (icon_index >= 0) {
    icon_text_width += kIconSize + horz_spacing;
    icon_text_height = std::max(icon_text_height, kIconSize);
  }
  std::vector<const ButtonInfo*> shown;
  for (const ButtonInfo& info : kButtons)
    if (Has(buttons, info.button)) shown.push_back(&info);
  const int count = int(shown.size());
  // There is one gap fewer than there are buttons: three of 75 with gaps of 6 take 225 + 12 = 237.
  // Without the test for zero an empty set would give a negative width.
  const int group_width = count > 0 ? button_width * count + button_spacing * (count - 1) : 0;
  int client_width = std::max(icon_text_width, group_width) + horz_margin * 2;
  const int client_height = icon_text_height + button_height + vert_spacing + vert_margin * 2 + title_height;

  form->setWindowTitle(type == TMsgDlgType::mtCustom ? QGuiApplication::applicationDisplayName()
                                                     : DialogTypeCaption(type));
  // This must come before the title hook: CreateDialogTitlePanel gives its separator the form's
  // window colour as it stands at that moment.
  form->SetColor(DialogBodyColor(type));

  if (hooks.title_panel_factory) {
    if (QWidget* title = hooks.title_panel_factory(*form, form->windowTitle(), type)) {
      // The strip arrives at the width its own content needs. A long caption can therefore widen
      // the form, and otherwise the strip is stretched to the form.
      client_width = std::max(client_width, title->width());
      const QSize before = title->size();
      title->setGeometry(0, 0, client_width, title->height());
      // A hidden widget hears of its new size only when shown; what is
      // anchored on the strip follows now.
      QResizeEvent resized(title->size(), before);
      QCoreApplication::sendEvent(title, &resized);
      MakeDragHandle(*title);
    }
  }
  form->setFixedSize(client_width, client_height);

  const int top = title_height + vert_margin;
  int text_left = horz_margin;
  if (icon_index >= 0) {
    // Drawn for the density of the screen the dialog shows on.
    const qreal ratio = form->devicePixelRatioF();
    QPixmap bitmap(QSize(kIconSize, kIconSize) * ratio);
    bitmap.setDevicePixelRatio(ratio);
    bitmap.fill(Qt::transparent);
    // The hook receives a cleared bitmap with its ratio set, so it draws in 32 by 32 logical
    // pixels at any density. Without a hook the space stays reserved but empty.
    if (hooks.icon_loader) hooks.icon_loader(bitmap, icon_index);
    auto* image = new QLabel(form.get());
    image->setObjectName("Image");
    image->setAttribute(Qt::WA_TranslucentBackground);
    image->setPixmap(bitmap);
    image->setGeometry(horz_margin, top, kIconSize, kIconSize);
    text_left += kIconSize + horz_spacing;
  }
  auto* text = new QLabel(message, form.get());
  text->setObjectName("Message");
  text->setWordWrap(true);
  // Plain text shows a message such as "<b>" literally, which also matches the measurement above,
  // taken from the raw characters.
  text->setTextFormat(Qt::PlainText);
  // The extra pixel gives the label some slack, so that a line measured to fit exactly is less
  // likely to wrap again.
  text->setGeometry(text_left, top, text_rect.width() + 1, text_rect.height());

  const bool has_ok = Has(buttons, TMsgDlgBtn::mbOK), has_yes = Has(buttons, TMsgDlgBtn::mbYes);
  // When the chosen button is not among those shown, as Retry for a dialog with only Ignore,
  // GiveRole marks none as default.
  const TMsgDlgBtn default_button = has_ok ? TMsgDlgBtn::mbOK : has_yes ? TMsgDlgBtn::mbYes : TMsgDlgBtn::mbRetry;
  // A dialog with OK alone gives that button both roles, so Enter and Escape both answer mrOk.
  const TMsgDlgBtn cancel_button = Has(buttons, TMsgDlgBtn::mbCancel) ? TMsgDlgBtn::mbCancel
                                   : Has(buttons, TMsgDlgBtn::mbNo)   ? TMsgDlgBtn::mbNo
                                                                      : TMsgDlgBtn::mbOK;
  // The group is centred: 237 pixels of buttons in a form 300 wide start at (300 - 237) / 2 = 31.
  int x = (client_width - group_width) / 2;
  const int y = top + icon_text_height + vert_spacing;
  for (const ButtonInfo* info : shown) {
    QAbstractButton* button = hooks.button_factory ? hooks.button_factory(*form) : new QPushButton(form.get());
    GiveRole(*button, *form, *info, info->button == default_button, info->button == cancel_button);
    button->setGeometry(x, y, button_width, button_height);
    x += button_width + button_spacing;
  }
  return form.release();
}

int ExecModal(QDialog& form) {
  // A malformed version must not keep the dialog from showing.
  const int version = BrowserMajorVersionOrNone();
  // The modal loop handles events, so the disabled window may be destroyed before it ends. The
  // guarded pointer is then null and the enabling below is skipped.
  QPointer<QWidget> disabled;
  if (version > 6) {
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && active != &form) {
      disabled = active->window();
      disabled->setEnabled(false);
    }
  }
  // Only on Windows XP would a full-screen owner turn the form into a plain
  // dialog frame here.
  static_assert(!IsWindowsXP());
  const int result = form.exec();
  if (disabled) disabled->setEnabled(true);
  return result;
}

int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int help_context) {
  std::unique_ptr<TMessageForm> form(CreateMessageDialog(message, type, buttons));
  // Set before the modal loop starts, since the Help button looks for it on the form; 0 means that
  // no context is attached.
  if (help_context != 0) SetHelpContext(*form, help_context);
  return ExecModal(*form);
}

}  // namespace qv::ui
