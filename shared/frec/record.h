#pragma once
// One record of the record text: an ordered list of name/value items with
// lookup by name without regard to case (the first of equal names wins),
// and the writer of the record text. Not synchronised: one thread at a
// time, lookups included (they build the name table).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shared {

template <typename Ch>
struct TRecItemT {
  std::basic_string<Ch> name;
  std::basic_string<Ch> value;
};

template <typename Ch>
class TQvRecordT {
 public:
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;
  using Item = TRecItemT<Ch>;

  // Appends as given: no lower-casing, no replacement of an equal name.
  // The new item's name may still be changed in place until the next
  // lookup.
  Item& Add(View name, View value);
  void Add(String&& name, String&& value);
  // Empties the record; the memory of its items stays for the next one, as
  // a reader or writer fills record after record.
  void Clear();
  // Empties the record and frees its memory.
  void Release();

  int Count() const { return static_cast<int>(count_); }
  const Item& ItemAt(int index) const { return items_[static_cast<std::size_t>(index)]; }
  // Index of the first item whose name matches without regard to case; -1.
  int IndexOf(View name) const;
  // Empty outside 0 .. Count()-1.
  const String& GetValueAt(int index) const;
  const String& GetValue(View name) const;
  // Moves the value at `index` out (a large value is handed on, not
  // copied); the item keeps its name and an empty value. Empty outside
  // 0 .. Count()-1.
  String TakeValueAt(int index);

  bool LengthPrefixMode() const { return length_prefix_mode_; }
  void SetLengthPrefixMode(bool on) { length_prefix_mode_ = on; }

  // "{", then per item CR LF, the escaped name, ": " and the value, items
  // separated by ","; then CR LF "}" CR LF. With the length-prefix mode on,
  // a value of more than 16 characters is written as a backslash, its
  // character count in 8 upper-case hexadecimal digits, a backslash and the
  // raw value; every other value is quoted and escaped.
  String ToText() const;
  void AppendText(String& out) const;
  // Every backslash and double quote preceded by a backslash.
  static String EscapeText(View text);
  static void AppendEscaped(String& out, View text);

 private:
  // Records with many items are looked up through an open-addressing table
  // of (hash, item index); small ones by a scan, which is faster there. The
  // table is built at the first lookups that need it, not as items are
  // added: most records are only written, or read for a name or two, and
  // then a scan costs less than hashing every name.
  static constexpr std::size_t kIndexFrom = 9;
  static constexpr int kScansBeforeIndex = 2;
  struct Slot {
    std::size_t hash;
    std::int32_t index;  // -1: empty
  };
  // Brings the table up to every item.
  void UpdateIndex() const;
  void InsertSlot(std::size_t item) const;

  std::vector<Item> items_;  // items_.size() is the most a record held
  std::size_t count_ = 0;
  mutable std::vector<Slot> slots_;
  mutable std::size_t indexed_ = 0;  // items in slots_
  mutable int scans_ = 0;            // lookups by scan since the last Clear
  bool length_prefix_mode_ = true;
};

using TQvRecord = TQvRecordT<char>;
using TQvRecordW = TQvRecordT<char16_t>;

extern template class TQvRecordT<char>;
extern template class TQvRecordT<char16_t>;

}  // namespace qv::shared
