#pragma once
// TdxEnhancedBarManager: the bars of a form, coloured from the scheme
// (toolbar and menu-bar colours of StyleObject) or from ten colours of its
// own; TdxBar: one toolbar or the main menu bar of such a manager.
#include <QBrush>
#include <QToolBar>
#include <array>
#include <optional>
#include <vector>

#include "shared/ui/style/style_object.h"

namespace qv::ui {

class TdxEnhancedBarManager;

class TdxBar : public QToolBar {
 public:
  TdxBar(TdxEnhancedBarManager& manager, QWidget* parent, bool is_main_menu = false);
  ~TdxBar() override;

  TdxEnhancedBarManager* Manager() const { return manager_; }
  bool IsMainMenu() const { return is_main_menu_; }
  // The text colour of the bar's items.
  TColor FontColor() const { return font_color_; }
  void SetFontColor(TColor color);

  // Redraws and lays out the bar with the manager's current colours.
  void Restyle();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TdxEnhancedBarManager;
  TdxEnhancedBarManager* manager_;
  bool is_main_menu_;
  TColor font_color_ = 0;
};

class TdxEnhancedBarManager : public QObject, public IFlatControl {
 public:
  // The ten scheme colours, by index.
  enum SchemeIndex {
    ToolbarsColor, ToolbarsBorderColor, ToolbarsDownedColor, ToolbarsDownedSelColor, ToolbarsSelColor,
    MenubarsColor, MenubarsBorderColor, MenubarsDownedColor, MenubarsDownedSelColor, MenubarsSelColor,
    kSchemeColorCount
  };

  explicit TdxEnhancedBarManager(QObject* owner);
  ~TdxEnhancedBarManager() override;

  int ButtonHeight() const { return button_height_; }
  void SetButtonHeight(int height);
  int ButtonWidth() const { return button_width_; }
  void SetButtonWidth(int width);
  bool UseCustomColorScheme() const { return use_custom_color_scheme_; }
  void SetUseCustomColorScheme(bool value);
  bool UseQvStyleColorScheme() const { return use_qv_style_color_scheme_; }
  void SetUseQvStyleColorScheme(bool value);

  // 0 outside 0-9; the scheme's colour of that name, or the manager's own.
  TColor GetSchemeColor(int index) const;
  void SetSchemeColor(int index, TColor color);
  // None outside 0-9; otherwise a solid brush of the colour, made when
  // first asked for.
  const QBrush* SchemeBrush(int index);

  // The five flat-toolbar colours the bars draw with: the scheme's first
  // five while UseCustomColorScheme, else the platform's.
  QColor ToolbarColor() const;
  QColor ToolbarBorderColor() const;
  QColor ToolbarDownedColor() const;
  QColor ToolbarDownedSelColor() const;
  QColor ToolbarSelColor() const;
  // The platform's own background brush of flat toolbars.
  const QBrush& FlatToolbarBrush() const;

  // Re-reads the colours, tells the form and redraws the bars.
  void RefreshColors();
  void ApplyStyle() override;
  void Loaded();

  bool IsCustomizing() const { return customizing_; }
  void SetCustomizing(bool value) { customizing_ = value; }
  bool IsLoading() const { return loading_; }
  void SetLoading(bool value) { loading_ = value; }

  const std::vector<TdxBar*>& Bars() const { return bars_; }
  TQvFont Font() const { return font_; }

 private:
  friend class TdxBar;
  QColor SchemeQColor(int index) const;

  int button_height_ = 0;
  int button_width_ = 0;
  bool use_custom_color_scheme_ = false;
  bool use_qv_style_color_scheme_ = false;
  std::array<TColor, kSchemeColorCount> own_colors_{};
  std::array<std::optional<QBrush>, kSchemeColorCount> brushes_;
  bool customizing_ = false;
  bool loading_ = false;
  std::vector<TdxBar*> bars_;
  TQvFont font_;
  QBrush platform_brush_;
};

}  // namespace qv::ui
