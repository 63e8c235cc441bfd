#include "shared/frec/record.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/memory/large_buffer.h"
#include "platform/text/case.h"
#include "shared/frec/char_count.h"
#include "shared/frec/item_text.h"
#include "shared/frec/scan.h"

namespace qv::shared {
namespace {

using frec_detail::kOverreach;
using frec_detail::PutAscii;
using frec_detail::PutEscaped;
using frec_detail::PutItem;
using frec_detail::PutPrefix;
using frec_detail::ValueRoom;

// A value read from a large answer is copied at once into fresh memory:
// the copy is advised to huge pages when it is large.
template <typename Ch>
std::basic_string<Ch> CopyOfValue(std::basic_string_view<Ch> value) {
  std::basic_string<Ch> copy;
  qv::sys::ReserveLarge(copy, value.size());
  copy.assign(value);
  return copy;
}

template <typename Ch>
const std::basic_string<Ch>& EmptyText() {
  static const std::basic_string<Ch> empty;
  return empty;
}

// Room on the stack for the short pieces of a record text, handed to the
// text in one append when full.
template <typename Ch>
class TextBlock {
 public:
  static constexpr std::size_t kSize = 4096;

  explicit TextBlock(std::basic_string<Ch>& out) : out_(out) {}
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  // Where `room` units (and kOverreach more) can be written, after what
  // was written up to p: p itself, or the start of the block once what
  // was written went into the text; null when room exceeds a whole block
  // (what was written is in the text then).
  Ch* Room(std::size_t room, Ch* p) {
    if (static_cast<std::size_t>(units_ + kSize - p) >= room) return p;
    Flush(p);
    return room <= kSize ? units_ : nullptr;
  }
  Ch* Room(std::size_t room) { return Room(room, units_); }
  // Appends what was written up to p.
  void Flush(Ch* p) { out_.append(units_, static_cast<std::size_t>(p - units_)); }

