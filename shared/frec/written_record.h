#pragma once
// The items of a record being written, kept in the form they take in the
// record text. Each name and value is copied once, straight into its
// written form, in one block of memory that serves record after record;
// writing the record is then one copy of that block. A writer mostly adds
// items and writes them, so the items are not kept a second time as
// separate strings: a name or value is read back out of the written form
// on request. Not synchronised: one thread at a time.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shared {

template <typename Ch>
class TWrittenRecordT {
 public:
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;

  TWrittenRecordT() = default;
  TWrittenRecordT(const TWrittenRecordT&) = delete;
  TWrittenRecordT& operator=(const TWrittenRecordT&) = delete;

  // Empties the record; its memory stays for the next one.
  void Clear() {
    size_ = 0;
    items_.clear();
  }
  // Empties the record and frees its memory.
  void Release();

  // Appends the item with its name lower-cased, written as the record's
  // writer writes it in that mode (TQvRecordT::AppendText).
  void Add(View name, View value, bool length_prefix_mode) {
    if (!AddLowered(name, value, length_prefix_mode, true)) AddNonAscii(name, value, length_prefix_mode);
  }

  std::size_t Count() const { return items_.size(); }
  // The name as stored (lower-cased) and the value as given, of the item
  // at `index` (below Count()).
  String NameAt(std::size_t index) const;
  String ValueAt(std::size_t index) const;

  // Appends "{", the items, CR LF "}" CR LF.
  void AppendText(String& out) const;
  String ToText() const;

 private:
  // Where a name or value lies in the written form; escaped when a
  // backslash was put before some of its characters.
  struct Piece {
    std::size_t at;
    std::size_t size;
    bool escaped;
  };
  struct Item {
    Piece name;
    Piece value;
  };

  // Writes the item with `name` as it is given, lower-casing ASCII letters
  // on the way; false, with nothing added, when the name holds other
  // characters.
  bool AddLowered(View name, View value, bool length_prefix_mode, bool lower);
  // A name with characters outside ASCII, lower-cased by the platform's
  // rule first.
  void AddNonAscii(View name, View value, bool length_prefix_mode);
  // Room for `count` more units after size_.
  Ch* Room(std::size_t count) { return capacity_ - size_ >= count ? units_.get() + size_ : Grow(count); }
  Ch* Grow(std::size_t count);
  String TextOf(const Piece& piece) const;

  std::unique_ptr<Ch[]> units_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Item> items_;
};

using TWrittenRecord = TWrittenRecordT<char>;
using TWrittenRecordW = TWrittenRecordT<char16_t>;

extern template class TWrittenRecordT<char>;
extern template class TWrittenRecordT<char16_t>;

}  // namespace qv::shared
