/*
 * Builds the coloured strip that serves a dialog as title bar, with caption, separator and close
 * button, and lets the mouse move the window by it. CreateDialogTitlePanel sizes the strip to its
 * content; RightAnchors then keeps the separator and the close button at the right edge when the
 * dialog stretches it. MakeDragHandle is a separate step, taken by whoever places the strip. Both
 * helpers are event filters that have the strip as parent and are deleted with it.
 */
#include "shared/ui/message_box/title_panel.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <vector>

#include "shared/ui/flat_buttons/flat_butt.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/message_box/dialogs_res.h"

namespace qv::ui {
namespace {

constexpr TColor kErrorTitle = 0x4C4BD8;
constexpr TColor kWarningTitle = 0x3DBAE7;
constexpr TColor kOtherTitle = 0xB6AEA8;
constexpr TColor kWhite = 0xFFFFFF;

// Keeps children at their distance from the right edge of the strip, as
// it stretches with its form.
class RightAnchors : public QObject {
 public:
  RightAnchors(QWidget& strip, std::vector<QWidget*> children) : QObject(&strip), children_(std::move(children)) {
    // The distances are taken once, here, so the children must already stand where they belong. A
    // child at 180 in a strip of 200 has a gap of 20 and moves to 280 when the strip grows to 300.
    for (QWidget* child : children_) gaps_.push_back(strip.width() - child->x());
    strip.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const int width = static_cast<QWidget*>(watched)->width();
      for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->move(width - gaps_[i], children_[i]->y());
    }
    // False lets the strip handle its own resize as well.
    return false;
  }

 private:
  std::vector<QWidget*> children_;
  std::vector<int> gaps_;
};

class DragHandle : public QObject {
 public:
  explicit DragHandle(QWidget& strip) : QObject(&strip) { strip.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* strip = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The right button is left to the strip. Other buttons are taken here, though only the
        // left one is offered to the window system.
        if (mouse->button() == Qt::RightButton) return false;
        mouse->accept();
        // The window system moves the window, as its own title bar would
        // (snapping, screens of other densities, Wayland). Only where it
        // cannot does the strip move the window itself.
        if (mouse->button() == Qt::LeftButton)
          if (QWindow* handle = strip->window()->windowHandle(); handle != nullptr && handle->startSystemMove())
            return true;
        dragging_ = true;
        button_ = mouse->button();
        start_pointer_ = mouse->globalPosition().toPoint();
        start_window_ = strip->window()->pos();
        return true;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The button must still be down, so a release that never arrived here does not leave the
        // window stuck to the pointer.
        if (!dragging_ || !(mouse->buttons() & button_)) return false;
        // Measured from the press and not from the last move, so skipped moves add no error.
        // Pressed at (500, 300) with the window at (100, 80), a pointer at (520, 310) puts the
        // window at (120, 90).
        strip->window()->move(start_window_ + (mouse->globalPosition().toPoint() - start_pointer_));
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (dragging_ && static_cast<QMouseEvent*>(event)->button() == button_) dragging_ = false;
        return false;
      default:
        return false;
    }
  }

 private:
  bool dragging_ = false;
  Qt::MouseButton button_ = Qt::NoButton;
  QPoint start_pointer_;
  QPoint start_window_;
};

}  // namespace

TColor TitleColor(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtError: return kErrorTitle;
    case TMsgDlgType::mtWarning: return kWarningTitle;
    default: return kOtherTitle;
  }
}

// The strip owns the new object through the parent given in its constructor, so no pointer is
// kept.
void MakeDragHandle(QWidget& strip) { new DragHandle(strip); }

TFlatPanel* CreateDialogTitlePanel(QDialog& form, const QString& caption, TMsgDlgType type) {
  auto* panel = new TFlatPanel(&form);
  panel->setObjectName("Title");
  panel->resize(panel->width(), kDialogTitleHeight);
  panel->SetCaption(QString());
  panel->SetColor(TitleColor(type));
  TQvFont font = WidgetFont(*panel);
  StyleObject().ApplyFont(font);
  font.color = kWhite;
  font.bold = true;
  SetWidgetFont(*panel, font);

  auto* label = new QLabel(panel);
  label->setObjectName("TitleLabel");
  label->setText("  " + caption + "  ");
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setAttribute(Qt::WA_TranslucentBackground);
  // Font and palette are copied, so the panel's white bold font has to be set before this point.
  label->setFont(panel->font());
  label->setPalette(panel->palette());
  label->adjustSize();
  // Keeps the width just fitted to the text and takes the strip's full height, in which the
  // caption is centred.
  label->setGeometry(0, 0, label->width(), kDialogTitleHeight);

  auto* close = new TFlatButt(panel);
  close->setObjectName("Close");
  close->SetCaption(QString());
  close->setGeometry(0, 2, 13, 16);
  close->SetNoBorder(true);
  close->SetColor(panel->Color());
  close->SetTransparent(true);
  close->SetModalResult(mrCancel);
  close->SetImageList(&DialogsDM().Buttons);
  close->SetImageIndex(0);

  auto* separator = new TFlatPanel(panel);
  separator->setObjectName("Separator");
  separator->SetCaption(QString());
  separator->setGeometry(0, 0, 2, kDialogTitleHeight);
  // In the body's colour the separator looks like a gap in the strip.
  separator->SetColor(FromQColor(form.palette().color(QPalette::Window)));

  // The 4 is the margin right of the close button. With a label 100 wide the strip becomes 100 + 2
  // + 13 + 4 = 119, the close button goes to 102 and the separator to 98.
  panel->resize(label->width() + separator->width() + close->width() + 4, kDialogTitleHeight);
  close->move(panel->width() - close->width() - 4, close->y());
  separator->move(close->x() - 4, separator->y());
  // Comes after the final moves, because the gaps are measured now: 17 and 21 in a strip 119 wide.
  new RightAnchors(*panel, {close, separator});
  return panel;
}

}  // namespace qv::ui
