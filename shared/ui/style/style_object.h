#pragma once
// The colour scheme and font of every styled window. One process-wide
// instance, StyleObject(), is what styled controls read when they apply
// their style; a form may hold one of its own as a child object (its
// properties stream with the form), which styled controls never read.
#include <QObject>
#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/automation/guid.h"
#include "shared/ui/style/color.h"
#include "shared/ui/style/style_colors.h"
#include "shared/ui/style/ui_font.h"
#include "platform/locks/ranked.h"

namespace qv::ui {

enum class TQvBasicStyles { btCustom = 0, btBlackWhite = 1, btCommon = 2 };

enum class TQvStyleColor : std::size_t {
#define QV_STYLE_COLOR_ENUM(name, common, black_white) name,
  QV_STYLE_COLORS(QV_STYLE_COLOR_ENUM)
#undef QV_STYLE_COLOR_ENUM
  Count
};
inline constexpr std::size_t kStyleColorCount = std::size_t(TQvStyleColor::Count);

// The name of a colour property ("ButtonColorBackground" ...).
const char* StyleColorName(TQvStyleColor color);

// A control that lets the styling code re-apply the scheme to it: it re-reads
// StyleObject()'s colours and repaints as needed.
class IFlatControl {
 public:
  static constexpr IID kIid{0x72A33B40, 0x322D, 0x11D3, {0x92, 0x6A, 0x00, 0x10, 0x5A, 0xAF, 0xE3, 0x2B}};
  virtual void ApplyStyle() = 0;

 protected:
  ~IFlatControl() = default;
};

// One property as a stream holds it.
struct TStreamedProperty {
  std::string name;
  std::variant<bool, TColor, TQvBasicStyles, TQvFont> value;
};

// Members may be called from any thread; each takes the object's lock.
class TQvStyleObject : public QObject {
 public:
  explicit TQvStyleObject(QObject* owner = nullptr);

  TQvBasicStyles BasicStyle() const;
  // Selects a scheme: btCustom keeps every colour, the named schemes set
  // FlatLook and their colours (black and white keeps five of them).
  void SetBasicStyle(TQvBasicStyles style);

  bool FlatLook() const;
  void SetFlatLook(bool value);

  TQvFont Font() const;
  // Copies the font; the scheme stays what it was.
  void SetFont(const TQvFont& font);

  TColor Color(TQvStyleColor color) const;
  // A new value makes the scheme btCustom. ComboColorBackground does so even
  // for the value it already holds, and forms written with that behaviour
  // read back as custom, so it stays.
  void SetColor(TQvStyleColor color, TColor value);

#define QV_STYLE_COLOR_ACCESSORS(name, common, black_white)                   \
  TColor name() const { return Color(TQvStyleColor::name); }                 \
  void Set##name(TColor value) { SetColor(TQvStyleColor::name, value); }
  QV_STYLE_COLORS(QV_STYLE_COLOR_ACCESSORS)
#undef QV_STYLE_COLOR_ACCESSORS

  // Face (the "Arial" substitute), character set and size of the UI; the
  // colour and style of the font stay.
  void ApplyFont(TQvFont& font) const;

  // The stored properties in streaming order: FlatLook and the colours only
  // while the scheme is btCustom, BasicStyle only when it is not btCommon,
  // Font always.
  std::vector<TStreamedProperty> WriteProperties() const;
  // Sets one property read from a stream, through its setter. Unknown names
  // and values of the wrong kind raise std::invalid_argument.
  void ReadProperty(const TStreamedProperty& property);

 private:
  void SelectScheme(TQvBasicStyles style);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "style object"};
  TQvBasicStyles basic_style_ = TQvBasicStyles::btCommon;
  bool flat_look_ = false;
  TQvFont font_;
  std::array<TColor, kStyleColorCount> colors_{};
};

// The process-wide style object, created with the btCommon scheme on first
// use and living until the process ends.
TQvStyleObject& StyleObject();

// Gives `font` the scheme's face, character set and size; when `component`
// is a flat control, also the scheme's text colour (ButtonColorTextCold).
void ApplyStyleFont(TQvFont& font, const QObject* component);
// The same on a widget's own font.
void ApplyStyleFont(QWidget& widget, const QObject* component);

}  // namespace qv::ui
