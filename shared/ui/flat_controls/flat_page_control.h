#pragma once
// TFlatPageControl: flat tabs in the scheme's colours, Ctrl+1 to Ctrl+9 to
// pick a page, an optional close button for the active tab and a maximise
// button that shows a panel on its own.
#include <QString>
#include <QTabWidget>

#include "shared/ui/flat_controls/max_button.h"
#include "shared/ui/panel/panel.h"
#include "shared/ui/style/style_object.h"

class QToolButton;

namespace qv::ui {

class TCustomImageList;
class TFlatPanel;

// The colours the control draws with, as ApplyStyle left them.
struct TPageControlColors {
  TColor unselected_tab = 0;
  TColor background = 0;
  TColor control = 0;
  TColor selected_text = 0;
  TColor unselected_text = 0;
  TColor disabled_text = 0;
  TColor frame = 0;
  TColor hot_track = 0;
};

class TFlatPageControl : public QTabWidget, public IFlatControl, public IPageControlColor {
 public:
  explicit TFlatPageControl(QWidget* parent = nullptr);

  TQvFlatTabControlLevel Level() const { return level_; }
  void SetLevel(TQvFlatTabControlLevel level);
  bool InsidePageControl() const { return inside_page_control_; }
  void SetInsidePageControl(bool value);
  bool NoBorder() const { return no_border_; }
  void SetNoBorder(bool value);
  // The frame around the pages (off with no_border).
  bool ShowCardFrame() const { return show_card_frame_; }

  // The close button of the active tab; the control has none until shown.
  void SetShowCloseButton(bool value);
  QString CloseButtonHint() const;
  void SetCloseButtonHint(const QString& hint);
  int CloseButtonImageIndex() const;
  void SetCloseButtonImageIndex(int index);

  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);

  QString MaxButtonHint() const { return max_button_hint_; }
  void SetMaxButtonHint(const QString& hint);
  TQvFlatTabControlLevel MaxButtonLevel() const { return max_button_level_; }
  void SetMaxButtonLevel(TQvFlatTabControlLevel level);
  TFlatPanel* MaxButtonPanel() const { return max_button_panel_; }
  void SetMaxButtonPanel(TFlatPanel* panel);
  QString MaxButtonFormCaption() const { return max_button_form_caption_; }
  void SetMaxButtonFormCaption(const QString& caption) { max_button_form_caption_ = caption; }
  int MaxButtonImageIndex() const { return max_button_image_index_; }
  // -1 removes the maximise button; any other index makes it when missing.
  void SetMaxButtonImageIndex(int index);
  TMaxButton* MaxButton() const { return max_button_; }

  // Makes page `index` the active one, once the active edit is committed.
  bool SetActivePage(int index);

  const TPageControlColors& Colors() const { return colors_; }
  TColor PageControlColor() const override { return colors_.control; }

  void Loaded();
  void ApplyStyle() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Commits the edit of the form before the page changes; false when that
  // fails, and the page stays.
  bool CanChange();
  void CreateMaxButton();
  // The widget beside the tabs that holds the maximise and close buttons.
  QWidget* Corner();
  void LayoutCorner();
  void UpdateCloseButtonImage();
  // The close button's command: the active page's tab goes, once the
  // form's edit is committed.
  void CloseActivePage();
  void ApplyColors();

  TQvFlatTabControlLevel level_ = TQvFlatTabControlLevel::tcl_1st;
  bool inside_page_control_ = false;
  bool no_border_ = false;
  bool show_card_frame_ = true;
  QWidget* corner_ = nullptr;
  QToolButton* close_button_ = nullptr;
  int close_button_image_index_ = -1;
  TCustomImageList* images_ = nullptr;
  QString max_button_hint_ = "Maximize Content";
  TQvFlatTabControlLevel max_button_level_ = TQvFlatTabControlLevel::tcl_1st;
  TFlatPanel* max_button_panel_ = nullptr;
  QString max_button_form_caption_ = "Nimbrel Content";
  int max_button_image_index_ = -1;
  TMaxButton* max_button_ = nullptr;
  // What the maximise button is made with; nothing here turns it on.
  bool max_button_enabled_ = false;
  TPageControlColors colors_;
  int previous_index_ = -1;
  bool reverting_ = false;
};

}  // namespace qv::ui
