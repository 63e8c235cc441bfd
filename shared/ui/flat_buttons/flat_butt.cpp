/*
 * A label that behaves as a flat button. A left press and release inside it lead to Click, which
 * handles help, the popup menu or modal result, the action and OnClick in that order. The style
 * routines work out the caption colour and hand the font to SetFont, while paintEvent reads font_
 * and chooses background and border from the flat style at each paint. Drawing of image and
 * caption is left to the shared button face routines.
 */
#include "shared/ui/flat_buttons/flat_butt.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include "shared/ui/flat_buttons/help_context.h"
#include "shared/ui/panel/panel.h"
#include "shared/ui/sidebar/image_list.h"
#include "shared/ui/context/application_errors.h"

namespace qv::ui {
namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kHotLinkBlue = 0xFF0000;

const TPanel* ParentPanel(const QWidget& widget) { return dynamic_cast<const TPanel*>(widget.parentWidget()); }

}  // namespace

TFlatButt::TFlatButt(QWidget* parent) : THotButton(parent) {
  setAlignment(Qt::AlignCenter);
  resize(70, 20);
  setMouseTracking(true);
  // ApplyStyle starts from font_, so the widget's font has to be read first.
  font_ = WidgetFont(*this);
  ApplyStyle();
}

void TFlatButt::SetImageList(TCustomImageList* list) {
  image_list_ = list;
  update();
}

void TFlatButt::SetImageIndex(int index) {
  image_index_ = index;
  update();
}

void TFlatButt::SetFlatStyle(TFlatButtStyle style) {
  flat_style_ = style;
  update();
}

void TFlatButt::SetNoBorder(bool value) {
  no_border_ = value;
  update();
}

void TFlatButt::SetRoundBorder(bool value) {
  round_border_ = value;
  update();
}

// Fills the background in the bsCustom style only. With no_border_ set it is also the border
// colour, unless another style stands on a TPanel.
void TFlatButt::SetColor(TColor color) {
  color_ = color;
  update();
}

void TFlatButt::SetTransparent(bool value) {
  transparent_ = value;
  update();
}

void TFlatButt::SetShowAccelChar(bool value) {
  show_accel_char_ = value;
  update();
}

void TFlatButt::SetLayout(TTextLayout layout) {
  layout_ = layout;
  update();
}

// Changes the Qt state and the caption colour together. An enabled bsCustom button gets back the
// colour that ApplyStyle remembered, the other styles the scheme's cold colour.
void TFlatButt::SetEnabled(bool value) {
  if (value == isEnabled()) return;
  setEnabled(value);
  TQvFont font = font_;
  font.color = !value ? StyleObject().ButtonColorTextDisabled()
               : flat_style_ == TFlatButtStyle::bsCustom ? custom_cold_color_
                                                         : StyleObject().ButtonColorTextCold();
  SetFont(font);
}

void TFlatButt::ApplyStyle() {
  update();
  TQvFont font = font_;
  ApplyStyleFont(font, this);
  if (flat_style_ == TFlatButtStyle::bsDarkTransparent) font.color = kWhite;
  SetFont(font);
  // Remembered after all changes to the font; ColdFont and SetEnabled return to it in the bsCustom
  // style.
  custom_cold_color_ = font.color;
}

// Styles the font as ApplyStyle does, but neither forces white nor renews custom_cold_color_.
void TFlatButt::Loaded() {
  TQvFont font = font_;
  ApplyStyleFont(font, this);
  SetFont(font);
}

void TFlatButt::HotFont(TQvFont& font) const {
  // This style turns into a blue underlined link even when disable_default_style_ is set; for the
  // others that flag keeps the colour as it is.
  if (flat_style_ == TFlatButtStyle::bsLightTransparent) {
    font.color = kHotLinkBlue;
    font.underline = true;
  } else if (!disable_default_style_) {
    font.color = StyleObject().ButtonColorTextHot();
  }
}

void TFlatButt::ColdFont(TQvFont& font) const {
  if (flat_style_ == TFlatButtStyle::bsDarkTransparent)
    font.color = kWhite;
  else if (flat_style_ == TFlatButtStyle::bsCustom)
    font.color = custom_cold_color_;
  else if (!disable_default_style_)
    font.color = StyleObject().ButtonColorTextCold();
  // Cleared for every style, which takes back the underline that HotFont gives a link.
  font.underline = false;
}

void TFlatButt::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The press is the button's, not its container's (a title strip would
  // start dragging its window).
  event->accept();
  pressed_ = true;
}

void TFlatButt::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The press is forgotten whatever happens next. Click follows only if the left button went down
  // and came up inside, so dragging off the button cancels it.
  const bool was_pressed = pressed_;
  pressed_ = false;
  if (was_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    GuardEvent([this] { Click(); });
}

