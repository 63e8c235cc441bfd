/*
 * Wraps a filter value in double quotes and escapes it, one template serving both the UTF-16 and
 * the UTF-8 form.
 */
#include "shared/text/filter_quote.h"

namespace qv::shared {

namespace {

template <typename Text, typename View>
Text Quote(View value) {
  Text quoted;
  // Room for the two outer quotes; escapes may still grow the text.
  quoted.reserve(value.size() + 2);
  quoted += '"';
  for (const auto c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

std::u16string QuoteFilterText(std::u16string_view value) { return Quote<std::u16string>(value); }

std::string QuoteFilterText(std::string_view value) { return Quote<std::string>(value); }

}  // namespace qv::shared
