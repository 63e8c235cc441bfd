#include "shared/frec/record.h"

#include "platform/text/case.h"
#include "shared/frec/char_count.h"

namespace qv::shared {
namespace {

template <typename Ch>
const std::basic_string<Ch>& EmptyText() {
  static const std::basic_string<Ch> empty;
  return empty;
}

template <typename Ch>
void AppendAscii(std::basic_string<Ch>& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<Ch>(*text));
}

}  // namespace

template <typename Ch>
void TQvRecordT<Ch>::Add(View name, View value) {
  Add(String(name), String(value));
}

template <typename Ch>
void TQvRecordT<Ch>::Add(String&& name, String&& value) {
  items_.push_back(Item{std::move(name), std::move(value)});
  if (items_.size() == kIndexFrom)
    RebuildIndex();
  else if (items_.size() > kIndexFrom)
    IndexItem(items_.size() - 1);
}

template <typename Ch>
void TQvRecordT<Ch>::Clear() {
  items_.clear();
  slots_.clear();
}

template <typename Ch>
void TQvRecordT<Ch>::RebuildIndex() {
  std::size_t capacity = 16;
  while (capacity < items_.size() * 2) capacity *= 2;
  slots_.assign(capacity, Slot{0, -1});
  for (std::size_t i = 0; i < items_.size(); ++i) InsertSlot(i);
}

template <typename Ch>
void TQvRecordT<Ch>::IndexItem(std::size_t item) {
  // Keep the load at or under one half so probes stay short.
  if ((item + 1) * 2 > slots_.size()) {
    std::size_t capacity = slots_.size() * 2;
    while (capacity < (item + 1) * 2) capacity *= 2;
    slots_.assign(capacity, Slot{0, -1});
    for (std::size_t i = 0; i < item; ++i) InsertSlot(i);
  }
  InsertSlot(item);
}

template <typename Ch>
void TQvRecordT<Ch>::InsertSlot(std::size_t item) {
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
  if (slots_.empty()) {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (qv::text::EqualsNoCase(View(items_[i].name), name)) return static_cast<int>(i);
    return -1;
  }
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
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return EmptyText<Ch>();
  return items_[static_cast<std::size_t>(index)].value;
}

template <typename Ch>
auto TQvRecordT<Ch>::GetValue(View name) const -> const String& {
  return GetValueAt(IndexOf(name));
}

template <typename Ch>
void TQvRecordT<Ch>::AppendEscaped(String& out, View text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A UTF-8 continuation byte is never a backslash or a quote, so a byte
    // scan keeps multi-byte characters whole.
    if (text[i] == Ch('\\') || text[i] == Ch('"')) {
      out.append(text.substr(from, i - from));
      out.push_back(Ch('\\'));
      from = i;
    }
  }
  out.append(text.substr(from));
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
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    AppendAscii(out, "\r\n");
    AppendEscaped(out, item.name);
    AppendAscii(out, ": ");
    const View value(item.value);
    // A text of at most 16 code units has at most 16 characters.
    const std::size_t count = (length_prefix_mode_ && value.size() > 16) ? frec_detail::CharCount(value) : 0;
    // Eight digits cannot give a larger count; such a value goes quoted.
    if (count > 16 && count <= 0xFFFFFFFFu) {
      out.push_back(Ch('\\'));
      for (int shift = 28; shift >= 0; shift -= 4) out.push_back(static_cast<Ch>(kHex[(count >> shift) & 0xF]));
      out.push_back(Ch('\\'));
      out.append(value);
    } else {
      out.push_back(Ch('"'));
      AppendEscaped(out, value);
      out.push_back(Ch('"'));
    }
    if (i + 1 < items_.size()) out.push_back(Ch(','));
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