// Help comes before the enabled test, so a call on a disabled button can still show it. The
// button's own help context wins over the one found from its parent, and 0 means there is none.
void TFlatButt::Click() {
  if (show_help_) {
    const int context = help_context_ != 0 ? help_context_ : FindHelpContext(parentWidget());
    if (context != 0) ApplicationHelpContext(context);
  }
  if (!isEnabled()) return;
  QWidget* parent = parentWidget();
  // The menu replaces the modal result. It opens under the button, one pixel up and left: a button
  // at (10, 5), 20 high, gives (9, 24) in the parent. popup() does not wait, so the action and
  // OnClick below run while the menu is open.
  if (popup_menu_ != nullptr && auto_popup_ && parent != nullptr)
    popup_menu_->popup(parent->mapToGlobal(QPoint(x() - 1, y() + height() - 1)));
  else
    SetFormModalResult(this, modal_result_);
  GoCold();
  if (action_ != nullptr) action_->trigger();
  if (OnClick) OnClick(*this);
}

TColor TFlatButt::Background() const {
  switch (flat_style_) {
    case TFlatButtStyle::bsDarkTransparent:
    case TFlatButtStyle::bsLightTransparent:
      // The transparent styles paint the colour of what lies behind: the parent panel's, else the
      // page control's, else the scheme's background.
      if (const TPanel* panel = ParentPanel(*this)) return panel->Color();
      if (const IPageControlColor* pages = PageControlOfPage(parentWidget())) return pages->PageControlColor();
      return StyleObject().ButtonColorBackground();
    case TFlatButtStyle::bsCustom:
      return color_;
    case TFlatButtStyle::bsNormal:
      break;
  }
  return StyleObject().ButtonColorBackground();
}

TColor TFlatButt::BorderColor() const {
  TColor border = StyleObject().ButtonColorBorder();
  if (flat_style_ == TFlatButtStyle::bsDarkTransparent) border = StyleObject().FrameColorBackground3();
  if (flat_style_ == TFlatButtStyle::bsLightTransparent) border = StyleObject().ButtonColorTextDisabled();
  // A button without a border still has one drawn, in the colour of its surroundings, so that it
  // does not show. This also overrides the hot border.
  if (no_border_) {
    const TPanel* panel = ParentPanel(*this);
    border = panel != nullptr && flat_style_ != TFlatButtStyle::bsCustom ? panel->Color() : color_;
  } else if (ActiveBorder() && Hot()) {
    border = StyleObject().ButtonColorTextHot();
  }
  return border;
}

void TFlatButt::DrawRoundBorder(QPainter& painter, const QRect& client) const {
  const int l = client.left(), t = client.top();
  // Here r and b lie one past the last pixel, unlike QRect's right() and bottom(). At 70 by 20 the
  // top edge runs from (4, 0) to (65, 0) and the right edge from (69, 4) to (69, 15). The last
  // point is next to the first, so the open polyline looks closed.
  const int r = client.left() + client.width(), b = client.top() + client.height();
  const QPolygon outline({{l + 2, t + 1}, {l + 3, t + 1}, {l + 4, t},     {r - 5, t},     {r - 4, t + 1},
                          {r - 3, t + 1}, {r - 2, t + 2}, {r - 1, t + 4}, {r - 1, b - 5}, {r - 2, b - 4},
                          {r - 2, b - 3}, {r - 3, b - 2}, {r - 4, b - 2}, {r - 5, b - 1}, {l + 4, b - 1},
                          {l + 3, b - 2}, {l + 2, b - 2}, {l + 1, b - 3}, {l + 1, b - 4}, {l, b - 5},
                          {l, t + 4},     {l + 1, t + 3}, {l + 1, t + 1}});
  painter.drawPolyline(outline);
}

void TFlatButt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect client = rect();
  if (!transparent_) painter.fillRect(client, ToQColor(Background(), palette()));

  TButtonFace face;
  face.images = image_list_;
  face.image_index = image_index_;
  face.caption = text();
  face.enabled = isEnabled();
  face.layout = layout_;
  face.word_wrap = wordWrap();
  face.show_accel_char = show_accel_char_;
  // Beside an image the caption starts at the left of the room that remains; without one it is
  // centred. CaptionFlags uses only the horizontal part, as layout_ decides the vertical place.
  setAlignment((HasDrawableImage(face) ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
  face.alignment = alignment();
  painter.setFont(ToQFont(font_));
  const QRect caption = DrawButtonImage(painter, client, face);
  // font_ carries the current hot, cold or disabled colour, so the caption needs no test of its
  // own.
  painter.setPen(ToQColor(font_.color, palette()));
  DrawButtonCaption(painter, caption, text(), face);

  painter.setPen(ToQColor(BorderColor(), palette()));
  painter.setBrush(Qt::NoBrush);
  // drawRect with a thin pen reaches one pixel beyond the rectangle's size, so the plain border is
  // drawn from a rectangle one smaller each way.
  if (round_border_)
    DrawRoundBorder(painter, client);
  else
    painter.drawRect(client.adjusted(0, 0, -1, -1));
}

}  // namespace qv::ui
