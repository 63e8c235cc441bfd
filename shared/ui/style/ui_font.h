#pragma once
// Fonts as the forms keep them: face, character set, size in points, colour
// and style. Qt fonts have no character set and keep the colour in the
// palette, so the font lives here and is handed to widgets through
// SetWidgetFont.
#include <QFont>
#include <string>

#include "shared/ui/style/color.h"

class QWidget;

namespace qv::ui {

inline constexpr int kDefaultCharset = 1;

struct TQvFont {
  std::string name = "MS Sans Serif";
  int charset = kDefaultCharset;
  int size = 8;  // points
  TColor color = clWindowText;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;

  friend bool operator==(const TQvFont&, const TQvFont&) = default;
};

QFont ToQFont(const TQvFont& font);
// A widget's font: face, size and style from its QFont, the colour from its
// palette's window text. The character set is not kept by Qt and comes back
// as the default one.
TQvFont WidgetFont(const QWidget& widget);
// Puts face, size and style into the widget's font and the colour into the
// text roles of its palette.
void SetWidgetFont(QWidget& widget, const TQvFont& font);

// What the UI language's start-up settles for fonts: the face that stands
// in for "Arial" (none on systems whose language names no substitute), the
// character set of UI fonts and the UI font size. Until the start-up
// installs its values they are those of a system without an East-Asian or
// other substituting language: no substitute, the default character set
// and 8 points.
struct UIFontSettings {
  std::string substitute_face;
  int charset = kDefaultCharset;
  int size = 8;
};
void SetUIFontSettings(const UIFontSettings& settings);
UIFontSettings GetUIFontSettings();

// The substitute face, or `face` itself when there is none.
std::string GetUIFontName(const std::string& face);
int GetUIFontSize();
int GetUICharset();

}  // namespace qv::ui
