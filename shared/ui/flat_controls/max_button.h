#pragma once
// TMaxButton: the page control's button that shows a panel maximised in a
// window of its own until that window is closed.
#include <QString>

#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/style/color.h"

namespace qv::ui {

class TFlatPanel;

enum class TQvFlatTabControlLevel { tcl_1st, tcl_custom };

// A panel that moves itself when maximised or restored, instead of being
// moved by the button.
class IMaximizablePanel {
 public:
  virtual void MoveToParent(QWidget* new_parent) = 0;

 protected:
  ~IMaximizablePanel() = default;
};

class TMaxButton : public TFlatButton {
 public:
  explicit TMaxButton(QWidget* parent = nullptr);

  TFlatPanel* Panel() const { return panel_; }
  void SetPanel(TFlatPanel* panel) { panel_ = panel; }
  QString WindowCaption() const { return window_caption_; }
  void SetWindowCaption(const QString& caption) { window_caption_ = caption; }
  TQvFlatTabControlLevel Level() const { return level_; }
  void SetLevel(TQvFlatTabControlLevel level);
  TColor CustomBackground() const { return custom_background_; }
  void SetCustomBackground(TColor color) { custom_background_ = color; }

  // Shows the panel in a maximised modal window and puts it back after.
  void Click() override;

 protected:
  void DrawButton(QPainter& painter) override;

 private:
  TFlatPanel* panel_ = nullptr;
  QString window_caption_;
  TQvFlatTabControlLevel level_ = TQvFlatTabControlLevel::tcl_1st;
  TColor custom_background_ = 0;
};

}  // namespace qv::ui