 private:
  std::basic_string<Ch>& out_;
  Ch units_[kSize + kOverreach<Ch>];
};

// Equal without regard to case; ASCII is compared here, anything else by
// the platform's rule.
template <typename Ch>
bool SameName(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b) {
  if (a.size() != b.size()) {
    // Case mapping keeps UTF-16 lengths; UTF-8 lengths only for ASCII.
    if constexpr (sizeof(Ch) == 1) {
      if (!frec_detail::IsAscii(a) || !frec_detail::IsAscii(b)) return qv::text::EqualsNoCase(a, b);
    }
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    Ch x = a[i];
    Ch y = b[i];
    if (x == y) continue;
    if ((x | y) & ~Ch(0x7F)) return qv::text::EqualsNoCase(a, b);
    if (x >= Ch('A') && x <= Ch('Z')) x = static_cast<Ch>(x + 32);
    if (y >= Ch('A') && y <= Ch('Z')) y = static_cast<Ch>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

template <typename Ch>
auto TQvRecordT<Ch>::Add(View name, View value) -> Item& {
  if (count_ < items_.size()) {
    // The strings of an earlier record keep their memory for this one.
    items_[count_].name.assign(name);
    if (items_[count_].value.capacity() < value.size())
      items_[count_].value = CopyOfValue(value);
    else
      items_[count_].value.assign(value);
  } else {
    items_.push_back(Item{String(name), CopyOfValue(value)});
  }
  return items_[count_++];
}

template <typename Ch>
void TQvRecordT<Ch>::Add(String&& name, String&& value) {
  if (count_ < items_.size())
    items_[count_] = Item{std::move(name), std::move(value)};
  else
    items_.push_back(Item{std::move(name), std::move(value)});
  ++count_;
}

template <typename Ch>
void TQvRecordT<Ch>::Release() {
  Clear();
  std::vector<Item>().swap(items_);
  std::vector<Slot>().swap(slots_);
}

template <typename Ch>
void TQvRecordT<Ch>::Clear() {
  count_ = 0;
  slots_.clear();
  indexed_ = 0;
  scans_ = 0;
}

template <typename Ch>
void TQvRecordT<Ch>::UpdateIndex() const {
  // Keep the load at or under one half so probes stay short.
  if (count_ * 2 > slots_.size()) {
    std::size_t capacity = 16;
    while (capacity < count_ * 2) capacity *= 2;
    slots_.assign(capacity, Slot{0, -1});
    indexed_ = 0;
  }
  for (; indexed_ < count_; ++indexed_) InsertSlot(indexed_);
}

template <typename Ch>
void TQvRecordT<Ch>::InsertSlot(std::size_t item) const {
  const View name(items_[item].name);
  const std::size_t h = qv::text::HashNoCase(name);
  std::size_t s = h & (slots_.size() - 1);
  while (slots_[s].index >= 0) {
    // Only the first of equal names is indexed: lookup finds the first.
    if (slots_[s].hash == h && qv::text::EqualsNoCase(View(items_[slots_[s].index].name), name)) return;
    s = (s + 1) & (slots_.size() - 1);
  }
  slots_[s] = Slot{h, static_cast<std::int32_t>(item)};
}

template <typename Ch>
int TQvRecordT<Ch>::IndexOf(View name) const {
  if (count_ < kIndexFrom || scans_ < kScansBeforeIndex) {
    ++scans_;
    for (std::size_t i = 0; i < count_; ++i)
      if (SameName(View(items_[i].name), name)) return static_cast<int>(i);
    return -1;
  }
  if (indexed_ < count_) UpdateIndex();
  const std::size_t h = qv::text::HashNoCase(name);
  std::size_t s = h & (slots_.size() - 1);
  while (slots_[s].index >= 0) {
    if (slots_[s].hash == h && qv::text::EqualsNoCase(View(items_[slots_[s].index].name), name))
      return slots_[s].index;
    s = (s + 1) & (slots_.size() - 1);
  }
  return -1;
}

template <typename Ch>
auto TQvRecordT<Ch>::GetValueAt(int index) const -> const String& {
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return EmptyText<Ch>();
  return items_[static_cast<std::size_t>(index)].value;
}

template <typename Ch>
auto TQvRecordT<Ch>::GetValue(View name) const -> const String& {
  return GetValueAt(IndexOf(name));
}

template <typename Ch>
auto TQvRecordT<Ch>::TakeValueAt(int index) -> String {
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return String();
  return std::exchange(items_[static_cast<std::size_t>(index)].value, String());
}

template <typename Ch>
void TQvRecordT<Ch>::AppendEscaped(String& out, View text) {
  const std::size_t start = out.size();
  out.resize(start + 2 * text.size() + kOverreach<Ch>);
  Ch* const end = PutEscaped(out.data() + start, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

template <typename Ch>
auto TQvRecordT<Ch>::EscapeText(View text) -> String {
  String out;
  AppendEscaped(out, text);
  return out;
}

template <typename Ch>
void TQvRecordT<Ch>::AppendText(String& out) const {
  // The pieces of an item are written through a pointer into a block on
  // the stack with room for the item's longest form, and the block goes
  // into the text in one append when the next item may not fit: per-piece
  // appends would check and grow the text several times per item, and
  // making room in the text itself would write it twice.
  TextBlock<Ch> block(out);
  Ch* p = block.Room(1);
  *p++ = Ch('{');
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    const View value(item.value);
    const std::size_t room = 2 * item.name.size() + ValueRoom<Ch>(value.size(), length_prefix_mode_) + 5;
    if (length_prefix_mode_ && value.size() > 64 && value.size() <= 0xFFFFFFFFu) {
      // Certainly prefixed (at most four bytes a character): the raw value
      // goes from the item straight into the text.
      p = block.Room(2 * item.name.size() + 14, p);
      p = PutAscii(p, "\r\n");
      p = PutEscaped(p, View(item.name));
      p = PutAscii(p, ": ");
      p = PutPrefix(p, frec_detail::CharCount(value));
      block.Flush(p);
      out.append(value);
      p = block.Room(0);
      if (i + 1 < count_) *p++ = Ch(',');
      continue;
    }
    p = block.Room(room, p);
    if (!p) {
      // Larger than a block: written in the text's own room instead.
      const std::size_t start = out.size();
      out.resize(start + room + kOverreach<Ch>);
      Ch* const end = PutItem(out.data() + start, View(item.name), value, i + 1 < count_, length_prefix_mode_);
      out.resize(static_cast<std::size_t>(end - out.data()));
      p = block.Room(0);
      continue;
    }
    p = PutItem(p, View(item.name), value, i + 1 < count_, length_prefix_mode_);
  }
  p = block.Room(5, p);
  p = PutAscii(p, "\r\n}\r\n");
  block.Flush(p);
}

template <typename Ch>
auto TQvRecordT<Ch>::ToText() const -> String {
  String out;
  AppendText(out);
  return out;
}

template class TQvRecordT<char>;
template class TQvRecordT<char16_t>;

}  // namespace qv::shared

