// The Base64 decoder reads answer texts of any shape; the encoder's output
// must decode back to the same bytes.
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

  const std::vector<std::uint8_t> bytes(data, data + size);
  if (DecodeBase64Text(EncodeBase64Text(bytes)) != bytes) __builtin_trap();
  return 0;
}
