/*
 * Moves a panel into a temporary maximised form and back, and paints the button that does so.
 * Click records where the panel stands, moves it into the host's pnlMain and blocks in exec until
 * the form closes, then restores the parent, the place and the visibility. A panel that implements
 * IMaximizablePanel moves itself both ways, so the layout, geometry and visibility steps are left
 * out for it.
 */
#include "shared/ui/flat_controls/max_button.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <memory>

#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/flat_controls/host_form.h"

namespace qv::ui {
namespace {

constexpr TColor kDarkTransparentBackground = 0xD4C5BE;

// Where a panel stood, so that it goes back there.
struct PanelPlace {
  QPointer<QWidget> parent;
  QRect geometry;
  int layout_index = -1;
  bool visible = true;
};

PanelPlace Remember(QWidget& panel) {
  // isVisibleTo tells whether the panel itself is hidden, even when its parent is not on screen at
  // the moment.
  PanelPlace place{panel.parentWidget(), panel.geometry(), -1, panel.isVisibleTo(panel.parentWidget())};
  // The index stays -1 without a layout, and indexOf also gives -1 when the layout does not hold
  // the panel; Click then restores the geometry instead.
  if (place.parent && place.parent->layout() != nullptr) place.layout_index = place.parent->layout()->indexOf(&panel);
  return place;
}

void MovePanel(TFlatPanel& panel, QWidget* parent) {
  if (auto* movable = dynamic_cast<IMaximizablePanel*>(&panel)) return movable->MoveToParent(parent);
  // setParent hides a widget, which is why Click shows the panel afterwards and sets its
  // visibility again on return.
  panel.setParent(parent);
}

}  // namespace

TMaxButton::TMaxButton(QWidget* parent) : TFlatButton(parent) {
  SetCaption(QString());
  resize(16, height());
}

void TMaxButton::SetLevel(TQvFlatTabControlLevel level) {
  if (level == level_) return;
  level_ = level;
  update();
}

void TMaxButton::Click() {
  if (panel_ == nullptr) return;
  // The panel can be destroyed while the modal loop runs; the guarded pointer then reads null and
  // there is nothing to put back.
  const QPointer<TFlatPanel> panel = panel_;
  std::unique_ptr<TfrmHost> host(CreateForm<TfrmHost>(nullptr));
  host->setWindowTitle(window_caption_);
  const PanelPlace place = Remember(*panel);
  MovePanel(*panel, host->pnlMain);
  if (!dynamic_cast<IMaximizablePanel*>(panel.data())) {
    host->pnlMain->layout()->addWidget(panel);
    panel->show();
  }
  host->exec();
  if (!panel) return;
  if (!dynamic_cast<IMaximizablePanel*>(panel.data())) host->pnlMain->layout()->removeWidget(panel);
  // Must happen before host goes out of scope, since the form deletes its child widgets and would
  // take the panel with it.
  MovePanel(*panel, place.parent);
  if (dynamic_cast<IMaximizablePanel*>(panel.data())) return;
  auto* box = place.parent ? qobject_cast<QBoxLayout*>(place.parent->layout()) : nullptr;
  if (box != nullptr && place.layout_index >= 0)
    box->insertWidget(place.layout_index, panel);
  else
    panel->setGeometry(place.geometry);
  panel->setVisible(place.visible);
}

void TMaxButton::DrawButton(QPainter& painter) {
  const TQvStyleObject& style = StyleObject();
  painter.setFont(ToQFont(Font()));
  TColor background = style.ButtonColorBackground();
  // The custom level wins over the flat style. Light transparent takes the colour of a parent
  // TPanel and keeps the button colour under any other parent.
  if (level_ == TQvFlatTabControlLevel::tcl_custom) {
    background = custom_background_;
  } else if (FlatStyle() == TFlatButtStyle::bsLightTransparent) {
    if (const auto* panel = dynamic_cast<const TPanel*>(parentWidget())) background = panel->Color();
  } else if (FlatStyle() == TFlatButtStyle::bsDarkTransparent) {
    background = kDarkTransparentBackground;
  }
  if (!Transparent()) painter.fillRect(rect(), ToQColor(background, palette()));
  const TButtonFace face = Face();
  const QRect caption = DrawButtonImage(painter, rect(), face);
  painter.setPen(ToQColor(isEnabled() ? style.ButtonColorTextCold() : style.ButtonColorTextDisabled(), palette()));
  SetDrawnCaption(text());
  DrawButtonCaption(painter, caption, text(), face);
}

}  // namespace qv::ui
