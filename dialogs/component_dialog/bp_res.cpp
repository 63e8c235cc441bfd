#include "dialogs/component_dialog/bp_res.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QPainter>
#include <QPainterPath>
#include <mutex>
#include <utility>

namespace qv::dialogs {

namespace {

std::mutex res_lock;  // leaf: held only while the set is made or freed
// A plain pointer, cleared by the set's own destructor: it has no
// destructor of its own, so it is still readable when the library's
// unload handler runs after the process's exit handlers, and it is null
// when the host's application object has already taken the set with it.
Tdat_bp_res* res = nullptr;

// The folder picture of the desktop, or a drawn one where the platform
// offers none (the offscreen platform).
QPixmap FolderPixmap(int size) {
  const QPixmap themed = QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(size, size);
  if (!themed.isNull()) return themed;
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(160, 120, 20));
  painter.setBrush(QColor(240, 200, 80));
  painter.drawRect(1, 4, size - 3, size - 6);
  painter.drawRect(1, 2, size / 2 - 1, 2);
  return picture;
}

QColor StatusColour(int index) {
  switch (index >= 32 ? index - 12 : index) {
    case 4:
    case 23:
      return QColor(60, 170, 60);  // ready
    case 5:
      return QColor(200, 200, 200);  // not implemented
    case 20:
      return QColor(240, 150, 30);  // maintenance
    case 7:
    case 22:
      return QColor(210, 50, 50);  // error
    case 19:
    case 21:
      return QColor(60, 110, 210);  // under development
    case 17:
    case 24:
      return QColor(110, 110, 110);  // obsolete
    default:
      return QColor(230, 215, 170);  // any other status
  }
}

// A component: a block in its status colour; one with a script carries a
// dark corner, a raised one a light frame.
QPixmap ComponentPixmap(int index) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(index >= 32 ? QColor(255, 255, 255) : QColor(60, 60, 60));
  painter.setBrush(StatusColour(index));
  painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
  const bool script = (index >= 20 && index <= 24) || index >= 32;
  if (script) {
    QPainterPath corner;
    corner.moveTo(9, 13.5);
    corner.lineTo(14.5, 13.5);
    corner.lineTo(14.5, 8);
    corner.closeSubpath();
    painter.fillPath(corner, QColor(40, 40, 40));
  }
  return picture;
}

QPixmap Arrow(int size, bool out) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QPen(out ? QColor(200, 90, 30) : QColor(30, 120, 200), 2));
  painter.drawLine(2, size / 2, size - 3, size / 2);
  const int tip = out ? size - 3 : 2;
  const int back = out ? size - 7 : 6;
  painter.drawLine(tip, size / 2, back, size / 2 - 4);
  painter.drawLine(tip, size / 2, back, size / 2 + 4);
  return picture;
}

QPixmap StateBox(bool on) {
  QPixmap picture(7, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(80, 80, 80));
  painter.setBrush(on ? QColor(60, 170, 60) : QColor(255, 255, 255));
  painter.drawRect(0, 5, 6, 6);
  return picture;
}

}  // namespace

Tdat_bp_res::Tdat_bp_res(QObject* owner)
    : QObject(owner), imgs_comp(16, 16, this), imgs_param(13, 13, this), imgs_toolbar(16, 16, this),
      imgs_state(7, 16, this) {
  imgs_comp.Add(FolderPixmap(16));
  for (int index = 1; index <= 36; ++index) imgs_comp.Add(ComponentPixmap(index));
  imgs_param.Add(Arrow(13, false));
  imgs_param.Add(Arrow(13, true));
  imgs_toolbar.Add(FolderPixmap(16));
  imgs_state.Add(StateBox(false));
  imgs_state.Add(StateBox(true));
}

Tdat_bp_res::~Tdat_bp_res() {
  // The application deletes its children when it goes, without FreeBpRes.
  std::lock_guard<std::mutex> guard(res_lock);
  if (res == this) res = nullptr;
}

Tdat_bp_res& BpRes() {
  std::lock_guard<std::mutex> guard(res_lock);
  if (!res) res = new Tdat_bp_res(qApp);
  return *res;
}

void FreeBpRes() {
  Tdat_bp_res* freed = nullptr;
  {
    std::lock_guard<std::mutex> guard(res_lock);
    std::swap(freed, res);
  }
  delete freed;
}

}  // namespace qv::dialogs
