/*
 * Keeps the bars of a form in step with one set of ten colours. A bar enters itself in the
 * manager's bars_ when built and leaves when destroyed; size and colour setters reach it there
 * through Restyle, which builds its style sheet, while paintEvent fetches background and border
 * through BarControlBrush. Colours come from StyleObject or from own_colors_, and RefreshColors
 * turns them into cached brushes. Bar and manager may be destroyed in either order, since each
 * destructor undoes the tie to the other.
 */
#include "shared/ui/bars/bar_manager.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "shared/ui/bars/bar_fixes.h"
#include "shared/ui/probes/browser_version.h"

namespace qv::ui {
namespace {

// Entries stand in the order of SchemeIndex, which also indexes own_colors_ and brushes_. The
// menu-bar half repeats the toolbar half five places on, and Restyle and BarControlBrush rely on
// that offset.
constexpr TQvStyleColor kSchemeColors[TdxEnhancedBarManager::kSchemeColorCount] = {
    TQvStyleColor::ToolbarsColor,        TQvStyleColor::ToolbarsBorderColor,   TQvStyleColor::ToolbarsDownedColor,
    TQvStyleColor::ToolbarsDownedSelColor, TQvStyleColor::ToolbarsSelColor,    TQvStyleColor::MenubarsColor,
    TQvStyleColor::MenubarsBorderColor,  TQvStyleColor::MenubarsDownedColor,   TQvStyleColor::MenubarsDownedSelColor,
    TQvStyleColor::MenubarsSelColor,
};

bool InRange(int index) { return index >= 0 && index < TdxEnhancedBarManager::kSchemeColorCount; }

QString Css(const QColor& color) { return color.name(); }

}  // namespace

TdxBar::TdxBar(TdxEnhancedBarManager& manager, QWidget* parent, bool is_main_menu)
    : QToolBar(parent), manager_(&manager), is_main_menu_(is_main_menu) {
  manager.bars_.push_back(this);
  // With that browser control installed, docked bars are not dragged.
  setMovable(BrowserMajorVersionOrNone() != 7);
  InstallBarActivationHook();
  Restyle();
}

TdxBar::~TdxBar() {
  if (manager_ != nullptr) std::erase(manager_->bars_, this);
}

void TdxBar::SetFontColor(TColor color) {
  font_color_ = color;
  Restyle();
}

void TdxBar::Restyle() {
  if (manager_ == nullptr) return;
  // Buttons take the hot, down and down-hot colours of the bar's kind.
  const int base = is_main_menu_ ? TdxEnhancedBarManager::MenubarsColor : 0;
  const bool custom = manager_->UseCustomColorScheme();
  // For the main menu bar base is 5, so color(4), the hover colour, reads scheme colour 9; for
  // other bars it reads 4. Without the custom scheme every index gives the palette's button
  // colour.
  auto color = [&](int index) { return custom ? manager_->SchemeQColor(base + index) : palette().color(QPalette::Button); };
  // The popupMode value 1 is QToolButton::MenuButtonPopup; the wider right padding keeps the text
  // clear of the 14-pixel arrow part.
  setStyleSheet(QString("QToolButton { color: %1; background: transparent; border: 1px solid transparent; "
                        "padding: 2px 6px; }"
                        "QToolButton:hover { background: %2; border-color: %3; }"
                        "QToolButton:pressed, QToolButton:checked { background: %4; }"
                        "QToolButton:checked:hover { background: %5; }"
                        "QToolButton:disabled { color: %6; }"
                        "QToolButton[popupMode=\"1\"] { padding-right: 16px; }"
                        "QToolButton::menu-button { background: transparent; border: none; width: 14px; }")
                    .arg(Css(ToQColor(font_color_)), Css(color(4)), Css(color(1)), Css(color(2)), Css(color(3)),
                         Css(ToQColor(StyleObject().ButtonColorTextDisabled()))));
  // Icons get 8 pixels less than the button but at least 16: height 30 gives 22, height 20 gives
  // 16. The height alone decides whether sizes apply, so a width left at 0 yields 16.
  if (manager_->ButtonHeight() > 0)
    setIconSize(QSize(std::max(16, manager_->ButtonWidth() - 8), std::max(16, manager_->ButtonHeight() - 8)));
  updateGeometry();
  update();
}

void TdxBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QBrush* background = BarControlBrush(*this, 0);
  const QBrush* border = BarControlBrush(*this, 1);
  painter.fillRect(rect(), background != nullptr ? *background : palette().button());
  if (border != nullptr) {
    painter.setPen(border->color());
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the -1 the right and bottom edges would fall outside the bar.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

TdxEnhancedBarManager::TdxEnhancedBarManager(QObject* owner)
    : QObject(owner), platform_brush_(QApplication::palette().button()) {
  SetUseCustomColorScheme(true);
  SetUseQvStyleColorScheme(true);
  ApplyStyleFont(font_, nullptr);
  ApplyStyle();
}

TdxEnhancedBarManager::~TdxEnhancedBarManager() {
  for (TdxBar* bar : bars_) bar->manager_ = nullptr;
}

void TdxEnhancedBarManager::SetButtonHeight(int height) {
  button_height_ = height;
  for (TdxBar* bar : bars_) bar->Restyle();
}

void TdxEnhancedBarManager::SetButtonWidth(int width) {
  button_width_ = width;
  for (TdxBar* bar : bars_) bar->Restyle();
}

void TdxEnhancedBarManager::SetUseCustomColorScheme(bool value) {
  if (value == use_custom_color_scheme_) return;
  use_custom_color_scheme_ = value;
  RefreshColors();
}

void TdxEnhancedBarManager::SetUseQvStyleColorScheme(bool value) {
  if (value == use_qv_style_color_scheme_) return;
  use_qv_style_color_scheme_ = value;
  RefreshColors();
}

TColor TdxEnhancedBarManager::GetSchemeColor(int index) const {
  if (!InRange(index)) return 0;
  return use_qv_style_color_scheme_ ? StyleObject().Color(kSchemeColors[index]) : own_colors_[std::size_t(index)];
}

void TdxEnhancedBarManager::SetSchemeColor(int index, TColor color) {
  if (!InRange(index)) return;
  // The colour is kept even while the style scheme is in use, but GetSchemeColor returns it only
  // once that scheme is switched off.
  own_colors_[std::size_t(index)] = color;
  RefreshColors();
}

QColor TdxEnhancedBarManager::SchemeQColor(int index) const { return ToQColor(GetSchemeColor(index)); }

const QBrush* TdxEnhancedBarManager::SchemeBrush(int index) {
  if (!InRange(index)) return nullptr;
  auto& brush = brushes_[std::size_t(index)];
  if (!brush) brush = QBrush(SchemeQColor(index));
  // The pointer leads into brushes_, so a caller must not hold it across RefreshColors, which
  // resets each entry.
  return &*brush;
}

// Taken from the palette when the manager was built, whereas ToolbarColor and its siblings read
// the palette at each call.
const QBrush& TdxEnhancedBarManager::FlatToolbarBrush() const { return platform_brush_; }

QColor TdxEnhancedBarManager::ToolbarColor() const {
  return use_custom_color_scheme_ ? SchemeQColor(0) : QApplication::palette().color(QPalette::Button);
}
QColor TdxEnhancedBarManager::ToolbarBorderColor() const {
  return use_custom_color_scheme_ ? SchemeQColor(1) : QApplication::palette().color(QPalette::Mid);
}
QColor TdxEnhancedBarManager::ToolbarDownedColor() const {
  return use_custom_color_scheme_ ? SchemeQColor(2) : QApplication::palette().color(QPalette::Dark);
}
QColor TdxEnhancedBarManager::ToolbarDownedSelColor() const {
  return use_custom_color_scheme_ ? SchemeQColor(3) : QApplication::palette().color(QPalette::Midlight);
}
QColor TdxEnhancedBarManager::ToolbarSelColor() const {
  return use_custom_color_scheme_ ? SchemeQColor(4) : QApplication::palette().color(QPalette::Highlight);
}

void TdxEnhancedBarManager::RefreshColors() {
  for (TdxBar* bar : bars_)
    if (bar->IsMainMenu()) {
      // Only the first main menu bar in bars_ takes the style's font colour, which replaces one
      // given through SetFontColor.
      bar->font_color_ = StyleObject().MenubarsFontColor();
      break;
    }
  for (auto& brush : brushes_) brush.reset();
  for (int i = 0; i < kSchemeColorCount; ++i) brushes_[std::size_t(i)] = QBrush(SchemeQColor(i));
  // The form repaints with the new colours.
  if (auto* form = qobject_cast<QWidget*>(parent())) form->window()->update();
  // While loading, the brushes are already new but the bars keep their old style sheets; a
  // RefreshColors or Restyle after loading brings them up to date.
  if (loading_) return;
  for (TdxBar* bar : bars_) bar->Restyle();
}

void TdxEnhancedBarManager::ApplyStyle() {
  RefreshColors();
  for (TdxBar* bar : bars_) ApplyStyleFont(*bar, nullptr);
}

void TdxEnhancedBarManager::Loaded() { ApplyStyleFont(font_, this); }

}  // namespace qv::ui
