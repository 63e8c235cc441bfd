#pragma once
// Colours are 32-bit values: below $80000000 an RGB colour written $BBGGRR
// (red in the low byte), $80000000 + n the system colour n, resolved when
// drawn. Widgets get them through ToQColor only, so the byte order is
// turned round in one place.
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace qv::ui {

using TColor = std::uint32_t;

inline constexpr TColor kSystemColorFlag = 0x80000000u;
inline constexpr TColor clActiveCaption = 0x80000002u;
inline constexpr TColor clInactiveCaption = 0x80000003u;
inline constexpr TColor clWindow = 0x80000005u;
inline constexpr TColor clWindowText = 0x80000008u;
inline constexpr TColor clBtnFace = 0x8000000Fu;
inline constexpr TColor clBtnShadow = 0x80000010u;
inline constexpr TColor clBtnText = 0x80000012u;

constexpr TColor RGBColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return TColor(red) | (TColor(green) << 8) | (TColor(blue) << 16);
}

// The system colours come from the palette's nearest role (button face from
// Button, button text from ButtonText, captions from Highlight ...); a
// system colour without one is black.
QColor ToQColor(TColor color, const QPalette& palette);
// The same against the application's palette.
QColor ToQColor(TColor color);

// An RGB colour of a widget back to $BBGGRR (alpha dropped).
TColor FromQColor(const QColor& color);

}  // namespace qv::ui
