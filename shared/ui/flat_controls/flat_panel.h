#pragma once
// TFlatPanel: a panel coloured by its nesting level from the scheme, with
// an optional one-pixel frame and the tab-panel look (a frame whose top
// side shows only at the corners).
#include "shared/ui/panel/panel.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {

enum class TQvFlatPanelLevel { pl_1st, pl_2nd, pl_3rd, pl_4th, pl_5th, pl_custom, pl_new_ks_look_feel };
enum class TPanelBorderStyle { bsNone, bsSingle };

// Sent to a flat panel's children when the panel re-applies the scheme,
// for hosts' controls that restyle themselves with it.
inline constexpr int kFlatPanelStyleMessage = 32770;

class TFlatPanel : public TPanel, public IFlatControl {
 public:
  explicit TFlatPanel(QWidget* parent = nullptr);

  TQvFlatPanelLevel Level() const { return level_; }
  // Also sets the colour of the level (pl_custom keeps the colour).
  void SetLevel(TQvFlatPanelLevel level);
  TPanelBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TPanelBorderStyle style);
  bool TabPanel() const { return tab_panel_; }
  // Switching it on also gives a single border and a border width of 6.
  void SetTabPanel(bool value);

  void Loaded();
  void ApplyStyle() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TQvFlatPanelLevel level_ = TQvFlatPanelLevel::pl_1st;
  TPanelBorderStyle border_style_ = TPanelBorderStyle::bsNone;
  bool tab_panel_ = false;
};

}  // namespace qv::ui
