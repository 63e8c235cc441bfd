/*
 * Paints a push button in the scheme's colours and handles Enter and Escape for its dialog itself.
 * Mouse clicks, the caption's accelerator and dialog keys all end in Click(). FocusChanged keeps
 * active_, which decides both the inner frame and whether Enter belongs to this button.
 * WatchWindow puts event filters on the window and on the containers in between, so that keys
 * reaching the window get to DialogKey; it must run again when the button or one of those
 * containers changes parent.
 */
#include "shared/ui/flat_buttons/flat_button.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "shared/ui/flat_buttons/help_context.h"
#include "shared/ui/panel/panel.h"
#include "shared/ui/context/application_errors.h"

namespace qv::ui {
namespace {

// The background of dark-transparent buttons.
constexpr TColor kDarkTransparentBackground = 0xD4C5BE;
// A caption needs this much room beyond its own width to be drawn whole.
constexpr int kCaptionRoom = 10;

}  // namespace

TFlatButton::TFlatButton(QWidget* parent) : THotButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Enter and Escape are the button's own business (see DialogKey), never
  // the dialog's search for a default button.
  setAutoDefault(false);
  QPushButton::setDefault(false);
  setLayoutDirection(Qt::LeftToRight);
  resize(70, 20);
  // Without tracking, Qt reports mouse moves only while a mouse button is held, and THotButton
  // would miss a plain hover.
  setMouseTracking(true);
  // Must precede ApplyStyle, which starts from font_ and writes the result back to the widget.
  font_ = WidgetFont(*this);
  connect(this, &QAbstractButton::clicked, this, [this] { GuardEvent([this] { Click(); }); });
  focus_connection_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
  ApplyStyle();
  WatchWindow();
}

TFlatButton::~TFlatButton() {
  // The widget gives up the focus after this destructor, and must not be
  // told of that as a flat button.
  disconnect(focus_connection_);
  if (watched_window_) watched_window_->removeEventFilter(this);
  for (const QPointer<QWidget>& container : watched_containers_)
    if (container) container->removeEventFilter(this);
}

void TFlatButton::SetImageList(TCustomImageList* list) {
  image_list_ = list;
  update();
}

void TFlatButton::SetImageIndex(int index) {
  image_index_ = index;
  update();
}

void TFlatButton::SetFlatStyle(TFlatButtStyle style) {
  flat_style_ = style;
  update();
}

void TFlatButton::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TFlatButton::SetShowAccelChar(bool value) {
  show_accel_char_ = value;
  update();
}

void TFlatButton::SetTransparent(bool value) {
  transparent_ = value;
  update();
}

void TFlatButton::SetLayout(TTextLayout layout) {
  layout_ = layout;
  update();
}

void TFlatButton::SetWordWrap(bool value) {
  word_wrap_ = value;
  update();
}

void TFlatButton::SetCaption(const QString& caption) { setText(caption); }

// Qt's own setEnabled would leave the font in the colour of the old state; this sets both.
void TFlatButton::SetEnabled(bool value) {
  if (value == isEnabled()) return;
  setEnabled(value);
  TQvFont font = font_;
  font.color = value ? StyleObject().ButtonColorTextCold() : StyleObject().ButtonColorTextDisabled();
  SetFont(font);
}

// Recomputes active_ at once, since no focus change follows. A button that is its own window has
// no form to ask.
void TFlatButton::SetDefault(bool value) {
  if (value == default_) return;
  default_ = value;
  if (QWidget* form = window(); form != this) FocusChanged(form->focusWidget());
}

void TFlatButton::ApplyStyle() {
  update();
  TQvFont font = font_;
  ApplyStyleFont(font, this);
  SetFont(font);
}

void TFlatButton::Loaded() { ApplyStyle(); }

bool TFlatButton::CanFocus() const { return isEnabled() && isVisible(); }

void TFlatButton::HotFont(TQvFont& font) const { font.color = StyleObject().ButtonColorTextHot(); }

void TFlatButton::ColdFont(TQvFont& font) const { font.color = StyleObject().ButtonColorTextCold(); }

// A focused push button of any kind takes the active role from the Default one. With the focus in
// an edit, a Default OK button is active; once Cancel gets the focus, OK goes inactive. A null
// `focused` counts as no push button, so the Default one is active. Focus in another window
// changes nothing here.
void TFlatButton::FocusChanged(QWidget* focused) {
  if (focused != nullptr && focused->window() != window()) return;
  const bool is_push_button = qobject_cast<QPushButton*>(focused) != nullptr;
  const bool active = isEnabled() && (is_push_button ? focused == this : default_);
  if (active != active_) {
    active_ = active;
    update();
  }
}

// Drops the old filters before following the parent chain again. For a button on a panel in a
// dialog, the panel and the dialog are watched. The QPointers go null if a container is destroyed
// first.
void TFlatButton::WatchWindow() {
  for (const QPointer<QWidget>& container : watched_containers_)
    if (container) container->removeEventFilter(this);
  watched_containers_.clear();
  if (watched_window_) watched_window_->removeEventFilter(this);
  QWidget* form = window();
  watched_window_ = form != this ? form : nullptr;
  if (watched_window_ == nullptr) return;
  for (QWidget* container = parentWidget(); container != nullptr && container != form;
       container = container->parentWidget()) {
    container->installEventFilter(this);
    watched_containers_.emplace_back(container);
  }
  // The window too: it may itself be a panel that joins a dialog later.
  watched_window_->installEventFilter(this);
}

