#pragma once
// A list of same-sized images that controls draw from by index. Controls
// watch a list through a change link: told when the list changes and when
// it is destroyed, so that they never keep a list that is gone.
#include <QObject>
#include <QPixmap>
#include <functional>
#include <vector>

class QPainter;

namespace qv::ui {

class TCustomImageList;

class TChangeLink {
 public:
  std::function<void()> on_change;
  // The list is being destroyed; the link is already unregistered.
  std::function<void(TCustomImageList*)> on_destroy;
};

class TCustomImageList : public QObject {
 public:
  TCustomImageList(int width, int height, QObject* owner = nullptr);
  ~TCustomImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }

  // Adds an image, scaled to the list's size; returns its index.
  int Add(const QPixmap& image);
  void Clear();
  // Draws image `index` with its top left corner at (x, y); nothing for an
  // index out of range.
  void Draw(QPainter& painter, int x, int y, int index) const;

  void RegisterChanges(TChangeLink* link);
  void UnRegisterChanges(TChangeLink* link);

 private:
  void Change();

  int width_;
  int height_;
  std::vector<QPixmap> images_;
  std::vector<TChangeLink*> links_;
};

}  // namespace qv::ui
