#include "shared/frec/record.h"

#include "platform/text/case.h"
#include "shared/frec/char_count.h"
#include "shared/frec/scan.h"

namespace qv::shared {
namespace {

template <typename Ch>
const std::basic_string<Ch>& EmptyText() {
  static const std::basic_string<Ch> empty;
  return empty;
}

// A short ASCII text appended in one go.
template <typename Ch, std::size_t N>
void AppendAscii(std::basic_string<Ch>& out, const char (&text)[N]) {
  Ch units[N - 1];
  for (std::size_t i = 0; i + 1 < N; ++i) units[i] = static_cast<Ch>(text[i]);
  out.append(units, N - 1);
}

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
void TQvRecordT<Ch>::Add(View name, View value) {
  if (count_ < items_.size()) {
    // The strings of an earlier record keep their memory for this one.
    items_[count_].name.assign(name);
    items_[count_].value.assign(value);
  } else {
    items_.push_back(Item{String(name), String(value)});
  }
  ++count_;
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
void TQvRecordT<Ch>::AppendEscaped(String& out, View text) {
  // A UTF-8 continuation byte is never a backslash or a quote, so a byte
  // scan keeps multi-byte characters whole.
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = from + frec_detail::FindSpecial<false>(text.substr(from));
    out.append(text.substr(from, at - from));
    if (at == text.size()) return;
    const Ch escaped[2] = {Ch('\\'), text[at]};
    out.append(escaped, 2);
    from = at + 1;
  }
}

template <typename Ch>
auto TQvRecordT<Ch>::EscapeText(View text) -> String {
  String out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

template <typename Ch>
void TQvRecordT<Ch>::AppendText(String& out) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back(Ch('{'));
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    AppendAscii(out, "\r\n");
    AppendEscaped(out, item.name);
    AppendAscii(out, ": ");
    const View value(item.value);
    // A text of at most 16 code units has at most 16 characters.
    const std::size_t count = (length_prefix_mode_ && value.size() > 16) ? frec_detail::CharCount(value) : 0;
    // Eight digits cannot give a larger count; such a value goes quoted.
    if (count > 16 && count <= 0xFFFFFFFFu) {
      Ch prefix[10];
      prefix[0] = prefix[9] = Ch('\\');
      for (int digit = 0; digit < 8; ++digit) prefix[1 + digit] = static_cast<Ch>(kHex[(count >> (28 - 4 * digit)) & 0xF]);
      out.append(prefix, 10);
      out.append(value);
    } else {
      out.push_back(Ch('"'));
      AppendEscaped(out, value);
      out.push_back(Ch('"'));
    }
    if (i + 1 < count_) out.push_back(Ch(','));
  }
  AppendAscii(out, "\r\n}\r\n");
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

