/*
 * Hosts at most one bar in a box layout that runs along its side, and is visible only while it
 * holds one. Dock first sends any earlier bar away through Undock, then takes the new bar as its
 * child and turns it to match the side.
 */
#include "shared/ui/rich_edit/dock_control.h"

#include <QBoxLayout>

#include "shared/ui/bars/bar_manager.h"

namespace qv::ui {

TdxBarDockControl::TdxBarDockControl(TdxBarDockingStyle side, QWidget* parent) : QWidget(parent), side_(side) {
  const bool vertical = side == TdxBarDockingStyle::dsLeft || side == TdxBarDockingStyle::dsRight;
  auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setSizePolicy(vertical ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                vertical ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  hide();
}

void TdxBarDockControl::SetBarManager(TdxEnhancedBarManager* manager) {
  if (manager == nullptr) Undock();
  manager_ = manager;
}

// Docking the same bar again does nothing, and docking null only undocks.
void TdxBarDockControl::Dock(TdxBar* bar) {
  if (bar_ == bar) return;
  Undock();
  bar_ = bar;
  if (bar == nullptr) return;
  const bool vertical = side_ == TdxBarDockingStyle::dsLeft || side_ == TdxBarDockingStyle::dsRight;
  bar->setParent(this);
  bar->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  // The cast holds because the constructor installs a QBoxLayout.
  static_cast<QBoxLayout*>(layout())->addWidget(bar);
  bar->show();
  show();
}

// The bar's new parent comes from the bar's own manager, not from manager_. Without a manager, or
// when its parent is no widget, the bar is left hidden with no parent.
void TdxBarDockControl::Undock() {
  if (bar_ == nullptr) return;
  layout()->removeWidget(bar_);
  bar_->hide();
  // Back to the form that owns the bar.
  bar_->setParent(bar_->Manager() != nullptr ? qobject_cast<QWidget*>(bar_->Manager()->parent()) : nullptr);
  bar_ = nullptr;
  hide();
}

}  // namespace qv::ui
