// The record text: writing the entries of one record, reading the next
// record at the cursor.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "client/core/records/frec.h"
#include "client/core/records/frec_put.h"
#include "client/core/text/wide_space.h"

namespace {

using qv::core::frec_put::EndsBareToken;
using qv::core::frec_put::EntryRoom;
using qv::core::frec_put::kPrefixDigits;
using qv::core::frec_put::PutName;
using qv::core::frec_put::PutRaw;
using qv::core::frec_put::PutValue;

constexpr int kEnd = -1;

// The read side: a cursor over the text. Taking at the end yields kEnd
// and leaves the cursor where it is.
class Reader {
 public:
  Reader(std::u16string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  std::size_t Pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  int Peek() const { return AtEnd() ? kEnd : text_[pos_]; }
  int Take() { return AtEnd() ? kEnd : text_[pos_++]; }
  void SkipSpace() {
    while (pos_ < text_.size() && qv::core::IsWideSpace(text_[pos_])) ++pos_;
  }

  void ReadToken(CBstr& out) {
    SkipSpace();
    const int c = Take();
    if (c == u'"') {
      ReadQuoted(out);
    } else if (c == u'\\') {
      if (!ReadLengthPrefixed(out)) {
        pos_ -= 1;  // the backslash starts a bare token
        ReadBare(out);
      }
    } else {
      if (c != kEnd) pos_ -= 1;
      ReadBare(out);
    }
  }

 private:
  void ReadBare(CBstr& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !EndsBareToken(text_[pos_])) ++pos_;
    out = text_.substr(start, pos_ - start);
  }

  // After the opening quote. Adjacent quoted parts join; a token without
  // its closing quote reads as the empty text.
  void ReadQuoted(CBstr& out) {
    std::u16string value;
    for (;;) {
      const int c = Take();
      if (c == kEnd) {
        out = std::u16string_view();
        return;
      }
      if (c == u'\\') {
        const int next = Take();
        if (next == u'\\' || next == u'"') {
          value += static_cast<char16_t>(next);
          continue;
        }
        value += u'\\';
        if (next == kEnd) continue;  // ends the loop as unterminated
        value += static_cast<char16_t>(next);
        continue;
      }
      if (c == u'"') {
        SkipSpace();
        if (Peek() == u'"') {
          Take();
          continue;
        }
        out = std::move(value);
        return;
      }
      value += static_cast<char16_t>(c);
    }
  }

  // After the backslash: 8 characters read as one hexadecimal number the
  // way the standard conversion reads them (white space, a sign and "0x"
  // allowed, every character used), then a backslash. The count must be
  // positive and below the conversion's overflow value. False leaves the
  // cursor anywhere; the caller rewinds.
  bool ReadLengthPrefixed(CBstr& out) {
    if (text_.size() - pos_ < kPrefixDigits + 1) return false;
    const std::u16string_view digits = text_.substr(pos_, kPrefixDigits);
    if (text_[pos_ + kPrefixDigits] != u'\\') return false;
    const std::int64_t count = ParseCount(digits);
    if (count <= 0) return false;
    pos_ += kPrefixDigits + 1;
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(count), text_.size() - pos_);
    out = text_.substr(pos_, take);
    pos_ += take;
    return true;
  }

  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // The count, or 0 when the digits are not one whole number in range.
  // A negative count is refused too: there is no text of negative length.
  static std::int64_t ParseCount(std::u16string_view s) {
    std::size_t i = 0;
    while (i < s.size() && qv::core::IsWideSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    if (i + 2 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') && HexDigit(s[i + 2]) >= 0) {
      i += 2;
    }
    if (i == s.size()) return 0;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) return 0;
      value = value * 16 + d;
    }
    // 0x7FFFFFFF and above are what the conversion answers on overflow.
    if (negative || value >= 0x7FFFFFFF) return 0;
    return value;
  }

  std::u16string_view text_;
  std::size_t pos_;
};

}  // namespace

void CFrec::AppendRecordText(std::u16string& out) const {
  std::size_t room = 6;
  for (std::size_t i = 0; i < count_; ++i) room += EntryRoom(entries_[i].name.View(), entries_[i].value.View());
  // Geometric growth: EndRecord appends record after record to one text.
  if (out.capacity() < out.size() + room) out.reserve(std::max(out.size() + room, out.capacity() * 2));
  // Entries are written through a pointer into a block on the stack with
  // room for their longest form, and the block goes into the text in one
  // append when the next entry may not fit: per-piece appends would check
  // the text's room several times per entry, and making room in the text
  // itself would write it twice. An entry larger than the block is
  // written in room made in the text.
  constexpr std::size_t kBlock = 2048;
  char16_t block[kBlock];
  char16_t* p = PutRaw(block, u"{\r\n");
  const auto flush = [&] {
    out.append(block, static_cast<std::size_t>(p - block));
    p = block;
  };
  for (std::size_t i = 0; i < count_; ++i) {
    const std::u16string_view name = entries_[i].name.View();
    const std::u16string_view value = entries_[i].value.View();
    const std::size_t entryRoom = EntryRoom(name, value);
    if (entryRoom > static_cast<std::size_t>(block + kBlock - p)) flush();
    char16_t* q = p;
    if (entryRoom > kBlock) {
      const std::size_t start = out.size();
      out.resize(start + entryRoom);
      q = out.data() + start;
    }
    q = PutName(q, name);
    *q++ = u':';
    q = PutValue(q, value);
    q = PutRaw(q, i + 1 < count_ ? std::u16string_view(u",\r\n") : std::u16string_view(u"\r\n"));
    if (entryRoom > kBlock)
      out.resize(static_cast<std::size_t>(q - out.data()));
    else
      p = q;
  }
  if (static_cast<std::size_t>(block + kBlock - p) < 3) flush();
  p = PutRaw(p, u"}\r\n");
  flush();
}

CBstr CFrec::WriteText() const {
  std::u16string out;
  if (inWrittenForm_)
    written_.AppendText(out);
  else
    AppendRecordText(out);
  return CBstr(std::move(out));
}

void CFrec::EndRecord() {
  if (inWrittenForm_)
    written_.AppendText(text_);
  else
    AppendRecordText(text_);
  ClearEntries();
}

int CFrec::ReadRecord() {
  ClearEntries();
  inWrittenForm_ = false;
  Reader in(text_, cursor_);
  struct SaveCursor {
    std::size_t& cursor;
    Reader& in;
    ~SaveCursor() { cursor = in.Pos(); }
  } save{cursor_, in};

  in.SkipSpace();
  if (in.AtEnd()) return 0;
  if (in.Take() != u'{') return 0;
  in.SkipSpace();
  if (in.Peek() == u'}') {
    in.Take();
    return 1;
  }
  for (;;) {
    Entry& entry = NextSlot();
    in.ReadToken(entry.name);
    in.SkipSpace();
    if (in.Take() != u':') return -1;
    in.ReadToken(entry.value);
    ++count_;
    in.SkipSpace();
    const int c = in.Take();
    if (c == u'}') return 1;
    if (c != u',') return -1;
  }
}
