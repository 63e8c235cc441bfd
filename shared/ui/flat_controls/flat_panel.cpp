/*
 * Colours a panel by its level and paints an optional one-pixel frame over what the base panel
 * draws. SetLevel copies the level's colour into the panel, so ApplyStyle has to run the stored
 * level again to pick up a changed scheme, while the frame colour is read from the scheme at each
 * paint. ApplyStyle then sends the style message to the direct child widgets.
 */
#include "shared/ui/flat_controls/flat_panel.h"

#include <QPainter>

#include "shared/ui/context/messages.h"

namespace qv::ui {
namespace {

constexpr TColor kNewLookAndFeelColor = 0xFFFFFF;
constexpr int kTabPanelBorderWidth = 6;

}  // namespace

TFlatPanel::TFlatPanel(QWidget* parent) : TPanel(parent) {
  SetBorderWidth(0);
  SetLevel(TQvFlatPanelLevel::pl_1st);
}

void TFlatPanel::SetLevel(TQvFlatPanelLevel level) {
  level_ = level;
  const TQvStyleObject& style = StyleObject();
  switch (level) {
    case TQvFlatPanelLevel::pl_1st: SetColor(style.FrameColorBackground1()); break;
    case TQvFlatPanelLevel::pl_2nd: SetColor(style.FrameColorBackground2()); break;
    case TQvFlatPanelLevel::pl_3rd: SetColor(style.FrameColorBackground3()); break;
    case TQvFlatPanelLevel::pl_4th: SetColor(style.FrameColorBackground4()); break;
    case TQvFlatPanelLevel::pl_5th: SetColor(style.FrameColorBackground5()); break;
    case TQvFlatPanelLevel::pl_custom: break;
    case TQvFlatPanelLevel::pl_new_ks_look_feel: SetColor(kNewLookAndFeelColor); break;
  }
}

void TFlatPanel::SetBorderStyle(TPanelBorderStyle style) {
  border_style_ = style;
  update();
}

// Switching the look off leaves the single border and the width of 6 as they are; only the top
// side of the frame comes back.
void TFlatPanel::SetTabPanel(bool value) {
  if (value != tab_panel_) {
    tab_panel_ = value;
    if (value) {
      border_style_ = TPanelBorderStyle::bsSingle;
      if (BorderWidth() != kTabPanelBorderWidth) SetBorderWidth(kTabPanelBorderWidth);
    }
  }
  update();
}

void TFlatPanel::Loaded() { ApplyStyleFont(*this, this); }

void TFlatPanel::ApplyStyle() {
  ApplyStyleFont(*this, this);
  SetLevel(level_);
  const QObjectList children = this->children();
  for (QObject* child : children)
    if (child->isWidgetType()) SendUIMessage(child, kFlatPanelStyleMessage, 0, 0);
}

void TFlatPanel::paintEvent(QPaintEvent* event) {
  TPanel::paintEvent(event);
  if (border_style_ != TPanelBorderStyle::bsSingle) return;
  QPainter painter(this);
  painter.setPen(ToQColor(StyleObject().FrameColorBorder(), palette()));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // Overdraws the top side in the panel's own colour but spares both corner pixels: at a width of
  // 100 the line runs from 1 to 98, and 0 and 99 keep the frame colour.
  if (tab_panel_) {
    painter.setPen(ToQColor(Color(), palette()));
    painter.drawLine(1, 0, width() - 2, 0);
  }
}

}  // namespace qv::ui
