// The Base64 decoder reads answer texts of any shape, wide text included
// (units above 0xFF are no Base64 characters); the encoder's output must
// decode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transport/wire/base64_bytes.h"
#include "transport/wire/owned_variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::transport;
  std::u16string text(data, data + size);
  const std::vector<std::uint8_t> decoded = DecodeBase64Text(text);
  if (decoded.size() > size / 4 * 3 + 2) __builtin_trap();
  OwnedVariant v;
  Base64ToByteArray(text, v.Get());

  // The same bytes as little-endian UTF-16 units, most of them above 0xFF.
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  if (DecodeBase64Text(wide).size() > wide.size() / 4 * 3 + 2) __builtin_trap();
  OwnedVariant w;
  Base64ToByteArray(wide, w.Get());

  const std::vector<std::uint8_t> bytes(data, data + size);
  if (DecodeBase64Text(EncodeBase64Text(bytes)) != bytes) __builtin_trap();
  return 0;
}
