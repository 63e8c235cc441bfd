#pragma once
// The entries of a record being built, kept in the form they take in the
// record text. A record is mostly built, written and dropped: each name
// and value is copied once, straight into its written form, in one block
// that serves record after record, and ending the record is then one copy
// of that block. A name or value is read back out of the written form
// when someone asks for it. Not synchronised: one thread at a time.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFrecWritten {
 public:
  CFrecWritten() = default;
  CFrecWritten(const CFrecWritten& other);
  CFrecWritten& operator=(const CFrecWritten& other);
  // The one moved from is left empty, ready for use.
  CFrecWritten(CFrecWritten&& other) noexcept;
  CFrecWritten& operator=(CFrecWritten&& other) noexcept;

  // Empties the record; its memory stays for the next one.
  void Clear() {
    size_ = 0;
    entries_.clear();
  }
  // Appends the entry as the record writes it.
  void Add(std::u16string_view name, std::u16string_view value);

  std::size_t Count() const { return entries_.size(); }
  std::u16string NameAt(std::size_t index) const;
  std::u16string ValueAt(std::size_t index) const;

  // Appends "{" CR LF, the entries, CR LF "}" CR LF (the CR LF before "}"
  // only after an entry).
  void AppendText(std::u16string& out) const;

 private:
  // Where a name or value lies in the written form: bare, quoted (with
  // escapes) or, for a value, behind its length prefix.
  struct Piece {
    std::size_t at;
    std::size_t size;
  };
  struct Entry {
    Piece name;
    Piece value;
  };

  char16_t* Room(std::size_t count) { return capacity_ - size_ >= count ? units_.get() + size_ : Grow(count); }
  char16_t* Grow(std::size_t count);
  std::u16string TextOf(const Piece& piece, bool may_be_prefixed) const;

  std::unique_ptr<char16_t[]> units_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Entry> entries_;
};
