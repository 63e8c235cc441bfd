#include "shared/frec/file_stream.h"

#include <utility>

#include "shared/frec/messages.h"
#include "shared/text/exception.h"

namespace qv::shared {

template <typename Ch>
void TQvFileStreamT<Ch>::OpenString(View text) {
  // The text may be this stream's own (reading back what was written):
  // take it before closing drops it.
  String copy(text);
  Close();
  mode_ = Mode::kString;
  text_ = std::move(copy);
  data_ = text_.data();
  size_ = text_.size();
}

template <typename Ch>
void TQvFileStreamT<Ch>::OpenBuffer(Ch* memory, std::size_t size_in_bytes, bool zeroFree) {
  Close();
  mode_ = Mode::kBuffer;
  buffer_ = memory;
  data_ = memory;
  size_ = memory != nullptr ? size_in_bytes / sizeof(Ch) : 0;
  zeroFree_ = zeroFree;
}

template <typename Ch>
void TQvFileStreamT<Ch>::Close() {
  mode_ = Mode::kNone;
  String().swap(text_);
  String().swap(pushed_);
  buffer_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  pos_ = 0;
  zeroFree_ = false;
}

template <typename Ch>
auto TQvFileStreamT<Ch>::GetString() const -> const String& {
  if (mode_ != Mode::kString)
    throw Exception(frec_detail::TranslateMessage<Ch>(
        "Error using QvStream: Trying to read string buffer, but it is not used here."));
  return text_;
}

template <typename Ch>
void TQvFileStreamT<Ch>::WriteString(View text) {
  switch (mode_) {
    case Mode::kNone:
      throw Exception(frec_detail::TranslateMessage<Ch>("Cannot write string - no file is opened"));
    case Mode::kString:
      text_.append(text);
      data_ = text_.data();
      size_ = text_.size();
      return;
    case Mode::kBuffer:
      pushed_.clear();
      // The terminator must fit as well.
      if (pos_ + text.size() >= size_)
        throw Exception(frec_detail::TranslateMessage<Ch>("Cannot write string - memory buffer too small"));
      text.copy(buffer_ + pos_, text.size());
      pos_ += text.size();
      buffer_[pos_] = Ch(0);
      // Reading now stops at the terminator.
      zeroFree_ = false;
      return;
  }
}

template <typename Ch>
void TQvFileStreamT<Ch>::UnreadOther(Ch c) {
  if (mode_ == Mode::kNone) return;
  // Giving back the end of input changes nothing: reading there gives 0
  // again.
  if (c == Ch(0) && pushed_.empty() && (pos_ >= size_ || data_[pos_] == Ch(0))) return;
  pushed_.push_back(c);
}

template <typename Ch>
bool TQvFileStreamT<Ch>::Eof() const {
  if (mode_ == Mode::kNone)
    throw Exception(frec_detail::TranslateMessage<Ch>("Cannot determine end of file - no file is open"));
  if (!pushed_.empty()) return false;
  if (pos_ >= size_) return true;
  // Reading stays on a 0 character, so it is the end in either mode.
  return data_[pos_] == Ch(0);
}

template <typename Ch>
void TQvFileStreamT<Ch>::ThrowNotOpenForReading() const {
  throw Exception(frec_detail::TranslateMessage<Ch>("Cannot read block - no file is open"));
}

template class TQvFileStreamT<char>;
template class TQvFileStreamT<char16_t>;

}  // namespace qv::shared
