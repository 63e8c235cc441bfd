#pragma once
// How both flat buttons draw their image and caption.
#include <QRect>
#include <QString>

#include "shared/ui/style/color.h"

class QPainter;

namespace qv::ui {

class TCustomImageList;

enum class TFlatButtStyle { bsNormal = 0, bsDarkTransparent = 1, bsLightTransparent = 2, bsCustom = 3 };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

// The colour a disabled image is blended with, half and half.
inline constexpr TColor kDisabledImageBlend = 0xC0C0C0;

struct TButtonFace {
  const TCustomImageList* images = nullptr;
  int image_index = -1;
  QString caption;
  bool enabled = true;
  Qt::Alignment alignment = Qt::AlignHCenter;
  TTextLayout layout = TTextLayout::tlCenter;
  bool word_wrap = false;
  bool show_accel_char = true;
};

// True when the face has an image that can be drawn.
bool HasDrawableImage(const TButtonFace& face);

// Draws the image (when there is one) and returns the rectangle left for
// the caption: right of the image, else the whole client area.
QRect DrawButtonImage(QPainter& painter, const QRect& client, const TButtonFace& face);

// The text-drawing flags of the caption.
int CaptionFlags(const TButtonFace& face);

// Draws `text` in `rect` with the painter's pen, clear background; a layout
// other than top moves it down by all or half of the height it leaves.
void DrawButtonCaption(QPainter& painter, const QRect& rect, const QString& text, const TButtonFace& face);

}  // namespace qv::ui
