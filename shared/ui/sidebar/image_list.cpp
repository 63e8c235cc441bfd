#include "shared/ui/sidebar/image_list.h"

#include <QPainter>
#include <algorithm>

namespace qv::ui {

TCustomImageList::TCustomImageList(int width, int height, QObject* owner)
    : QObject(owner), width_(width), height_(height) {}

TCustomImageList::~TCustomImageList() {
  // A watcher may unregister or drop other lists while it is told.
  std::vector<TChangeLink*> links;
  links.swap(links_);
  for (TChangeLink* link : links)
    if (link->on_destroy) link->on_destroy(this);
}

int TCustomImageList::Add(const QPixmap& image) {
  // The list's size is in logical pixels: a picture drawn for a dense
  // screen keeps its device pixels.
  if (image.deviceIndependentSize().toSize() == QSize(width_, height_)) {
    images_.push_back(image);
  } else {
    const qreal ratio = image.devicePixelRatio();
    QPixmap scaled = image.scaled(QSize(width_, height_) * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    images_.push_back(scaled);
  }
  Change();
  return int(images_.size()) - 1;
}

void TCustomImageList::Clear() {
  images_.clear();
  Change();
}

void TCustomImageList::Draw(QPainter& painter, int x, int y, int index) const {
  if (index < 0 || index >= Count()) return;
  painter.drawPixmap(x, y, images_[std::size_t(index)]);
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
  if (link != nullptr && std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) { std::erase(links_, link); }

void TCustomImageList::Change() {
  const std::vector<TChangeLink*> links = links_;
  for (TChangeLink* link : links)
    if (link->on_change) link->on_change();
}

}  // namespace qv::ui
