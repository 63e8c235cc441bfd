/*
 * Converts between Base64 text and bytes, and puts byte arrays into VARIANTs. Decoding runs from
 * Base64ToByteArray through DecodeBase64Text, which measures the final group with PaddingKind and
 * turns characters into bytes with DecodeGroup. The two functions that fill a VARIANT build the
 * new value before clearing the old one, so a throw leaves the destination as it was.
 */
#include "transport/wire/base64_bytes.h"

#include <array>
#include <cstring>

#include "platform/automation/safearray.h"
#include "platform/crypto/base64.h"
#include "platform/errors/com_error.h"

namespace qv::transport {
namespace {

constexpr std::size_t kLineLength = 76;

constexpr std::array<std::uint8_t, 256> MakeValueTable() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(i);
    table['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  return table;
}

constexpr std::array<std::uint8_t, 256> kValue = MakeValueTable();

// Units above 255 would index past the table, so they get 0 here, as unset table entries do.
std::uint8_t ValueOf(char16_t c) { return c < 256 ? kValue[c] : 0; }

}  // namespace

int PaddingKind(std::u16string_view text) {
  const std::size_t n = text.size();
  // Tested first, because text ending in two "=" also meets the next test: "QQ==" gives 1, "QUI="
  // gives 2.
  if (n >= 2 && text[n - 2] == u'=') return 1;
  if (n >= 1 && text[n - 1] == u'=') return 2;
  return 0;
}

void DecodeGroup(const char16_t* four, std::uint8_t out[3]) {
  // "TWFu" has the values 19, 22, 5 and 46, which join to 0x4D616E and split into the bytes 4D,
  // 61, 6E.
  const std::uint32_t bits = (std::uint32_t{ValueOf(four[0])} << 18) | (std::uint32_t{ValueOf(four[1])} << 12) |
                             (std::uint32_t{ValueOf(four[2])} << 6) | ValueOf(four[3]);
  out[0] = static_cast<std::uint8_t>(bits >> 16);
  out[1] = static_cast<std::uint8_t>(bits >> 8);
  out[2] = static_cast<std::uint8_t>(bits);
}

std::vector<std::uint8_t> DecodeBase64Text(std::u16string_view text) {
  // Line breaks are dropped up front, so lines of any length and CR LF
  // breaks decode alike and the padding is found at the true end.
  std::u16string chars;
  chars.reserve(text.size());
  for (char16_t c : text) {
    if (c != u'\r' && c != u'\n') chars.push_back(c);
  }
  const int pad = PaddingKind(chars);
  // One data byte means two padding characters to take off, two data bytes mean one. PaddingKind
  // returns these only for texts at least that long, so the subtraction cannot wrap.
  const std::size_t data = chars.size() - (pad == 1 ? 2 : pad == 2 ? 1 : 0);
  const std::size_t groups = data / 4;
  const std::size_t rest = data % 4;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(groups * 3 + 2);
  std::uint8_t out[3];
  for (std::size_t g = 0; g < groups; ++g) {
    DecodeGroup(chars.data() + 4 * g, out);
    bytes.insert(bytes.end(), out, out + 3);
  }
  // Two characters left hold 12 bits and give one byte, three hold 18 and give two; "A" fills up
  // with zero bits. A single one holds only 6 bits and is dropped.
  if (rest >= 2) {
    char16_t last[4] = {chars[4 * groups], chars[4 * groups + 1], rest == 3 ? chars[4 * groups + 2] : u'A', u'A'};
    DecodeGroup(last, out);
    bytes.insert(bytes.end(), out, out + (rest - 1));
  }
  return bytes;
}

void Base64ToByteArray(std::u16string_view text, VARIANT* out) {
  const std::vector<std::uint8_t> bytes = DecodeBase64Text(text);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) ThrowComError(E_OUTOFMEMORY);
  if (!bytes.empty()) std::memcpy(array->pvData, bytes.data(), bytes.size());
  VariantClear(out);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
}

std::u16string EncodeBase64Text(std::span<const std::uint8_t> bytes) {
  crypto::Base64EncodeOptions options;
  options.lineLength = kLineLength;
  options.lineSeparator = "\n";
  return crypto::Base64EncodeWide(bytes, options);
}

void CopyByteArray(const VARIANT& source, VARIANT* dest) {
  VARIANT copy;
  VariantInit(&copy);
  // Copying into a local first keeps this correct even when source and *dest are the same variant.
  const HRESULT hr = VariantCopyInd(&copy, &source);
  if (FAILED(hr)) ThrowComError(hr);
  VariantClear(dest);
  *dest = copy;
}

}  // namespace qv::transport
