#pragma once
// TFlatButt: a windowless image or text button drawn on a label. It takes
// no keyboard focus; its text turns hot while the mouse is over it, and a
// click shows help, opens its pop-up menu or ends the form with its modal
// result.
#include <QLabel>
#include <functional>

#include "shared/ui/flat_buttons/button_face.h"
#include "shared/ui/flat_buttons/hot_button.h"
#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/style/style_object.h"

class QAction;
class QMenu;

namespace qv::ui {

class TFlatButt : public THotButton<QLabel>, public IFlatControl {
 public:
  explicit TFlatButt(QWidget* parent = nullptr);

  // Stored for the form designer; the button does not use it.
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  TCustomImageList* ImageList() const { return image_list_; }
  void SetImageList(TCustomImageList* list);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult result) { modal_result_ = result; }
  TFlatButtStyle FlatStyle() const { return flat_style_; }
  void SetFlatStyle(TFlatButtStyle style);
  QMenu* PopUpMenu() const { return popup_menu_; }
  void SetPopUpMenu(QMenu* menu) { popup_menu_ = menu; }
  bool AutoPopUp() const { return auto_popup_; }
  void SetAutoPopUp(bool value) { auto_popup_ = value; }
  bool NoBorder() const { return no_border_; }
  void SetNoBorder(bool value);
  bool RoundBorder() const { return round_border_; }
  void SetRoundBorder(bool value);
  bool ShowHelp() const { return show_help_; }
  void SetShowHelp(bool value) { show_help_ = value; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int context) { help_context_ = context; }
  bool DisableDefaultStyle() const { return disable_default_style_; }
  void SetDisableDefaultStyle(bool value) { disable_default_style_ = value; }
  // The button's own colour (bsCustom background, border without a panel).
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }

  // The action the click runs, and the click event.
  QAction* Action() const { return action_; }
  void SetAction(QAction* action) { action_ = action; }
  std::function<void(TFlatButt&)> OnClick;

  void SetEnabled(bool value);

  // What a mouse click does; may also be called by code.
  void Click();
  // After the form that holds the button has been loaded.
  void Loaded();

  void ApplyStyle() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  void HotFont(TQvFont& font) const override;
  void ColdFont(TQvFont& font) const override;

 private:
  TColor Background() const;
  TColor BorderColor() const;
  void DrawRoundBorder(QPainter& painter, const QRect& client) const;

  bool default_ = false;
  TCustomImageList* image_list_ = nullptr;
  int image_index_ = -1;
  TModalResult modal_result_ = mrNone;
  TFlatButtStyle flat_style_ = TFlatButtStyle::bsNormal;
  QMenu* popup_menu_ = nullptr;
  bool auto_popup_ = false;
  bool no_border_ = false;
  bool round_border_ = false;
  bool show_help_ = false;
  int help_context_ = 0;
  bool disable_default_style_ = false;
  TColor color_ = clWindow;
  bool transparent_ = false;
  bool show_accel_char_ = true;
  TTextLayout layout_ = TTextLayout::tlCenter;
  QAction* action_ = nullptr;
  bool pressed_ = false;
  // The text colour ApplyStyle left, for bsCustom.
  TColor custom_cold_color_ = 0;
};

}  // namespace qv::ui
