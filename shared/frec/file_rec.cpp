/*
 * Reads and writes records of the form {name:value,...} for byte and UTF-16 text. ReadRecord takes
 * tokens from ReadToken, which chooses between the length-prefixed, quoted and bare forms, and
 * stores the items in record_, with large values optionally left in the caller's buffer. AddAttr
 * can instead build the output text in written_ directly; CopyWrittenItems brings those items into
 * record_ once somebody asks for them. A token is a view into the input or into token_, so it must
 * be used or copied before the next one is read.
 */
#include "shared/frec/file_rec.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/utf.h"
#include "shared/frec/messages.h"
#include "shared/frec/scan.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/format.h"
#include "shared/text/utf8_chars.h"

namespace qv::shared {
namespace {

template <typename Ch>
bool IsWhite(Ch c) {
  return c == Ch(' ') || (c >= Ch(9) && c <= Ch(13));
}

// Names may hold blanks; values end at one.
template <typename Ch>
bool IsDelimiter(Ch c, bool is_value) {
  switch (c) {
    case Ch(','):
    case Ch(':'):
    case Ch('{'):
    case Ch('}'):
    case Ch('\r'):
    case Ch('\n'):
    case Ch('\t'):
      return true;
    case Ch(' '):
      return is_value;
    default:
      return false;
  }
}

template <typename Ch>
int HexValue(Ch c) {
  if (c >= Ch('0') && c <= Ch('9')) return c - Ch('0');
  if (c >= Ch('A') && c <= Ch('F')) return c - Ch('A') + 10;
  if (c >= Ch('a') && c <= Ch('f')) return c - Ch('a') + 10;
  return -1;
}

std::string ToUtf8(std::string_view s) { return std::string(s); }
std::string ToUtf8(std::u16string_view s) { return qv::text::Utf16ToUtf8(s); }

}  // namespace

template <typename Ch>
TQvFileRecT<Ch>::TQvFileRecT(bool length_prefix_mode) : length_prefix_mode_(length_prefix_mode) {
  record_.SetLengthPrefixMode(length_prefix_mode);
}

template <typename Ch>
TQvFileRecT<Ch>::~TQvFileRecT() {
  Close();
}

template <typename Ch>
void TQvFileRecT<Ch>::OpenString(View text) {
  stream_.OpenString(text);
  line_ = 1;
  uncounted_.clear();
}

template <typename Ch>
void TQvFileRecT<Ch>::OpenBuffer(Ch* memory, std::size_t size_in_bytes, bool zeroFree) {
  stream_.OpenBuffer(memory, size_in_bytes, zeroFree);
  line_ = 1;
  uncounted_.clear();
}

template <typename Ch>
void TQvFileRecT<Ch>::Close() {
  // Swapping with an empty string gives the memory back; clear() would usually keep the capacity.
  String().swap(token_);
  String().swap(name_);
  stream_.Close();
  record_.Release();
  in_place_.clear();
  uncounted_.clear();
  written_.Release();
  in_written_form_ = true;
  copied_ = 0;
}

template <typename Ch>
int TQvFileRecT<Ch>::LineNumber() const {
  // Each postponed run is counted once and then dropped, so asking again costs nothing. The
  // offsets refer to the text now open, which is why opening and closing empty the list.
  for (const auto& [offset, length] : uncounted_)
    line_ += static_cast<int>(frec_detail::CountLineFeeds(View(stream_.data_ + offset, length)));
  uncounted_.clear();
  return line_;
}

template <typename Ch>
void TQvFileRecT<Ch>::Passed(View run) {
  // Below this a run is counted at once: a short count costs less than
  // remembering it.
  constexpr std::size_t kCountLater = 4096;
  // Long runs are noted as offset and length and counted when a line number is wanted. An offset
  // stays right when WriteRecord moves the string, where a pointer would not.
  if (run.size() < kCountLater)
    line_ += static_cast<int>(frec_detail::CountLineFeeds(run));
  else
    uncounted_.emplace_back(static_cast<std::size_t>(run.data() - stream_.data_), run.size());
}

template <typename Ch>
bool TQvFileRecT<Ch>::KeptInPlace(View value) const {
  // in_place_from_ is the smallest size worth leaving in the buffer, with 0 switching this off. A
  // value put together in token_ lies outside the buffer and has to be copied, because the next
  // token overwrites it.
  if (in_place_from_ == 0 || value.size() < in_place_from_ || stream_.mode_ != TQvFileStreamT<Ch>::Mode::kBuffer)
    return false;
  // Compared as integers, since ordering pointers into unrelated memory is not defined.
  const auto begin = reinterpret_cast<std::uintptr_t>(stream_.data_);
  const auto at = reinterpret_cast<std::uintptr_t>(value.data());
  return at >= begin && at + value.size() * sizeof(Ch) <= begin + stream_.size_ * sizeof(Ch);
}

template <typename Ch>
void TQvFileRecT<Ch>::CopyWrittenItems() const {
  if (!in_written_form_) return;
  // copied_ remembers how far earlier calls came, so repeated look-ups add just the items written
  // since.
  for (; copied_ < written_.Count(); ++copied_) record_.Add(written_.NameAt(copied_), written_.ValueAt(copied_));
}

template <typename Ch>
TQvRecordT<Ch>& TQvFileRecT<Ch>::Record() {
  // Has to come before the flag changes, because CopyWrittenItems does nothing once the written
  // form is left. The caller may alter the record it gets, and the written text would no longer
  // match, so that text is dropped.
  CopyWrittenItems();
  in_written_form_ = false;
  written_.Clear();
  copied_ = 0;
  return record_;
}

template <typename Ch>
auto TQvFileRecT<Ch>::RecordText() const -> String {
  return in_written_form_ ? written_.ToText() : record_.ToText();
}

template <typename Ch>
auto TQvFileRecT<Ch>::ValueAt(int index) const -> View {
  CopyWrittenItems();
  // For a value kept in place record_ holds an empty placeholder at the same index, so this list
  // is asked first.
  for (const auto& [at, value] : in_place_)
    if (at == index) return value;
  return record_.GetValueAt(index);
}

template <typename Ch>
void TQvFileRecT<Ch>::SetLengthPrefixMode(bool on) {
  // Items already written in the other mode are written anew from the
  // record.
  if (on != length_prefix_mode_ && in_written_form_ && written_.Count() != 0) Record();
  length_prefix_mode_ = on;
  record_.SetLengthPrefixMode(on);
}

template <typename Ch>
void TQvFileRecT<Ch>::LowerName(View name) {
  name_.assign(name);
  // The fallback starts again from the name as given, not from the copy that the ASCII pass worked
  // on.
  if (!frec_detail::LowerAscii(name_.data(), name_.size())) name_ = LowerCaseDBCS(name);
}

template <typename Ch>
void TQvFileRecT<Ch>::AddAttr(View name, View value) {
  // In the written form the item goes straight into the text and reaches record_ later, if at all.
  if (in_written_form_) {
    written_.Add(name, value, length_prefix_mode_);
    return;
  }
  // Lower-cased in the item's own copy: no copy in between.
  String& stored = record_.Add(name, value).name;
  if (!frec_detail::LowerAscii(stored.data(), stored.size())) stored = LowerCaseDBCS(name);
}

template <typename Ch>
auto TQvFileRecT<Ch>::GetAttr(View name) const -> String {
  CopyWrittenItems();
  return record_.GetValue(LowerCaseDBCS(name));
}

template <typename Ch>
void TQvFileRecT<Ch>::WriteRecord() {
  if (stream_.mode_ == TQvFileStreamT<Ch>::Mode::kString) {
    // Straight into the text, without an intermediate copy.
    if (in_written_form_)
      written_.AppendText(stream_.text_);
    else
      record_.AppendText(stream_.text_);
    // Appending may move the string to new memory, so the stream's pointer and size must be taken
    // anew before anything reads through them.
    stream_.data_ = stream_.text_.data();
    stream_.size_ = stream_.text_.size();
    return;
  }
  stream_.WriteString(RecordText());
}

template <typename Ch>
Ch TQvFileRecT<Ch>::ReadNonWhite() {
  Ch c;
  do {
    // The 0 that marks the end of input is not white, so the loop stops there.
    c = Read();
  } while (IsWhite(c));
  return c;
}

// Completes the character that begins with c, so that an error text never shows half of one. What
// does not belong to it is given back; the end of input gives an empty text.
template <typename Ch>
std::string TQvFileRecT<Ch>::FoundText(Ch c) {
  if (c == Ch(0)) return std::string();
  String whole(1, c);
  if constexpr (sizeof(Ch) == 1) {
    const std::size_t want = Utf8LeadLength(static_cast<unsigned char>(c));
    while (whole.size() < want) {
      const Ch next = Read();
      if (!IsUtf8Continuation(static_cast<unsigned char>(next))) {
        Unread(next);
        break;
      }
      whole.push_back(next);
    }
  } else {
    if (c >= 0xD800 && c <= 0xDBFF) {
      const Ch next = Read();
      if (next >= 0xDC00 && next <= 0xDFFF)
        whole.push_back(next);
      else
        Unread(next);
    }
  }
  return ToUtf8(whole);
}

template <typename Ch>
void TQvFileRecT<Ch>::Fail(const char* format, Ch found) {
  const std::string text = FoundText(found);
  throw Exception(FormatText(frec_detail::TranslateMessage<Ch>(format), {LineNumber(), text}));
}

// False means that the input ended before a record began; malformed text throws instead. "{}"
// gives true without items, while "{a:1,}" fails with the empty attribute error, because a name
// must follow each comma.
template <typename Ch>
bool TQvFileRecT<Ch>::ReadRecord() {
  ClearAttrs();
  in_written_form_ = false;
  Ch c = ReadNonWhite();
  if (c == Ch(0)) return false;
  if (c != Ch('{')) Fail("Syntax error in line #%d: \"{\" expected but \"%s\" found", c);
  c = ReadNonWhite();
  if (c == Ch('}')) return true;
  Unread(c);
  for (;;) {
    const View name_token = ReadToken(false);
    if (name_token.empty())
      throw Exception(FormatText(frec_detail::TranslateMessage<Ch>("Syntax error in line #%d: Empty attribute"),
                                 {LineNumber()}));
    // The name is copied before the value is read: a quoted name lives in token_, which a quoted
    // value would overwrite.
    LowerName(name_token);
    c = ReadNonWhite();
    if (c != Ch(':')) Fail("Syntax error in line #%d: \":\" expected but \"%s\" found", c);
    const View value = ReadToken(true);
    if (KeptInPlace(value)) {
      // Count() is taken before the Add below and is therefore the index the new item will get;
      // swapping the two lines would tie the value to the wrong item.
      in_place_.emplace_back(record_.Count(), value);
      record_.Add(View(name_), View());
    } else {
      record_.Add(View(name_), value);
    }
    c = ReadNonWhite();
    if (c == Ch(',')) continue;
    if (c == Ch('}')) return true;
    const std::string message =
        frec_detail::TranslateMessage<Ch>("Syntax error in line #%d: ") +
        frec_detail::TranslateMessage<Ch>("\"}\" or \",\" expected, but \"%s\" found");
    const std::string text = FoundText(c);
    throw Exception(FormatText(message, {LineNumber(), text}));
  }
}

template <typename Ch>
auto TQvFileRecT<Ch>::ReadToken(bool is_value) -> View {
  SkipWhite();
  View token;
  // Tried first, because the prefix tells the length and the value may then hold quotes, commas or
  // braces as they are.
  if (length_prefix_mode_ && ReadLengthPrefixed(token)) return token;
  const Ch c = Read();
  if (c == Ch('"')) return ReadQuoted();
  Unread(c);
  return ReadBare(is_value);
}

template <typename Ch>
bool TQvFileRecT<Ch>::ReadLengthPrefixed(View& token) {
  const Ch first = Read();
  if (first != Ch('\\')) {
    Unread(first);
    return false;
  }
  // Room for eight hex digits and the closing backslash. "\0000001F\" announces 31 characters.
  Ch read[9];
  int n = 0;
  unsigned long count = 0;
  bool ok = true;
  for (; n < 8; ++n) {
    read[n] = Read();
    const int digit = HexValue(read[n]);
    if (digit < 0) {
      // The character that is no digit is counted as well, so that the loop below gives it back
      // with the rest.
      ++n;
      ok = false;
      break;
    }
    count = count * 16 + static_cast<unsigned long>(digit);
  }
  if (ok) {
    read[n] = Read();
    ++n;
    ok = read[n - 1] == Ch('\\');
  }
  if (!ok) {
    // Not a prefix after all: the whole text, backslash included, is read
    // again as an ordinary token, so no character is lost.
    while (n > 0) Unread(read[--n]);
    Unread(first);
    return false;
  }
  // An empty value gives no token: reading goes on with what follows.
  if (count == 0) return false;
  token = ReadCounted(count);
  return true;
}

// The count is in characters, not bytes, in the byte build. Input that ends too early gives a
// shorter value and no error.
template <typename Ch>
auto TQvFileRecT<Ch>::ReadCounted(unsigned long count) -> View {
  if (!stream_.CanScan()) {
    // Character by character; only reached when characters were given back
    // out of order, which the reader itself never does.
    token_.clear();
    for (unsigned long k = 0; k < count; ++k) {
      const Ch c = Read();
      if (c == Ch(0)) {
        Unread(c);
        break;
      }
      token_.push_back(c);
      if constexpr (sizeof(Ch) == 1) {
        const std::size_t want = Utf8LeadLength(static_cast<unsigned char>(c));
        for (std::size_t j = 1; j < want; ++j) {
          const Ch next = Read();
          if (!IsUtf8Continuation(static_cast<unsigned char>(next))) {
            Unread(next);
            break;
          }
          token_.push_back(next);
        }
      }
    }
    return token_;
  }
  const View rest = stream_.Remaining();
  std::size_t end;
  if constexpr (sizeof(Ch) == 1) {
    // Most values are ASCII: then characters are bytes.
    const std::size_t probe = std::min<std::size_t>(count, rest.size());
    if (frec_detail::IsAscii(rest.substr(0, probe))) {
      end = probe;
    } else {
      // Steps over whole characters: a count of 3 on "aéb" covers 1 + 2 + 1 = 4 bytes.
      end = 0;
      for (unsigned long k = 0; k < count && end < rest.size(); ++k)
        end += static_cast<unsigned char>(rest[end]) < 0x80 ? 1 : Utf8CharLengthAt(rest, end);
    }
  } else {
    end = std::min<std::size_t>(count, rest.size());
  }
  // A 0 character ends the value early; it stays as the end of input. A
  // buffer known to hold none is not searched: for a 100 MB answer the
  // search was a pass over all of it after the answer had arrived.
  if (!stream_.ZeroFree()) end = frec_detail::FindZero(rest.substr(0, end));
  const View value = rest.substr(0, end);
  // Skip passes the run without reading it character by character, so its line feeds are reported
  // here.
  Passed(value);
  stream_.Skip(end);
  return value;
}

// ReadToken has already taken the opening quote. The result is always in token_, since escapes and
// joined parts need not match a single run of the input.
template <typename Ch>
auto TQvFileRecT<Ch>::ReadQuoted() -> View {
  token_.clear();
  for (;;) {
    if (stream_.CanScan()) {
      // Ordinary characters in one run.
      const View rest = stream_.Remaining();
      const View run = rest.substr(0, frec_detail::FindSpecial<true>(rest));
      const std::size_t n = run.size();
      Passed(run);
      token_.append(run);
      stream_.Skip(n);
    }
    Ch c = Read();
    if (c == Ch(0))
      throw Exception(frec_detail::TranslateMessage<Ch>("Error reading from stream: Unterminated string."));
    if (c == Ch('\\')) {
      const Ch next = Read();
      if (next == Ch(0))
        throw Exception(frec_detail::TranslateMessage<Ch>("Error reading from stream: Unterminated string."));
      // A backslash disappears only before another backslash or a quote; \n stays as two
      // characters.
      if (next != Ch('\\') && next != Ch('"')) token_.push_back(c);
      token_.push_back(next);
      continue;
    }
    if (c != Ch('"')) {
      token_.push_back(c);
      continue;
    }
    // A quoted part that follows, after white space only, continues the
    // same value.
    c = ReadNonWhite();
    // "ab" "cd" reads as abcd. Any other character after the white space ends the value and is
    // given back, so ReadRecord can check it.
    if (c != Ch('"')) {
      Unread(c);
      return token_;
    }
  }
}

template <typename Ch>
auto TQvFileRecT<Ch>::ReadBare(bool is_value) -> View {
  if (stream_.CanScan()) {
    // No escapes and no line feeds: the token is a run of the input.
    const View rest = stream_.Remaining();
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != Ch(0) && !IsDelimiter(rest[n], is_value)) ++n;
    // The delimiter stays unread for the caller. Blanks before a colon remain in a bare name: {a
    // :1} names the item "a ".
    stream_.Skip(n);
    return rest.substr(0, n);
  }
  token_.clear();
  for (;;) {
    const Ch c = Read();
    if (c == Ch(0) || IsDelimiter(c, is_value)) {
      Unread(c);
      return token_;
    }
    token_.push_back(c);
  }
}

// The member templates are defined in this source, so other sources can link against just the two
// character types instantiated here.
template class TQvFileRecT<char>;
template class TQvFileRecT<char16_t>;

}  // namespace qv::shared
