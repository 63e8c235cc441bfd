#include "shared/frec/written_record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "shared/frec/char_count.h"
#include "shared/frec/item_text.h"
#include "shared/frec/scan.h"
#include "shared/text/dbcs.h"

namespace qv::shared {

template <typename Ch>
void TWrittenRecordT<Ch>::Release() {
  units_.reset();
  size_ = 0;
  capacity_ = 0;
  std::vector<Item>().swap(items_);
}

template <typename Ch>
Ch* TWrittenRecordT<Ch>::Grow(std::size_t count) {
  // Doubling: the block settles at the largest record's size and then
  // serves every record without growing.
  const std::size_t capacity = std::max({size_ + count, 2 * capacity_, std::size_t{1024}});
  std::unique_ptr<Ch[]> units(new Ch[capacity]);
  if (size_ != 0) std::memcpy(units.get(), units_.get(), size_ * sizeof(Ch));
  units_ = std::move(units);
  capacity_ = capacity;
  return units_.get() + size_;
}

template <typename Ch>
void TWrittenRecordT<Ch>::AddNonAscii(View name, View value, bool length_prefix_mode) {
  const String lowered = LowerCaseDBCS(name);
  AddLowered(lowered, value, length_prefix_mode, false);
}

template <typename Ch>
bool TWrittenRecordT<Ch>::AddLowered(View name, View value, bool length_prefix_mode, bool lower) {
  using frec_detail::kOverreach;
  // The item's longest form: ",", CR LF, the name escaped, ": ", the value
  // quoted and escaped or prefixed; PutEscaped may store a word beyond.
  const std::size_t room =
      2 * name.size() + frec_detail::ValueRoom<Ch>(value.size(), length_prefix_mode) + 5 + kOverreach<Ch>;
  // The caller's texts are seldom in the cache: their loads start before
  // the work on the name.
  __builtin_prefetch(value.data());
  if (value.size() * sizeof(Ch) > 64) __builtin_prefetch(value.data() + 64 / sizeof(Ch));
  if (value.size() * sizeof(Ch) > 128) __builtin_prefetch(value.data() + 128 / sizeof(Ch));
  Ch* p = Room(room);
  Ch* const base = units_.get();
  if (!items_.empty()) *p++ = Ch(',');
  p = frec_detail::PutAscii(p, "\r\n");
  Item item;
  Ch* const name_at = p;
  p = lower ? frec_detail::PutEscapedAs<true>(p, name) : frec_detail::PutEscaped(p, name);
  if (!p) return false;
  const std::size_t name_size = static_cast<std::size_t>(p - name_at);
  item.name = Piece{static_cast<std::size_t>(name_at - base), name_size, name_size != name.size()};
  p = frec_detail::PutAscii(p, ": ");
  // A text of at most 16 code units has at most 16 characters.
  const std::size_t count =
      (length_prefix_mode && value.size() > 16) ? frec_detail::CharCount(value) : 0;
  // Eight digits cannot give a larger count; such a value goes quoted.
  if (count > 16 && count <= 0xFFFFFFFFu) {
    p = frec_detail::PutPrefix(p, count);
    item.value = Piece{static_cast<std::size_t>(p - base), value.size(), false};
    p = frec_detail::PutRaw(p, value);
  } else {
    *p++ = Ch('"');
    Ch* const value_at = p;
    p = frec_detail::PutEscaped(p, value);
    const std::size_t value_size = static_cast<std::size_t>(p - value_at);
    item.value = Piece{static_cast<std::size_t>(value_at - base), value_size, value_size != value.size()};
    *p++ = Ch('"');
  }
  items_.push_back(item);
  size_ = static_cast<std::size_t>(p - base);
  return true;
}

template <typename Ch>
auto TWrittenRecordT<Ch>::TextOf(const Piece& piece) const -> String {
  const Ch* const s = units_.get() + piece.at;
  if (!piece.escaped) return String(s, piece.size);
  String text;
  text.reserve(piece.size);
  // Every backslash in an escaped piece stands before the character it
  // escapes.
  for (std::size_t i = 0; i < piece.size; ++i) {
    if (s[i] == Ch('\\')) ++i;
    text.push_back(s[i]);
  }
  return text;
}

template <typename Ch>
auto TWrittenRecordT<Ch>::NameAt(std::size_t index) const -> String {
  return TextOf(items_[index].name);
}

template <typename Ch>
auto TWrittenRecordT<Ch>::ValueAt(std::size_t index) const -> String {
  return TextOf(items_[index].value);
}

template <typename Ch>
void TWrittenRecordT<Ch>::AppendText(String& out) const {
  static constexpr Ch kOpen[] = {Ch('{')};
  static constexpr Ch kClose[] = {Ch('\r'), Ch('\n'), Ch('}'), Ch('\r'), Ch('\n')};
  const std::size_t size = 1 + size_ + 5;
  // Geometric growth: record after record goes into one text.
  if (out.capacity() - out.size() < size) out.reserve(std::max(out.size() + size, 2 * out.capacity()));
  out.append(kOpen, 1);
  if (size_ != 0) out.append(units_.get(), size_);
  out.append(kClose, 5);
}

template <typename Ch>
auto TWrittenRecordT<Ch>::ToText() const -> String {
  String out;
  AppendText(out);
  return out;
}

template class TWrittenRecordT<char>;
template class TWrittenRecordT<char16_t>;

}  // namespace qv::shared
