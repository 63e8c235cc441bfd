/*
 * Builds the text of one record as its entries arrive. Add writes each entry at the end of a
 * single block, in quoted or prefixed form where needed, and notes where its name and value lie.
 * AppendText then only has to wrap the block in braces, while NameAt and ValueAt undo the quoting
 * of one piece. Pieces are offsets, not pointers, so they stay right when Grow moves the block.
 */
#include "client/core/records/frec_written.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "client/core/records/frec_put.h"

namespace {

constexpr std::u16string_view kOpen = u"{\r\n";
constexpr std::u16string_view kBetween = u",\r\n";
constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::u16string_view kClose = u"}\r\n";

}  // namespace

// The copy's block is exactly as large as the text in use, so its next Add has to grow.
CFrecWritten::CFrecWritten(const CFrecWritten& other)
    : units_(other.size_ ? new char16_t[other.size_] : nullptr),
      size_(other.size_),
      capacity_(other.size_),
      entries_(other.entries_) {
  if (size_ != 0) std::memcpy(units_.get(), other.units_.get(), size_ * sizeof(char16_t));
}

CFrecWritten& CFrecWritten::operator=(const CFrecWritten& other) {
  // Copying into a temporary first leaves this object unchanged when memory runs out.
  if (this != &other) *this = CFrecWritten(other);
  return *this;
}

CFrecWritten::CFrecWritten(CFrecWritten&& other) noexcept
    : units_(std::move(other.units_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      entries_(std::move(other.entries_)) {
  other.entries_.clear();
}

CFrecWritten& CFrecWritten::operator=(CFrecWritten&& other) noexcept {
  if (this != &other) {
    units_ = std::move(other.units_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    entries_ = std::move(other.entries_);
    // A vector that was moved from may still hold elements; one left over here would make the next
    // Add begin with a separator.
    other.entries_.clear();
  }
  return *this;
}

// Moves the text to a larger block and returns the position after it; pointers into the old block
// are dead from then on. With 1000 of 1024 units used and 40 wanted, the new block has 2048.
char16_t* CFrecWritten::Grow(std::size_t count) {
  // Doubling: the block settles at the largest record's size and then
  // serves every record without growing.
  const std::size_t capacity = std::max({size_ + count, 2 * capacity_, std::size_t{1024}});
  std::unique_ptr<char16_t[]> units(new char16_t[capacity]);
  if (size_ != 0) std::memcpy(units.get(), units_.get(), size_ * sizeof(char16_t));
  units_ = std::move(units);
  capacity_ = capacity;
  return units_.get() + size_;
}

void CFrecWritten::Add(std::u16string_view name, std::u16string_view value) {
  using namespace qv::core::frec_put;
  // The caller's texts are seldom in the cache: their loads start before
  // the work on the name.
  __builtin_prefetch(value.data());
  if (value.size() > 32) __builtin_prefetch(value.data() + 32);
  if (value.size() > 64) __builtin_prefetch(value.data() + 64);
  char16_t* p = Room(EntryRoom(name, value));
  // Taken after Room, which may have replaced the block.
  char16_t* const base = units_.get();
  if (!entries_.empty()) p = PutRaw(p, kBetween);
  Entry entry;
  char16_t* const name_at = p;
  p = PutName(p, name);
  entry.name = Piece{static_cast<std::size_t>(name_at - base), static_cast<std::size_t>(p - name_at)};
  *p++ = u':';
  char16_t* const value_at = p;
  p = PutValue(p, value);
  entry.value = Piece{static_cast<std::size_t>(value_at - base), static_cast<std::size_t>(p - value_at)};
  entries_.push_back(entry);
  // Only what was written counts, not the room asked for: "id" with "7" asks for 14 units and uses
  // 4, so the next entry's separator starts at 4 and its name at 7.
  size_ = static_cast<std::size_t>(p - base);
}

std::u16string CFrecWritten::TextOf(const Piece& piece, bool may_be_prefixed) const {
  using qv::core::frec_put::kPrefixDigits;
  const std::u16string_view text(units_.get() + piece.at, piece.size);
  // A bare text never begins with a backslash nor holds a double quote.
  if (may_be_prefixed && !text.empty() && text.front() == u'\\') return std::u16string(text.substr(kPrefixDigits + 2));
  if (text.empty() || text.front() != u'"') return std::u16string(text);
  std::u16string out;
  out.reserve(text.size() - 2);
  // Stops before the closing quote. Each backslash is dropped and the unit after it kept, so the
  // six units "a\"b" give the three units a"b.
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == u'\\') ++i;
    out.push_back(text[i]);
  }
  return out;
}

// The index is not checked; it must be below Count().
std::u16string CFrecWritten::NameAt(std::size_t index) const { return TextOf(entries_[index].name, false); }

std::u16string CFrecWritten::ValueAt(std::size_t index) const { return TextOf(entries_[index].value, true); }

void CFrecWritten::AppendText(std::u16string& out) const {
  const std::size_t size = kOpen.size() + size_ + kLineEnd.size() + kClose.size();
  // Geometric growth: record after record goes into one text.
  if (out.capacity() - out.size() < size) out.reserve(std::max(out.size() + size, 2 * out.capacity()));
  out.append(kOpen);
  if (!entries_.empty()) {
    out.append(units_.get(), size_);
    out.append(kLineEnd);
  }
  out.append(kClose);
}
