/*
 * Keeps one scheme, its colours and a font under a lock, and turns them into named properties and
 * back. Choosing a named scheme copies a column of the table into the colour array, and changing a
 * colour or the flat look afterwards turns the scheme into btCustom. That state decides how much
 * is streamed, since a named scheme can be rebuilt from its name alone. Reading goes through the
 * public setters, so it follows the same rules as a change made in code.
 */
#include "shared/ui/style/style_object.h"

#include <QWidget>
#include <stdexcept>
#include <string_view>

namespace qv::ui {
namespace {

// Marks a colour that the black-and-white scheme leaves in place.
constexpr TColor QV_KEEP = 0xFFFFFFFFu;

struct SchemeRow {
  const char* name;
  TColor common;
  TColor black_white;
};

// Row i belongs to the TQvStyleColor of value i, as both come from the same list.
constexpr std::array<SchemeRow, kStyleColorCount> kSchemes{{
#define QV_STYLE_COLOR_ROW(name, common, black_white) {#name, common, black_white},
    QV_STYLE_COLORS(QV_STYLE_COLOR_ROW)
#undef QV_STYLE_COLOR_ROW
}};

// Colours before this index stream before BasicStyle and Font.
constexpr std::size_t kColorsBeforeStyle = std::size_t(TQvStyleColor::ToolbarsColor);

}  // namespace

// The bounds check makes Count, or a larger cast value, raise std::out_of_range.
const char* StyleColorName(TQvStyleColor color) { return kSchemes.at(std::size_t(color)).name; }

// An owning widget supplies size, style and colour; without one the TQvFont defaults stay. Face
// and character set come from the UI settings either way.
TQvStyleObject::TQvStyleObject(QObject* owner) : QObject(owner) {
  if (const auto* widget = qobject_cast<const QWidget*>(owner)) font_ = WidgetFont(*widget);
  font_.name = GetUIFontName("Arial");
  font_.charset = GetUICharset();
  SelectScheme(TQvBasicStyles::btCommon);
}

TQvBasicStyles TQvStyleObject::BasicStyle() const {
  std::lock_guard guard(lock_);
  return basic_style_;
}

void TQvStyleObject::SetBasicStyle(TQvBasicStyles style) {
  std::lock_guard guard(lock_);
  SelectScheme(style);
}

// Takes no lock itself: SetBasicStyle already holds it, and the constructor runs before the object
// is shared.
void TQvStyleObject::SelectScheme(TQvBasicStyles style) {
  basic_style_ = style;
  // Custom means the present colours and flat look, so nothing is loaded.
  if (style == TQvBasicStyles::btCustom) return;
  flat_look_ = true;
  for (std::size_t i = 0; i < kStyleColorCount; ++i) {
    const TColor value = style == TQvBasicStyles::btCommon ? kSchemes[i].common : kSchemes[i].black_white;
    if (value != QV_KEEP) colors_[i] = value;
  }
}

bool TQvStyleObject::FlatLook() const {
  std::lock_guard guard(lock_);
  return flat_look_;
}

void TQvStyleObject::SetFlatLook(bool value) {
  std::lock_guard guard(lock_);
  if (value == flat_look_) return;
  flat_look_ = value;
  basic_style_ = TQvBasicStyles::btCustom;
}

TQvFont TQvStyleObject::Font() const {
  std::lock_guard guard(lock_);
  return font_;
}

void TQvStyleObject::SetFont(const TQvFont& font) {
  std::lock_guard guard(lock_);
  font_ = font;
}

TColor TQvStyleObject::Color(TQvStyleColor color) const {
  std::lock_guard guard(lock_);
  return colors_.at(std::size_t(color));
}

void TQvStyleObject::SetColor(TQvStyleColor color, TColor value) {
  std::lock_guard guard(lock_);
  TColor& slot = colors_.at(std::size_t(color));
  if (slot == value && color != TQvStyleColor::ComboColorBackground) return;
  slot = value;
  basic_style_ = TQvBasicStyles::btCustom;
}

// Touches no member and so leaves lock_ alone; the UI font settings it reads have their own lock.
void TQvStyleObject::ApplyFont(TQvFont& font) const {
  font.name = GetUIFontName("Arial");
  font.charset = GetUICharset();
  font.size = GetUIFontSize();
}

// With btCommon the result is Font alone, with btBlackWhite BasicStyle and Font.
std::vector<TStreamedProperty> TQvStyleObject::WriteProperties() const {
  std::lock_guard guard(lock_);
  const bool custom = basic_style_ == TQvBasicStyles::btCustom;
  std::vector<TStreamedProperty> out;
  auto colors = [&](std::size_t from, std::size_t to) {
    if (!custom) return;
    for (std::size_t i = from; i < to; ++i) out.push_back({kSchemes[i].name, colors_[i]});
  };
  if (custom) out.push_back({"FlatLook", flat_look_});
  colors(0, kColorsBeforeStyle);
  if (basic_style_ != TQvBasicStyles::btCommon) out.push_back({"BasicStyle", basic_style_});
  out.push_back({"Font", font_});
  colors(kColorsBeforeStyle, kStyleColorCount);
  return out;
}

void TQvStyleObject::ReadProperty(const TStreamedProperty& property) {
  const std::string_view name = property.name;
  // The pointer argument only names T. The kinds must match exactly, so a bool is not accepted for
  // a colour.
  auto value_of = [&]<typename T>(T*) -> const T& {
    if (const T* value = std::get_if<T>(&property.value)) return *value;
    throw std::invalid_argument("style object: wrong kind of value for " + property.name);
  };
  if (name == "FlatLook") return SetFlatLook(value_of(static_cast<bool*>(nullptr)));
  // A named scheme overwrites colours read before it; btCustom, the one written along with
  // colours, leaves them.
  if (name == "BasicStyle") return SetBasicStyle(value_of(static_cast<TQvBasicStyles*>(nullptr)));
  if (name == "Font") return SetFont(value_of(static_cast<TQvFont*>(nullptr)));
  for (std::size_t i = 0; i < kStyleColorCount; ++i)
    if (name == kSchemes[i].name) return SetColor(TQvStyleColor(i), value_of(static_cast<TColor*>(nullptr)));
  throw std::invalid_argument("style object: no property " + property.name);
}

TQvStyleObject& StyleObject() {
  static TQvStyleObject object;
  return object;
}

void ApplyStyleFont(TQvFont& font, const QObject* component) {
  StyleObject().ApplyFont(font);
  // A cross-cast: IFlatControl does not derive from QObject, so only the component's dynamic type
  // can tell.
  if (component != nullptr && dynamic_cast<const IFlatControl*>(component) != nullptr)
    font.color = StyleObject().ButtonColorTextCold();
}

void ApplyStyleFont(QWidget& widget, const QObject* component) {
  TQvFont font = WidgetFont(widget);
  ApplyStyleFont(font, component);
  SetWidgetFont(widget, font);
}

}  // namespace qv::ui
