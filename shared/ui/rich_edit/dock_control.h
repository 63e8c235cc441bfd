#pragma once
// TdxBarDockControl: one side around an editor where a bar can dock. It
// takes no room while no bar is docked in it.
#include <QWidget>

namespace qv::ui {

class TdxBar;
class TdxEnhancedBarManager;

enum class TdxBarDockingStyle { dsNone, dsLeft, dsTop, dsRight, dsBottom };

class TdxBarDockControl : public QWidget {
 public:
  TdxBarDockControl(TdxBarDockingStyle side, QWidget* parent);

  TdxBarDockingStyle Side() const { return side_; }
  TdxEnhancedBarManager* BarManager() const { return manager_; }
  // Losing the manager undocks the bar.
  void SetBarManager(TdxEnhancedBarManager* manager);

  TdxBar* Bar() const { return bar_; }
  void Dock(TdxBar* bar);
  // The bar leaves the dock control (it is hidden, not freed).
  void Undock();

 private:
  TdxBarDockingStyle side_;
  TdxEnhancedBarManager* manager_ = nullptr;
  TdxBar* bar_ = nullptr;
};

}  // namespace qv::ui
