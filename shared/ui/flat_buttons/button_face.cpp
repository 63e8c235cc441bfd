/*
 * Draws a button's face in two steps: DrawButtonImage paints the image and returns the room left,
 * which the caller passes to DrawButtonCaption. Measuring and drawing share the flags of
 * CaptionFlags, so both wrap the text alike. SetFormModalResult carries a button's result to the
 * dialog it stands in.
 */
#include "shared/ui/flat_buttons/button_face.h"

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/sidebar/image_list.h"

namespace qv::ui {

bool HasDrawableImage(const TButtonFace& face) {
  return face.images != nullptr && face.image_index >= 0 && face.image_index < face.images->Count();
}

QRect DrawButtonImage(QPainter& painter, const QRect& client, const TButtonFace& face) {
  if (!HasDrawableImage(face)) return client;
  const int image_width = face.images->Width();
  const int image_height = face.images->Height();
  const int vertical = std::max(0, (client.height() - image_height) / 2);
  // Beside a caption the image keeps the same gap at the left as at the top; alone it is centred.
  // In a 70 by 20 area a 16 by 16 image gets a gap of 2 and is drawn at x 3, and the caption
  // starts at 2 + 16 + 3 = 21.
  const int horizontal = face.caption.isEmpty() ? (client.width() - image_width) / 2 : vertical;
  const int x = client.left() + horizontal + 1;
  const int y = client.top() + vertical;
  if (face.enabled) {
    face.images->Draw(painter, x, y, face.image_index);
  } else {
    QImage image(image_width, image_height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter image_painter(&image);
      face.images->Draw(image_painter, 0, 0, face.image_index);
    }
    const QColor blend = ToQColor(kDisabledImageBlend);
    // Averaging needs colours that are not multiplied by their alpha. A channel of 0 becomes (0 +
    // 192) / 2 = 96, while alpha stays, so soft edges survive.
    QImage blended = image.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < blended.height(); ++row)
      for (int column = 0; column < blended.width(); ++column) {
        const QColor pixel = blended.pixelColor(column, row);
        if (pixel.alpha() == 0) continue;
        blended.setPixelColor(column, row,
                              QColor((pixel.red() + blend.red()) / 2, (pixel.green() + blend.green()) / 2,
                                     (pixel.blue() + blend.blue()) / 2, pixel.alpha()));
      }
    painter.drawImage(x, y, blended);
  }
  return QRect(QPoint(client.left() + horizontal + image_width + 3, client.top()), client.bottomRight());
}

int CaptionFlags(const TButtonFace& face) {
  // Always top-aligned: DrawButtonCaption does the vertical placing itself by moving the
  // rectangle.
  int flags = int(face.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextExpandTabs;
  if (face.word_wrap) flags |= Qt::TextWordWrap;
  flags |= face.show_accel_char ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
  return flags;
}

void DrawButtonCaption(QPainter& painter, const QRect& rect, const QString& text, const TButtonFace& face) {
  const int flags = CaptionFlags(face);
  QRect target = rect;
  if (face.layout != TTextLayout::tlTop) {
    // Empty text, or a lone mnemonic mark, is measured as a space to get the height of a line.
    const QString measured = text.isEmpty() || text == "&" ? QString(" ") : text;
    const QRect needed = painter.fontMetrics().boundingRect(rect, flags, measured);
    const int free = rect.height() - needed.height();
    // With 20 pixels of room and text 14 high, 6 are free: centred text moves down 3, bottom text
    // 6.
    target.translate(0, face.layout == TTextLayout::tlBottom ? free : free / 2);
  }
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.drawText(target, flags, text);
}

void SetFormModalResult(QWidget* control, TModalResult result) {
  if (control == nullptr || result == mrNone) return;
  auto* form = qobject_cast<QDialog*>(control->window());
  if (form == nullptr) return;
  // Only a dialog that is modal and on screen is ended; otherwise the result is just recorded.
  if (form->isModal() && form->isVisible())
    form->done(result);
  else
    form->setResult(result);
}

}  // namespace qv::ui
