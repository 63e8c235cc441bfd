#pragma once
// The plain panel of the forms: a container filled with its own colour,
// with an optional caption and a border width that insets its children.
// Flat controls and transparent flat buttons read a panel's colour, so it
// is kept here as a $BBGGRR value rather than only in the palette.
#include <QFrame>
#include <QString>

#include "shared/ui/style/color.h"

namespace qv::ui {

class TPanel : public QFrame {
 public:
  explicit TPanel(QWidget* parent = nullptr);

  TColor Color() const { return color_; }
  void SetColor(TColor color);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  // The inner margin kept free of children on every side.
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor color_ = clBtnFace;
  QString caption_;
  int border_width_ = 0;
};

// A page control whose pages' transparent buttons show its colour.
class IPageControlColor {
 public:
  virtual TColor PageControlColor() const = 0;

 protected:
  ~IPageControlColor() = default;
};

// The page control that holds `page` as one of its pages, or null.
IPageControlColor* PageControlOfPage(QWidget* page);

}  // namespace qv::ui