bool TFlatButton::DialogKey(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad modifier is not in the mask, so Enter on the keypad still counts.
  if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0) return false;
  // active_ also depends on isEnabled(), which may have changed without a focus change, so it is
  // refreshed before Enter is judged.
  if (QWidget* form = window(); form != this) FocusChanged(form->focusWidget());
  const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && active_;
  const bool escape = key == Qt::Key_Escape && cancel_;
  if (!(enter || escape) || !CanFocus()) return false;
  Click();
  return true;
}

bool TFlatButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    // A container of the button joined another window (a panel made
    // first and added to its dialog later).
    WatchWindow();
  } else if (watched == watched_window_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true stops the key here, so the window itself does not handle it as well.
    if (GuardEvent(false, [&] { return DialogKey(key->key(), key->modifiers()); })) return true;
  }
  return QPushButton::eventFilter(watched, event);
}

bool TFlatButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      // The filters report only the containers' parent changes; the button's own arrives here.
      WatchWindow();
      break;
    case QEvent::Shortcut:
      // The caption's accelerator clicks at once.
      if (CanFocus()) {
        GuardEvent([this] { Click(); });
        return true;
      }
      return false;
    default:
      break;
  }
  return QPushButton::event(event);
}

// With help on and a context found, the click shows that topic and does nothing else. With none
// found, the help handler gets -1 and the click goes on. The form is given its modal result before
// the action and OnClick run.
void TFlatButton::Click() {
  if (show_help_) {
    if (const int context = FindHelpContext(this); context != 0) {
      ApplicationHelpContext(context);
      return;
    }
    ApplicationHelpContext(-1);
  }
  SetFormModalResult(this, modal_result_);
  if (action_ != nullptr) action_->trigger();
  if (OnClick) OnClick(*this);
}

void TFlatButton::mousePressEvent(QMouseEvent* event) {
  if (hasFocus()) update();
  QPushButton::mousePressEvent(event);
}

void TFlatButton::mouseReleaseEvent(QMouseEvent* event) {
  if (hasFocus()) update();
  QPushButton::mouseReleaseEvent(event);
}

void TFlatButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (hasFocus()) update();
  QPushButton::mouseDoubleClickEvent(event);
}

TButtonFace TFlatButton::Face() const {
  TButtonFace face;
  face.images = image_list_;
  face.image_index = image_index_;
  face.caption = text();
  face.enabled = isEnabled();
  face.alignment = alignment_;
  face.layout = layout_;
  face.word_wrap = word_wrap_;
  face.show_accel_char = show_accel_char_;
  return face;
}

void TFlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawButton(painter);
}

void TFlatButton::DrawButton(QPainter& painter) {
  const TQvStyleObject& style = StyleObject();
  const QRect client = rect();
  painter.setFont(ToQFont(font_));
  // The light style takes the colour of a TPanel parent and otherwise keeps the scheme's. The
  // colour is worked out even when transparent_ skips the fill, because the focus frame below uses
  // it.
  TColor background = style.ButtonColorBackground();
  if (flat_style_ == TFlatButtStyle::bsLightTransparent)
    if (const auto* panel = dynamic_cast<const TPanel*>(parentWidget())) background = panel->Color();
  if (flat_style_ == TFlatButtStyle::bsDarkTransparent) background = kDarkTransparentBackground;
  if (!transparent_) painter.fillRect(client, ToQColor(background, palette()));

  const TButtonFace face = Face();
  const QRect caption_rect = DrawButtonImage(painter, client, face);
  painter.setPen(ToQColor(isEnabled() ? style.ButtonColorTextCold() : style.ButtonColorTextDisabled(), palette()));

  QString caption = text();
  const QFontMetrics metrics = painter.fontMetrics();
  const int text_width = metrics.horizontalAdvance(QString(caption).remove('&'));
  // A caption 65 wide in a rectangle of 70 already counts as too long, because 70 < 65 + 10.
  if (caption_rect.width() < text_width + kCaptionRoom) {
    caption = metrics.elidedText(caption, Qt::ElideRight, caption_rect.width(),
                                 show_accel_char_ ? Qt::TextShowMnemonic : 0);
    // A hint set earlier is kept; only an empty one is replaced by the full caption.
    if (toolTip().isEmpty()) setToolTip(text());
    show_hint_ = true;
  }
  drawn_caption_ = caption;
  DrawButtonCaption(painter, caption_rect, caption, face);

  painter.setBrush(Qt::NoBrush);
  painter.setPen(ToQColor(Hot() && ActiveBorder() ? style.ButtonColorTextHot() : style.ButtonColorBorder(), palette()));
  // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, hence
  // the extra -1. On a 70-wide button the three frames span columns 0 to 69, 1 to 68 and 2 to 67,
  // so they never overlap.
  painter.drawRect(client.adjusted(0, 0, -1, -1));
  if (active_) {
    painter.setPen(ToQColor(style.ButtonColorTextDisabled(), palette()));
    painter.drawRect(client.adjusted(1, 1, -2, -2));
  }
  if (hasFocus() && isEnabled()) {
    // While hot, the two colours are mixed by exclusive or: 0xD4C5BE with a text colour of
    // 0x808080 gives 0x54453E.
    const TColor focus = Hot() ? (background ^ style.ButtonColorTextDisabled()) & 0xFFFFFF : style.ButtonColorTextDisabled();
    painter.setPen(QPen(ToQColor(focus, palette()), 1, Qt::DotLine));
    painter.drawRect(client.adjusted(2, 2, -3, -3));
  }
}

}  // namespace qv::ui
