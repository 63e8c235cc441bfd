#include "shared/text/filter_quote.h"

namespace qv::shared {

std::u16string QuoteFilterText(std::u16string_view value) {
  std::u16string quoted;
  quoted.reserve(value.size() + 2);
  quoted += u'"';
  for (const char16_t c : value) {
    if (c == u'"' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

}  // namespace qv::shared
