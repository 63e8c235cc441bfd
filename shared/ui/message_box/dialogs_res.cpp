/*
 * Paints the dialogs' images in code and keeps them in one shared module. The painting functions
 * start from Picture, which supplies a clear canvas at the application's pixel ratio, and the
 * module's constructor puts their results into the image lists. DialogsDM creates the module on
 * demand under a lock and hands out a reference to it.
 */
#include "shared/ui/message_box/dialogs_res.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <mutex>
#include "platform/locks/ranked.h"

namespace qv::ui {
namespace {

// A transparent picture of `size` logical pixels at the density of the
// program's densest screen, painted in logical pixels.
QPixmap Picture(int size) {
  // With no application object the ratio falls back to 1. At a ratio of 2 a 16-pixel picture holds
  // 32 by 32 device pixels, yet is still painted with coordinates from 0 to 16.
  const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  QPixmap picture(QSize(size, size) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  return picture;
}

QPixmap CloseGlyph() {
  QPixmap glyph = Picture(16);
  QPainter painter(&glyph);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(4, 4), QPointF(12, 12));
  painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  return glyph;
}

QPixmap Disc(const QColor& fill, const QString& mark) {
  QPixmap icon = Picture(32);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(fill.darker(130), 1));
  painter.setBrush(fill);
  painter.drawEllipse(QRectF(2, 2, 28, 28));
  QFont font("Arial");
  font.setPixelSize(20);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(2, 2, 28, 28), Qt::AlignCenter, mark);
  return icon;
}

QPixmap WarningTriangle() {
  QPixmap icon = Picture(32);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(16, 2);
  triangle.lineTo(30, 29);
  triangle.lineTo(2, 29);
  triangle.closeSubpath();
  painter.setPen(QPen(QColor(0xB0, 0x80, 0x00), 1));
  painter.setBrush(QColor(0xF5, 0xC2, 0x1B));
  painter.drawPath(triangle);
  QFont font("Arial");
  font.setPixelSize(18);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(2, 8, 28, 21), Qt::AlignCenter, "!");
  return icon;
}

qv::locks::Mutex& ModuleLock() {
  static qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "dialogs image module"};
  return lock;
}

QPointer<TDialogsDM>& Module() {
  static QPointer<TDialogsDM> module;
  return module;
}

}  // namespace

TDialogsDM::TDialogsDM(QObject* owner) : QObject(owner) {
  setObjectName("DialogsDM");
  Buttons.Add(CloseGlyph());
  // Icons are drawn by number, so this order has to follow DialogIconIndex: 0 warning, 1 error, 2
  // information, 3 confirmation.
  Icons.Add(WarningTriangle());
  Icons.Add(Disc(QColor(0xD8, 0x3A, 0x3A), QString(QChar(0x00D7))));
  Icons.Add(Disc(QColor(0x2F, 0x6F, 0xC0), "i"));
  Icons.Add(Disc(QColor(0x2F, 0x6F, 0xC0), "?"));
}

TDialogsDM& DialogsDM() {
  // The lock covers both the test and the creation, so two callers cannot each make a module. It
  // is released on return and does not guard later use of the images.
  std::lock_guard guard(ModuleLock());
  if (!Module()) Module() = new TDialogsDM(QCoreApplication::instance());
  return *Module();
}

}  // namespace qv::ui
