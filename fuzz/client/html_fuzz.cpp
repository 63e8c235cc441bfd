// Memo fields come from the server as HTML: any UTF-16 text (little-endian
// units) must convert to plain text without running past the input, and
// plain text without line breaks must survive the way to HTML and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/text/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c != u'\0') text += c;
  }
  const CBstr plain = HtmlToPlainText(text.c_str());
  if (plain.GetLength() > static_cast<int>(text.size())) std::abort();  // conversions only shrink

  std::u16string flat;
  for (char16_t c : text) {
    if (c != u'\r' && c != u'\n') flat += c;
  }
  if (HtmlToPlainText(PlainTextToHtml(flat.c_str()).c_str()).Str() != flat) std::abort();
  return 0;
}
