#pragma once
// 128-bit identifiers of classes, interfaces and type libraries.
//
// Text form: 8-4-4-4-12 hexadecimal digits, optionally inside one pair of
// braces. Readers accept either letter case and either form; writers always
// give the braced upper-case form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// which is what registry keys and type libraries store.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
  friend constexpr std::strong_ordering operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

inline constexpr GUID GUID_NULL{};
inline constexpr const IID& IID_NULL = GUID_NULL;
inline constexpr const CLSID& CLSID_NULL = GUID_NULL;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

namespace qv {

namespace guid_detail {
template <class Char>
constexpr int HexValue(Char c) {
  if (c >= Char('0') && c <= Char('9')) return static_cast<int>(c - Char('0'));
  if (c >= Char('a') && c <= Char('f')) return static_cast<int>(c - Char('a')) + 10;
  if (c >= Char('A') && c <= Char('F')) return static_cast<int>(c - Char('A')) + 10;
  return -1;
}

template <class Char>
constexpr std::optional<GUID> Parse(std::basic_string_view<Char> text) {
  if (text.size() == 38) {
    if (text.front() != Char('{') || text.back() != Char('}')) return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  // Positions of the 32 digits within the 36 characters; the rest are dashes.
  std::uint8_t bytes[16]{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != Char('-')) return std::nullopt;
      continue;
    }
    const int v = HexValue(text[i]);
    if (v < 0) return std::nullopt;
    bytes[digit / 2] = static_cast<std::uint8_t>((bytes[digit / 2] << 4) | v);
    ++digit;
  }
  GUID g{};
  g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
            (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}
}  // namespace guid_detail

// Nullopt for anything but the two accepted text forms.
constexpr std::optional<GUID> TryParseGuid(std::string_view text) {
  return guid_detail::Parse(text);
}
constexpr std::optional<GUID> TryParseGuid(std::u16string_view text) {
  return guid_detail::Parse(text);
}

// For identifiers written in the source: a bad literal stops the build.
consteval GUID GuidFrom(std::string_view text) {
  const auto g = guid_detail::Parse(text);
  if (!g) throw std::invalid_argument("malformed GUID literal");
  return *g;
}

// Braced, upper case.
std::string GuidToString(const GUID& g);
std::u16string GuidToU16String(const GUID& g);

}  // namespace qv

namespace std {
template <>
struct hash<GUID> {
  size_t operator()(const GUID& g) const noexcept {
    uint64_t lo = (uint64_t{g.Data1} << 32) | (uint64_t{g.Data2} << 16) | g.Data3;
    uint64_t hi = 0;
    for (int i = 0; i < 8; ++i) hi = (hi << 8) | g.Data4[i];
    return hash<uint64_t>{}(lo ^ (hi * 0x9E3779B97F4A7C15ull));
  }
};
}  // namespace std

// Text of a GUID into a caller's buffer: returns the characters written
// including the terminating NUL (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

// Text of a GUID in a buffer from CoTaskMemAlloc that the caller frees with
// CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);

// Text to GUID. A null text gives GUID_NULL. Malformed text gives
// CO_E_CLASSSTRING (class ids) or E_INVALIDARG (interface ids); program
// identifiers are not looked up here.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);

// A new random (version 4) GUID from the operating system's CSPRNG.
HRESULT CoCreateGuid(GUID* pguid);
