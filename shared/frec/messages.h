#pragma once
// Error texts of the record units pass through the build's translation: the
// dictionary in the byte build, title and line-break replacement only in the
// UTF-16 build (which has no dictionary). The result is UTF-8 either way,
// ready to be filled and raised.
#include <string>
#include <string_view>

#include "platform/text/utf.h"
#include "shared/text/newline.h"
#include "shared/text/translate.h"

namespace qv::shared::frec_detail {

template <typename Ch>
std::string TranslateMessage(std::string_view text);

template <>
inline std::string TranslateMessage<char>(std::string_view text) {
  return Translate(text);
}

template <>
inline std::string TranslateMessage<char16_t>(std::string_view text) {
  return qv::text::Utf16ToUtf8(ReplaceTitlesAndNewLines(qv::text::Utf8ToUtf16(text)));
}

}  // namespace qv::shared::frec_detail
