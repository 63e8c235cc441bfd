#pragma once
// Fills a message text's printf-style placeholders (%s, %d, %ld, ...) with
// texts, in order. Every placeholder takes the next text whatever its
// letter, a placeholder without a text left becomes nothing, and "%%" is a
// percent sign: a message from the table and texts from anywhere can never
// make the formatting read what is not there.
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::core {

std::u16string FormatMessageText(std::u16string_view format, std::initializer_list<std::u16string_view> args);

}  // namespace qv::core
