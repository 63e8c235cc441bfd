/*
 * Paints a picture once or as a grid of copies, and asks for a repaint when the mode or the
 * picture is set.
 */
#include "shared/ui/resource_form/tile_image.h"

#include <QPainter>

namespace qv::ui {

TTileImage::TTileImage(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TTileImage::SetTileImage(bool value) {
  if (tile_ == value) return;
  tile_ = value;
  update();
}

void TTileImage::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void TTileImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (!tile_) {
    painter.drawPixmap(0, 0, picture_);
    return;
  }
  // Steps are in logical pixels, as painting is: a 64-pixel picture at device ratio 2 advances by
  // 32.
  const QSize step = picture_.deviceIndependentSize().toSize();
  // A step of 0 would keep the loops below from ever advancing.
  if (step.isEmpty()) return;
  for (int y = 0; y < height(); y += step.height()) {
    for (int x = 0; x < width(); x += step.width()) painter.drawPixmap(x, y, picture_);
  }
}

}  // namespace qv::ui
