#pragma once
// THotButton<Widget>: the text and mouse side both flat buttons share,
// whatever Qt widget draws them. The button turns hot when the mouse comes
// over it and cold when it leaves or moves off; a disabled button stays as
// it is. Hot shows in the text's font unless ActiveBorder asks for it to
// show in the frame instead; what the font looks like hot and cold is each
// button's own (HotFont, ColdFont).
#include <QEvent>
#include <QMouseEvent>

#include "shared/ui/style/ui_font.h"

namespace qv::ui {

template <typename Widget>
class THotButton : public Widget {
 public:
  using Widget::Widget;

  bool Hot() const { return hot_; }
  bool ActiveBorder() const { return active_border_; }
  void SetActiveBorder(bool value) {
    active_border_ = value;
    this->update();
  }

  TQvFont Font() const { return font_; }
  void SetFont(const TQvFont& font) {
    font_ = font;
    SetWidgetFont(*this, font_);
    this->update();
  }

 protected:
  // `font` is the button's font; each sets what hot or cold changes in it.
  virtual void HotFont(TQvFont& font) const = 0;
  virtual void ColdFont(TQvFont& font) const = 0;

  void GoHot() {
    if (!this->isEnabled()) return;
    hot_ = true;
    if (!active_border_) {
      TQvFont font = font_;
      HotFont(font);
      SetFont(font);
    }
    this->update();
  }

  void GoCold() {
    if (!this->isEnabled()) return;
    hot_ = false;
    TQvFont font = font_;
    ColdFont(font);
    SetFont(font);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    Widget::mouseMoveEvent(event);
    if (!this->isEnabled()) return;
    const bool inside = this->rect().contains(event->position().toPoint());
    if (!hot_ && inside)
      GoHot();
    else if (hot_ && !inside)
      GoCold();
  }

  void leaveEvent(QEvent* event) override {
    Widget::leaveEvent(event);
    if (hot_) GoCold();
  }

  TQvFont font_;

 private:
  bool hot_ = false;
  bool active_border_ = false;
};

}  // namespace qv::ui
