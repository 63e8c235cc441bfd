#pragma once
// Fills a format text with arguments, as the message texts of the code base
// expect: %s (text), %d (signed), %u (unsigned), %x / %X (hexadecimal, both
// upper case), %% (a percent sign), each with an optional "-" (left
// align), a width and a precision ("%.8x" pads to 8 digits, "%.3s" cuts).
// An argument index ("%1:s") picks an argument out of order. A placeholder
// without a matching argument, or of a kind this routine does not know,
// stays in the text as it is written, so a bad format never loses the rest
// of a message.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::shared {

template <typename Ch>
class FormatArgT {
 public:
  enum class Kind { kSigned, kUnsigned, kText };

  FormatArgT(int v) : kind_(Kind::kSigned), signed_(v) {}
  FormatArgT(long v) : kind_(Kind::kSigned), signed_(v) {}
  FormatArgT(long long v) : kind_(Kind::kSigned), signed_(v) {}
  FormatArgT(unsigned v) : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArgT(unsigned long v) : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArgT(unsigned long long v) : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArgT(std::basic_string_view<Ch> v) : kind_(Kind::kText), text_(v) {}
  FormatArgT(const std::basic_string<Ch>& v) : kind_(Kind::kText), text_(v) {}
  FormatArgT(const Ch* v) : kind_(Kind::kText), text_(v ? std::basic_string_view<Ch>(v) : std::basic_string_view<Ch>()) {}

  Kind kind() const { return kind_; }
  long long signed_value() const { return kind_ == Kind::kSigned ? signed_ : static_cast<long long>(unsigned_); }
  unsigned long long unsigned_value() const {
    return kind_ == Kind::kUnsigned ? unsigned_ : static_cast<unsigned long long>(signed_);
  }
  std::basic_string_view<Ch> text() const { return text_; }

 private:
  Kind kind_;
  long long signed_ = 0;
  unsigned long long unsigned_ = 0;
  std::basic_string_view<Ch> text_;
};

using FormatArg = FormatArgT<char>;
using FormatArgW = FormatArgT<char16_t>;

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArgW> args);

}  // namespace qv::shared
