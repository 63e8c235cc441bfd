/*
 * Carries fonts between the forms' TQvFont and Qt widgets, and holds the process-wide UI font
 * settings. A widget's colour travels through its palette, apart from the QFont. The settings are
 * copied in and out under a lock, so callers work on a snapshot.
 */
#include "shared/ui/style/ui_font.h"

#include <QPalette>
#include <QWidget>
#include <mutex>
#include "platform/locks/ranked.h"

namespace qv::ui {
namespace {

// Function-local statics are built on first use, so other static objects may ask for the settings
// during start-up.
qv::locks::Mutex& SettingsLock() {
  static qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "UI font settings"};
  return lock;
}

UIFontSettings& Settings() {
  static UIFontSettings settings;
  return settings;
}

}  // namespace

QFont ToQFont(const TQvFont& font) {
  QFont result(QString::fromStdString(font.name));
  // Qt accepts only point sizes above 0; WidgetFont returns -1 for a font sized in pixels, and
  // Qt's default size then stays.
  if (font.size > 0) result.setPointSize(font.size);
  result.setBold(font.bold);
  result.setItalic(font.italic);
  result.setUnderline(font.underline);
  result.setStrikeOut(font.strike_out);
  return result;
}

TQvFont WidgetFont(const QWidget& widget) {
  const QFont& f = widget.font();
  TQvFont font;
  font.name = f.family().toStdString();
  font.size = f.pointSize();
  font.color = FromQColor(widget.palette().color(QPalette::WindowText));
  font.bold = f.bold();
  font.italic = f.italic();
  font.underline = f.underline();
  font.strike_out = f.strikeOut();
  return font;
}

void SetWidgetFont(QWidget& widget, const TQvFont& font) {
  widget.setFont(ToQFont(font));
  const QColor color = ToQColor(font.color, widget.palette());
  // An unchanged colour leaves the palette alone, so that the widget keeps
  // inheriting its parent's.
  if (color == widget.palette().color(QPalette::WindowText)) return;
  QPalette palette = widget.palette();
  // The Disabled group is left out so that disabled text keeps its grey.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
  }
  widget.setPalette(palette);
}

void SetUIFontSettings(const UIFontSettings& settings) {
  std::lock_guard guard(SettingsLock());
  Settings() = settings;
}

UIFontSettings GetUIFontSettings() {
  std::lock_guard guard(SettingsLock());
  return Settings();
}

// Each getter takes its own snapshot, so separate calls may straddle a change of settings.
std::string GetUIFontName(const std::string& face) {
  const UIFontSettings settings = GetUIFontSettings();
  return settings.substitute_face.empty() ? face : settings.substitute_face;
}

int GetUIFontSize() { return GetUIFontSettings().size; }

int GetUICharset() { return GetUIFontSettings().charset; }

}  // namespace qv::ui
