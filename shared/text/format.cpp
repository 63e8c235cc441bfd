/*
 * Expands placeholders in one left-to-right pass, with one template behind the byte and the UTF-16
 * entry points. Each placeholder is parsed field by field, matched to an argument, turned into a
 * piece of text, padded to its width and appended. Whatever cannot be filled is copied through.
 * Digits yields only the magnitude of a number; zero padding and the sign are put in front of it
 * afterwards, in that order.
 */
#include "shared/text/format.h"

#include <vector>

namespace qv::shared {
namespace {

template <typename Ch>
std::basic_string<Ch> Digits(unsigned long long v, unsigned base) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::basic_string<Ch> out;
  // The body runs at least once, so zero gives "0" and not an empty text.
  do {
    out.insert(out.begin(), static_cast<Ch>(kDigits[v % base]));
    v /= base;
  } while (v != 0);
  return out;
}

template <typename Ch>
std::basic_string<Ch> FormatImpl(std::basic_string_view<Ch> format, std::initializer_list<FormatArgT<Ch>> list) {
  // Copied to allow access by index. Text arguments remain views, so the strings behind them must
  // live until the call returns.
  const std::vector<FormatArgT<Ch>> args(list);
  std::basic_string<Ch> out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const Ch c = format[i];
    if (c != Ch('%')) {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t start = i++;
    if (i < format.size() && format[i] == Ch('%')) {
      out.push_back(Ch('%'));
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." precision] type
    auto read_number = [&](long& value) {
      bool any = false;
      value = 0;
      while (i < format.size() && format[i] >= Ch('0') && format[i] <= Ch('9')) {
        // Once the value reaches 100000, further digits are consumed but not added, so a long run
        // of digits cannot overflow: "1234567" reads as 123456.
        if (value < 100000) value = value * 10 + (format[i] - Ch('0'));
        ++i;
        any = true;
      }
      return any;
    };
    long index = -1;
    long number = 0;
    const std::size_t before_number = i;
    if (read_number(number) && i < format.size() && format[i] == Ch(':')) {
      index = number;
      ++i;
    } else {
      // No colon followed, so the digits were a width and not an index; go back and let the width
      // step read them again, as in "%8d".
      i = before_number;
    }
    bool left = false;
    if (i < format.size() && format[i] == Ch('-')) {
      left = true;
      ++i;
    }
    long width = 0;
    read_number(width);
    long precision = -1;
    if (i < format.size() && format[i] == Ch('.')) {
      ++i;
      // A point without digits sets the precision to 0, because read_number clears the value
      // first; "%.s" therefore gives an empty piece.
      read_number(precision);
    }
    const std::size_t arg_index = index >= 0 ? static_cast<std::size_t>(index) : next;
    const Ch type = i < format.size() ? format[i] : Ch(0);
    const bool known = type == Ch('s') || type == Ch('d') || type == Ch('u') || type == Ch('x') ||
                       type == Ch('X') || type == Ch('S') || type == Ch('D') || type == Ch('U');
    // An unfilled placeholder does not advance next, so in "%q %s" with one argument, the %s still
    // receives it.
    if (!known || arg_index >= args.size()) {
      // Keep the placeholder as written.
      const std::size_t end = i < format.size() ? i + 1 : i;
      out.append(format.substr(start, end - start));
      i = end;
      continue;
    }
    ++i;
    // Later placeholders continue after an explicit index: "%1:s %s" takes arguments 1 and 2,
    // counted from 0.
    next = arg_index + 1;
    const FormatArgT<Ch>& arg = args[arg_index];
    std::basic_string<Ch> piece;
    if (type == Ch('s') || type == Ch('S')) {
      if (arg.kind() == FormatArgT<Ch>::Kind::kText) {
        piece.assign(arg.text());
      } else if (arg.kind() == FormatArgT<Ch>::Kind::kSigned) {
        const long long v = arg.signed_value();
        // Negated as an unsigned value, since the smallest long long has no positive counterpart.
        piece = Digits<Ch>(v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v), 10);
        if (v < 0) piece.insert(piece.begin(), Ch('-'));
      } else {
        piece = Digits<Ch>(arg.unsigned_value(), 10);
      }
      if (precision >= 0 && piece.size() > static_cast<std::size_t>(precision)) piece.resize(precision);
    } else if (arg.kind() == FormatArgT<Ch>::Kind::kText) {
      // A text for a number placeholder: show the text rather than guess.
      piece.assign(arg.text());
    } else {
      bool negative = false;
      unsigned long long magnitude;
      unsigned base = 10;
      if (type == Ch('x') || type == Ch('X')) {
        base = 16;
        // A negative signed argument shows its 64-bit two's complement here: -1 gives sixteen F
        // digits, even when passed as an int.
        magnitude = arg.unsigned_value();
      } else if (type == Ch('u') || type == Ch('U')) {
        magnitude = arg.unsigned_value();
      } else {
        const long long v = arg.signed_value();
        negative = v < 0;
        magnitude = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      }
      piece = Digits<Ch>(magnitude, base);
      // Zeros go in before the sign, so -5 with "%.3d" becomes "-005"; the precision counts digits
      // only.
      if (precision > 0 && piece.size() < static_cast<std::size_t>(precision))
        piece.insert(piece.begin(), static_cast<std::size_t>(precision) - piece.size(), Ch('0'));
      if (negative) piece.insert(piece.begin(), Ch('-'));
    }
    // The width only pads; a longer piece is kept whole.
    if (piece.size() < static_cast<std::size_t>(width)) {
      const std::size_t pad = static_cast<std::size_t>(width) - piece.size();
      if (left)
        piece.append(pad, Ch(' '));
      else
        piece.insert(piece.begin(), pad, Ch(' '));
    }
    out += piece;
  }
  return out;
}

}  // namespace

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
  return FormatImpl<char>(format, args);
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArgW> args) {
  return FormatImpl<char16_t>(format, args);
}

}  // namespace qv::shared
