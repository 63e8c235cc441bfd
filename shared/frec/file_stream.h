#pragma once
// The character source and sink under the record reader and writer: a
// string (read from its start, written at its end) or a caller's memory
// buffer. Characters are bytes of UTF-8 text or UTF-16 units.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::shared {

template <typename Ch>
class TQvFileRecT;

template <typename Ch>
class TQvFileStreamT {
 public:
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;

  TQvFileStreamT() = default;
  TQvFileStreamT(const TQvFileStreamT&) = delete;
  TQvFileStreamT& operator=(const TQvFileStreamT&) = delete;

  void OpenString(View text);
  // Reads the caller's memory up to its size (given in bytes) or its first
  // 0 character; writes go into it (WriteString). `zeroFree`: the caller
  // knows the memory holds no 0 character (it wrote it), so a long value
  // is not searched for one.
  void OpenBuffer(Ch* memory, std::size_t size_in_bytes, bool zeroFree = false);
  void Close();
  bool IsOpen() const { return mode_ != Mode::kNone; }

  // The text of string mode, including all that was written.
  const String& GetString() const;
  // String mode appends. Buffer mode writes the text and a 0 terminator at
  // the reading position and moves that position behind the text.
  void WriteString(View text);

  // The next character, 0 at the end of input. A 0 character is the end
  // of input wherever it stands: reading stays on it, so nothing behind it
  // is ever read and a write into a buffer continues the text there.
  Ch ReadChar() {
    if (!pushed_.empty()) {
      const Ch c = pushed_.back();
      pushed_.pop_back();
      return c;
    }
    if (pos_ < size_) {
      const Ch c = data_[pos_];
      if (c != Ch(0)) ++pos_;
      return c;
    }
    if (mode_ == Mode::kNone) ThrowNotOpenForReading();
    return Ch(0);
  }
  // Gives back the character just read. Any number of characters can be
  // given back in reverse order of reading, across what the original
  // implementation called block borders.
  void UnreadChar(Ch c) {
    if (pushed_.empty() && pos_ > 0 && data_[pos_ - 1] == c)
      --pos_;
    else
      UnreadOther(c);
  }
  bool Eof() const;

 private:
  friend class TQvFileRecT<Ch>;
  enum class Mode { kNone, kBuffer, kString };

  [[noreturn]] void ThrowNotOpenForReading() const;
  void UnreadOther(Ch c);
  // The characters not yet read, for the reader's bulk paths; valid while
  // nothing was given back out of order.
  bool CanScan() const { return pushed_.empty(); }
  View Remaining() const { return View(data_ + pos_, size_ - pos_); }
  // No 0 character stands before the end of the characters not yet read.
  bool ZeroFree() const { return zeroFree_; }
  void Skip(std::size_t n) { pos_ += n; }

  Mode mode_ = Mode::kNone;
  String text_;
  Ch* buffer_ = nullptr;
  const Ch* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool zeroFree_ = false;
  // Characters given back that differ from the source at that place.
  String pushed_;
};

using TQvFileStream = TQvFileStreamT<char>;
using TQvFileStreamW = TQvFileStreamT<char16_t>;

extern template class TQvFileStreamT<char>;
extern template class TQvFileStreamT<char16_t>;

}  // namespace qv::shared
