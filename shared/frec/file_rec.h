#pragma once
// Reader and writer of the record text over a string or a caller's buffer.
//
// Writing: OpenString(""), then per record ClearAttrs, AddAttr per item and
// WriteRecord; finally GetString. Reading: OpenString(text), then
// ReadRecord while it returns true, GetAttr per wanted name. Several
// records may follow one another in one text.
//
// Not synchronised: one thread at a time, lookups included (they may copy
// the items written so far into the record and build its name table).
//
// The reader takes text from the network: it reads only inside its input,
// every step consumes input, and nothing is allocated beyond what the
// input holds (a length prefix is a claim, not a size to reserve).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/frec/file_stream.h"
#include "shared/frec/record.h"
#include "shared/frec/written_record.h"

namespace qv::shared {

template <typename Ch>
class TQvFileRecT {
 public:
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;

  explicit TQvFileRecT(bool length_prefix_mode);
  TQvFileRecT(const TQvFileRecT&) = delete;
  TQvFileRecT& operator=(const TQvFileRecT&) = delete;
  ~TQvFileRecT();

  void OpenString(View text);
  // `zeroFree`: see TQvFileStreamT::OpenBuffer.
  void OpenBuffer(Ch* memory, std::size_t size_in_bytes, bool zeroFree = false);
  const String& GetString() const { return stream_.GetString(); }
  // Frees the token buffer, closes the stream, clears the attributes; the
  // object can be opened again.
  void Close();

  void ClearAttrs() {
    record_.Clear();
    in_place_.clear();
    written_.Clear();
    in_written_form_ = true;
    copied_ = 0;
  }
  // The name is stored lower-cased.
  void AddAttr(View name, View value);
  // The value of the first attribute of that name (any letter case); empty.
  String GetAttr(View name) const;
  int AttrCount() const { return in_written_form_ ? static_cast<int>(written_.Count()) : record_.Count(); }
  const TQvRecordT<Ch>& Record() const {
    CopyWrittenItems();
    return record_;
  }
  // The current record, for a reader that takes values out of it. Items
  // added afterwards go into the record itself.
  TQvRecordT<Ch>& Record();
  // Reading from a caller's buffer (OpenBuffer), values of at least
  // `length` characters that lie whole in the buffer are not copied into
  // the record: their items' values stay empty, and ValueAt gives them
  // where they lie, valid while the buffer is. 0, the default, copies every
  // value.
  void KeepLongValuesInPlace(std::size_t length) { in_place_from_ = length; }
  // The value of the item at `index`: where it lies when it was kept in
  // place, otherwise the item's own; empty outside 0 .. AttrCount()-1.
  View ValueAt(int index) const;
  String RecordText() const;

  // Appends the text of the current attributes; they stay.
  void WriteRecord();
  // Clears the attributes and reads the next record into them; false when
  // only white space is left. A syntax error raises Exception; the items
  // read before it stay, and the stream stays where reading stopped.
  bool ReadRecord();

  void SetLengthPrefixMode(bool on);
  bool LengthPrefixMode() const { return length_prefix_mode_; }
  // The line of the character last read, from 1. Line feeds inside long
  // runs read in one go are counted only when a line number is asked for
  // (an error message, or a caller): a 100 MB value is passed over
  // without a look at its characters.
  int LineNumber() const;

 private:
  Ch Read() {
    const Ch c = stream_.ReadChar();
    if (c == Ch('\n')) ++line_;
    return c;
  }
  void Unread(Ch c) {
    if (c == Ch('\n')) --line_;
    stream_.UnreadChar(c);
  }
  Ch ReadNonWhite();
  void SkipWhite() { Unread(ReadNonWhite()); }
  // Reads one token. The view points into the input or into token_ and is
  // valid until the next read.
  View ReadToken(bool is_value);
  bool ReadLengthPrefixed(View& token);
  View ReadCounted(unsigned long count);
  View ReadQuoted();
  View ReadBare(bool is_value);
  // The character just read, completed to a whole character, as UTF-8 for
  // a message.
  std::string FoundText(Ch c);
  [[noreturn]] void Fail(const char* format, Ch found);
  // A run of the input read in one go: its line feeds are counted at once
  // when it is short, otherwise when LineNumber is next asked for.
  void Passed(View run);

  // A value long enough to be kept in place and lying whole in the
  // caller's buffer (not in token_).
  bool KeptInPlace(View value) const;
  // The name lower-cased into name_, whose memory serves every item.
  void LowerName(View name);
  // Brings record_ up to the items kept in their written form.
  void CopyWrittenItems() const;

  TQvFileStreamT<Ch> stream_;
  // The current items: added ones in their written form (written_) as long
  // as nothing changes them there; record_ holds a copy of them from the
  // first lookup on, or all of them once the record was handed out for
  // changes, was read, or the length-prefix mode changed under them.
  mutable TQvRecordT<Ch> record_;
  TWrittenRecordT<Ch> written_;
  bool in_written_form_ = true;
  mutable std::size_t copied_ = 0;  // items of written_ in record_
  std::size_t in_place_from_ = 0;
  // Items of the current record whose values were kept in place.
  std::vector<std::pair<int, View>> in_place_;
  String token_;
  String name_;
  // Line feeds read before those of the runs still to count.
  mutable int line_ = 1;
  // Long runs passed and not yet counted: offset into the input, length.
  // Offsets, since a string being written to may move its characters.
  mutable std::vector<std::pair<std::size_t, std::size_t>> uncounted_;
  bool length_prefix_mode_;
};

using TQvFileRec = TQvFileRecT<char>;
using TQvFileRecW = TQvFileRecT<char16_t>;

extern template class TQvFileRecT<char>;
extern template class TQvFileRecT<char16_t>;

}  // namespace qv::shared
