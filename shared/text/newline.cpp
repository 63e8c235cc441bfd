/*
 * Turns the two line-break markers into CR LF and chains this with title replacement, for both
 * text widths. ReplaceMarker does the scan, and the public functions choose its marker and the
 * prefix of its failure message. The combined functions replace titles first, so a marker brought
 * in by a new title is converted too.
 */
#include "shared/text/newline.h"

#include <exception>

#include "shared/text/exception.h"
#include "shared/text/title_replacer.h"

namespace qv::shared {
namespace {

template <typename Ch>
std::basic_string<Ch> ReplaceMarker(std::basic_string_view<Ch> text, const char* marker, const char* failure) {
  std::basic_string<Ch> wide_marker;
  // The markers are plain ASCII, so widening each char gives the same text in UTF-16.
  for (const char* p = marker; *p; ++p) wide_marker.push_back(static_cast<Ch>(*p));
  try {
    std::basic_string<Ch> out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = text.find(wide_marker, from);
      if (at == std::basic_string_view<Ch>::npos) break;
      out.append(text.substr(from, at - from));
      out.push_back(Ch('\r'));
      out.push_back(Ch('\n'));
      // The search goes on in the source text, so inserted line breaks are not scanned again.
      from = at + wide_marker.size();
    }
    out.append(text.substr(from));
    return out;
  } catch (const std::exception& e) {
    throw Exception(std::string(failure) + e.what());
  }
}

constexpr char kMarker1[] = "<\\n>";
constexpr char kMarker2[] = "</n>";
constexpr char kFailure1[] = "SW problem in ReplaceNewLine: ";
constexpr char kFailure2[] = "SW problem in ReplaceNewLine2: ";

}  // namespace

std::string ReplaceNewLine(std::string_view text) { return ReplaceMarker(text, kMarker1, kFailure1); }
std::u16string ReplaceNewLine(std::u16string_view text) { return ReplaceMarker(text, kMarker1, kFailure1); }
std::string ReplaceNewLine2(std::string_view text) { return ReplaceMarker(text, kMarker2, kFailure2); }
std::u16string ReplaceNewLine2(std::u16string_view text) { return ReplaceMarker(text, kMarker2, kFailure2); }

std::string ReplaceTitlesAndNewLines(std::string_view text) {
  return ReplaceNewLine2(ReplaceNewLine(TitleReplacer().ReplaceTitles(text)));
}

std::u16string ReplaceTitlesAndNewLines(std::u16string_view text) {
  return ReplaceNewLine2(ReplaceNewLine(TitleReplacerW().ReplaceTitles(text)));
}

}  // namespace qv::shared
