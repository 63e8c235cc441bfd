/*
 * Fills each panel with one flat colour, draws the caption centred over it, and finds a page's
 * page control from the widget tree. The colour and caption setters skip the repaint when the
 * value is unchanged.
 */
#include "shared/ui/panel/panel.h"

#include <QPainter>

namespace qv::ui {

TPanel::TPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

void TPanel::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void TPanel::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

// A negative width counts as 0. The margins move only the children in; paintEvent still fills the
// full rect.
void TPanel::SetBorderWidth(int width) {
  border_width_ = width < 0 ? 0 : width;
  setContentsMargins(border_width_, border_width_, border_width_, border_width_);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(color_, palette()));
  if (!caption_.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, caption_);
  }
}

IPageControlColor* PageControlOfPage(QWidget* page) {
  // A page sits in the page control's stack of pages.
  QWidget* stack = page != nullptr ? page->parentWidget() : nullptr;
  QWidget* control = stack != nullptr ? stack->parentWidget() : nullptr;
  // A control that does not implement IPageControlColor also gives null.
  return control != nullptr ? dynamic_cast<IPageControlColor*>(control) : nullptr;
}

}  // namespace qv::ui
