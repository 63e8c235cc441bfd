#pragma once
// A paint box that draws a picture once at its top left corner, or, with
// TileImage on, repeated in rows from there until the control is covered.
#include <QPixmap>
#include <QWidget>

namespace qv::ui {

class TTileImage : public QWidget {
 public:
  explicit TTileImage(QWidget* parent = nullptr);

  bool TileImage() const { return tile_; }
  void SetTileImage(bool value);
  const QPixmap& Picture() const { return picture_; }
  void SetPicture(const QPixmap& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool tile_ = false;
  QPixmap picture_;
};

}  // namespace qv::ui
