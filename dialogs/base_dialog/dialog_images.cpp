/*
 * Paints the small pictures of the dialogs' trees and lists with QPainter and stores them in image
 * lists. Each Fill function clears its list first, and the order of its Add calls fixes the index
 * by which a picture is found later. ImageIcon turns such an index, with an optional state picture
 * beside it, into an icon.
 */
#include "dialogs/base_dialog/dialog_images.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <QPainter>
#include <QPixmap>

namespace qv::dialogs {

namespace {

QPixmap Blank(int width, int height) {
  QPixmap picture(width, height);
  // A new pixmap's pixels are undefined, and the drawings cover only part of it, so it has to be
  // cleared first.
  picture.fill(Qt::transparent);
  return picture;
}

QPixmap Folder(const QColor& colour, bool open) {
  QPixmap picture = Blank(16, 16);
  QPainter painter(&picture);
  painter.setPen(colour.darker(160));
  painter.setBrush(colour);
  painter.drawRect(1, 3, 6, 2);
  if (open) {
    painter.drawRect(1, 5, 12, 8);
    painter.setBrush(colour.lighter(130));
    painter.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(13, 13), QPoint(1, 13)}));
  } else {
    // An outlined rectangle reaches one pixel past its width and height: this one ends at x 14 and
    // y 13, still inside the 16 pixels.
    painter.drawRect(1, 5, 13, 8);
  }
  return picture;
}

// A sheet with a coloured band: the band's colour tells the kind of test.
QPixmap Sheet(const QColor& band, bool with_lines) {
  QPixmap picture = Blank(16, 16);
  QPainter painter(&picture);
  painter.setPen(QColor(90, 90, 90));
  painter.setBrush(Qt::white);
  painter.drawRect(3, 1, 10, 13);
  // Without an outline the band covers x 4 to 12 and y 2 to 4, just inside the sheet's border.
  painter.fillRect(4, 2, 9, 3, band);
  if (with_lines) {
    painter.setPen(QColor(120, 120, 120));
    for (int y = 7; y <= 11; y += 2) painter.drawLine(5, y, 11, y);
  }
  return picture;
}

QPixmap Lock(const QColor& colour, int width, int height) {
  QPixmap picture = Blank(width, height);
  QPainter painter(&picture);
  painter.setPen(colour.darker(150));
  painter.setBrush(colour);
  // The body fills the lower half: at height 16 it starts at y 8 and its outline ends at y 15, the
  // last row.
  painter.drawRect(0, height / 2, width - 1, height / 2 - 1);
  painter.setBrush(Qt::NoBrush);
  // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse, the
  // shackle.
  painter.drawArc(1, 0, width - 3, height - 2, 0, 180 * 16);
  return picture;
}

}  // namespace

void FillItemImages(qv::ui::TCustomImageList& images) {
  images.Clear();
  images.Add(Folder(QColor(230, 190, 80), true));    // 0 open folder
  images.Add(Folder(QColor(230, 190, 80), false));   // 1 closed folder
  images.Add(Sheet(QColor(70, 130, 200), true));     // 2
  images.Add(Folder(QColor(170, 170, 170), false));  // 3 tests in no folder
  // Completes the list to 30. As 37 and 360 share no factor, these hues all differ: index 4 gives
  // 148, index 10 gives 370 % 360 = 10.
  for (int i = 4; i < 30; ++i) {
    // Each kind its own hue; even indexes plain, odd ones with steps.
    const QColor band = QColor::fromHsv((i * 37) % 360, 170, 200);
    images.Add(Sheet(band, i % 2 == 1));
  }
}

void FillTreeAndTestImages(qv::ui::TCustomImageList& images) {
  images.Clear();
  for (int i = 0; i < 30; ++i) {
    // Open and closed folder stand the other way round than in FillItemImages, so an index meant
    // for one list is wrong for the other.
    if (i == 0 || i == 1)
      images.Add(Folder(QColor(230, 190, 80), i == 1));
    else if (i == 6)
      images.Add(Folder(QColor(170, 170, 170), false));
    else
      images.Add(Sheet(QColor::fromHsv((i * 37) % 360, 170, 200), i % 2 == 1));
  }
}

void FillStateImages(qv::ui::TCustomImageList& images) {
  images.Clear();
  const int width = images.Width();
  const int height = images.Height();
  // The order matches the numbers ItemLockState answers; a change to one needs the same change to
  // the other.
  images.Add(Blank(width, height));                           // 0 none
  images.Add(Lock(QColor(200, 160, 40), width, height));      // 1 locked
  images.Add(Lock(QColor(200, 60, 60), width, height));       // 2 checked out by another
  images.Add(Lock(QColor(60, 160, 60), width, height));       // 3 checked out by me
  images.Add(Blank(width, height));                           // 4 unknown
}

}  // namespace qv::dialogs

namespace qv::dialogs {

QIcon ImageIcon(const qv::ui::TCustomImageList& images, int index, const qv::ui::TCustomImageList* states, int state) {
  if (index < 0 || index >= images.Count()) return {};
  // With no state list or a state out of range, `left` becomes 0 and the picture stands alone.
  const bool with_state = states != nullptr && state >= 0 && state < states->Count();
  const int left = with_state ? states->Width() : 0;
  // A 10 x 12 state beside a 16 x 16 picture gives a 26 x 16 pixmap, with the state at y 2 and the
  // picture at x 10.
  QPixmap picture = Blank(left + images.Width(), std::max(images.Height(), with_state ? states->Height() : 0));
  QPainter painter(&picture);
  if (with_state) states->Draw(painter, 0, (picture.height() - states->Height()) / 2, state);
  images.Draw(painter, left, 0, index);
  painter.end();
  return QIcon(picture);
}

}  // namespace qv::dialogs

namespace qv::dialogs {

void FillRunStatusImages(qv::ui::TCustomImageList& images) {
  images.Clear();
  const std::array<QColor, 5> colours{QColor(40, 160, 60), QColor(150, 150, 150), QColor(200, 40, 40),
                                      QColor(230, 180, 30), QColor(245, 245, 245)};
  for (const QColor& colour : colours) {
    QPixmap picture = Blank(images.Width(), images.Height());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(170));
    painter.setBrush(colour);
    // At width 15 the circle runs from x 2 to x 12, leaving two pixels free on either side.
    painter.drawEllipse(2, 2, images.Width() - 5, images.Height() - 5);
    painter.end();
    images.Add(picture);
  }
}

}  // namespace qv::dialogs
